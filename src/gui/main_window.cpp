#include "main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "accessibility.h"
#include "board_editing.h"
#include "document.h"
#include "hands_panel.h"
#include "hozon_form.h"
#include "input_opener.h"
#include "io/executable_folder.h"
#include "kifu_form.h"
#include "move_strip.h"
#include "open_form.h"
#include "piece_chooser.h"
#include "print_dialog.h"
#include "print_service.h"
#include "prompts.h"
#include "vorn_version.h"

MainWindow::MainWindow(Prompts* prompts, QWidget* parent, std::optional<SettingsPlace> place)
    : QWidget(parent), document_(new Document(this)) {
    if (!prompts) {
        ownPrompts_ = std::make_unique<QtPrompts>(this);
        prompts = ownPrompts_.get();
    }
    prompts_ = prompts;
    opener_ = new InputOpener(
        this, *document_, *prompts_,
        {[this] { LeaveRecord(); }, [this](const vorn::Position& pos) { ShowLoaded(pos); },
         [this](vorn::GameRecord record) { ShowRecord(std::move(record)); },
         [this](const QString& text) { announcer_->Say(text); }, [this](const QString& text) { SayLater(text); }});

    BuildControls();
    board_->SetImageSize(QSize(BoardView::kDesignWidth, BoardView::kDesignHeight));
    board_->SetMode(ViewMode::Board);

    if (!place) place = FindSettingsFolder(QString::fromStdString(vorn::ExecutableFolder()));
    // With no folder at all the files have no path, so nothing can be written anywhere else.
    auto inFolder = [&place](const char* name) {
        return place->folder.isEmpty() ? QString()
                                       : QDir::toNativeSeparators(place->folder) + QDir::separator() + QLatin1String(name);
    };
    if (!place->problem.isEmpty()) {
        // Said once, as the window opens; the settings of this run are not saved at exit.
        keepSettings_ = false;
        QTimer::singleShot(0, this, [this, problem = place->problem] {
            prompts_->Warning(QStringLiteral("設定を保存するフォルダを作れません。設定は保存されません。\n") + problem);
        });
    }

    saveDialog_ = new SaveDialog(this, *this, inFolder("RuvoClip.tmp"));
    openDialog_ =
        new OpenDialog(this, {[this] { NewPosition(); }, [this] { opener_->OpenBanFile(); }, [this] { opener_->OpenKifFile(); }});
    printService_ = new PrintService(*prompts_, {inFolder("Vorn_Shokika_100.ini"), inFolder("Vorn_Ini.ini")});
    printService_->setParent(this);
    printService_->LoadSettings();
    printDialog_ = new PrintDialog(this, *this, *printService_);
    printService_->editSettings = [this] { printDialog_->EditSettings(); };
    connect(printService_, &PrintService::runEnded, this, &MainWindow::RunEnded);
}

MainWindow::~MainWindow() = default;

// --- The layout ------------------------------------------------------------------------------

void MainWindow::BuildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("将棋の棋譜の点訳 (VORN ver." VORN_TITLE_VERSION " " VORN_TITLE_DATE ")"));
    setFixedSize(548, 568);
    setAcceptDrops(true);  // a record or BAN file dropped on the window opens

    auto button = [this](const char* name, const QString& caption, int left, int top, int height) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, top, 129, height);
        return b;
    };
    openButton_ = button("SinkiB", QStringLiteral("開く(&O)"), 8, 8, 25);
    saveButton_ = button("HozonB", QStringLiteral("保存(&S)"), 8, 36, 25);
    viewButton_ = button("HyoujiB", QStringLiteral("表示切替(&V)"), 8, 64, 25);

    pieces_ = new PieceChooser(this);

    printButton_ = button("PrintB", QStringLiteral("印刷(&P)"), 8, 454, 25);
    seriesPrintButton_ = button("RenzokuPrintB", QStringLiteral("ＫＩＦ連続印刷(&R)"), 8, 482, 25);
    quitButton_ = button("Button1", QStringLiteral("終了(&E)"), 8, 510, 24);

    boardFrame_ = new QScrollArea(this);
    boardFrame_->setObjectName(QStringLiteral("ScrollBox1"));
    boardFrame_->setGeometry(145, 8, 394, 552);
    boardFrame_->setFrameShape(QFrame::Box);
    boardFrame_->setLineWidth(1);
    boardFrame_->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    board_ = new BoardView(
        *document_, [this] { return pieces_->Choice(); }, content);
    editing_ = new BoardEditing(
        *board_, *pieces_, *document_,
        {[this] { LeaveRecord(); }, [this](int n) { SelectMove(n); }, [this](const QString& text) { announcer_->Say(text); }},
        this);
    board_->ownsKey = [](int key, Qt::KeyboardModifiers modifiers) {
        return BoardEditing::Owns(BoardEditing::KeyUse::Board, key, modifiers);
    };
    board_->onKey = [this](int key, Qt::KeyboardModifiers modifiers) { return editing_->BoardKey(key, modifiers); };
    boardFrame_->setWidget(content);
    boardFrame_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hands_ = new HandsPanel(*document_, content);
    connect(board_, &BoardView::overlaysShown, hands_, &HandsPanel::SetVisible);
    connect(board_, &BoardView::pressed, editing_, &BoardEditing::PressBoard);

    BuildMoveStrip();

    auto* paste = new QShortcut(QKeySequence::Paste, this);
    connect(paste, &QShortcut::activated, opener_, &InputOpener::PasteRecord);
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, opener_, &InputOpener::CopySfen);
    board_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(board_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.setAccessibleName(QStringLiteral("盤面のメニュー"));
        QAction* first = menu.addAction(QStringLiteral("棋譜・局面を貼り付け (Ctrl+V)"), opener_, &InputOpener::PasteRecord);
        menu.addAction(QStringLiteral("局面を SFEN でコピー (Ctrl+C)"), opener_, &InputOpener::CopySfen);
        // The first item active at once: a screen reader reads it as the menu opens.
        QTimer::singleShot(0, &menu, [&menu, first] { menu.setActiveAction(first); });
        menu.exec(board_->mapToGlobal(at));
    });

    connect(openButton_, &QPushButton::clicked, this, [this] {
        openDialog_->show();
        openDialog_->raise();
    });
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        saveDialog_->show();
        saveDialog_->raise();
    });
    connect(viewButton_, &QPushButton::clicked, this, [this] {
        board_->SetMode(board_->mode() == ViewMode::Board ? ViewMode::Dots : ViewMode::Board);
        announcer_->Say(board_->mode() == ViewMode::Dots ? QStringLiteral("点図の表示") : QStringLiteral("盤面の表示"));
    });
    connect(printButton_, &QPushButton::clicked, this, [this] { printDialog_->ShowForMode(PrintMode::Position); });
    connect(seriesPrintButton_, &QPushButton::clicked, this, [this] { printDialog_->ShowForMode(PrintMode::Series); });
    connect(quitButton_, &QPushButton::clicked, this, &QWidget::close);

    PlaceInPage();
    SetTabOrder();
    // Names for screen readers where a control has no text of its own.
    boardFrame_->setAccessibleName(QStringLiteral("盤面の表示"));
    boardFrame_->setFocusPolicy(Qt::NoFocus);  // the board inside it takes the focus
    board_->AnnounceCursor();
    pieces_->pieceGroup()->setFocusPolicy(Qt::NoFocus);
    // Enter on a focused button presses it, as in the dialogs; on the board it places a piece
    // (the board's own key), elsewhere it does what the control does with it.
    KeyboardButtons(this);
}

void MainWindow::BuildMoveStrip() {
    // A strip under the board that the window grows by when a record with moves is open.
    moveStrip_ = new MoveStrip(
        [this](int n) { return document_->MoveText(n); },
        [](int key, Qt::KeyboardModifiers modifiers) { return BoardEditing::Owns(BoardEditing::KeyUse::Record, key, modifiers); },
        this);
    moveStrip_->setGeometry(145, 566, 394, MoveStrip::kHeight - 4);
    moveStrip_->hide();
    // Another record (or none) starts 棋譜の点訳 afresh.
    connect(document_, &Document::recordChanged, this, [this] { brailleFields_.reset(); });
    connect(moveStrip_, &MoveStrip::brailleWanted, this, [this] {
        if (!document_->HasRecord()) return;
        if (!brailleFields_) brailleFields_ = std::make_shared<BrailleRecordFields>();
        BrailleRecordDialog dialog(this, *document_->record(), *prompts_, printService_, brailleFields_);
        dialog.exec();
    });
    connect(moveStrip_, &MoveStrip::moveWanted, this, &MainWindow::SelectMove);
    connect(moveStrip_, &MoveStrip::firstWanted, this, [this] { SelectMove(0); });
    connect(moveStrip_, &MoveStrip::previousWanted, this, [this] { SelectMove(document_->moveIndex() - 1); });
    connect(moveStrip_, &MoveStrip::nextWanted, this, [this] { SelectMove(document_->moveIndex() + 1); });
    connect(moveStrip_, &MoveStrip::lastWanted, this, [this] { SelectMove(document_->lastMove()); });
    for (const BoardEditing::KeyUse& use : BoardEditing::Keys()) {
        if (use.scope != BoardEditing::KeyUse::Record) continue;
        auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(use.modifiers, use.key)), this);
        shortcut->setEnabled(false);  // only while a record is open
        connect(shortcut, &QShortcut::activated, this, [this, act = use.act] {
            if (document_->HasRecord()) act(*editing_);
        });
        moveShortcuts_.push_back(shortcut);
    }
}

void MainWindow::PlaceInPage() {
    // The whole form in a scroll area of its own: on a screen smaller than the design (a
    // small laptop at 150 % or 200 %) the window shrinks and its content scrolls.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("FormContent"));
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->isWindow()) continue;
        const QRect place = child->geometry();
        const bool hidden = child->isHidden();
        child->setParent(content);
        child->setGeometry(place);
        child->setHidden(hidden);
    }
    content->setFixedSize(size());
    page_ = new QScrollArea(this);
    page_->setObjectName(QStringLiteral("Page"));
    page_->setFrameShape(QFrame::NoFrame);
    page_->setWidget(content);
    page_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    page_->setFocusPolicy(Qt::NoFocus);  // a frame, not a stop of its own
    announcer_ = new Announcer(content);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    setMinimumSize(160, 120);
    setMaximumSize(size());
}

void MainWindow::SetTabOrder() {
    QWidget* order[] = {seriesPrintButton_, openButton_, saveButton_,          viewButton_,          printButton_,
                        quitButton_,        boardFrame_, pieces_->sideGroup(), pieces_->pieceGroup()};
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    QWidget* last = pieces_->pieceGroup();
    for (QRadioButton* rb : pieces_->pieceButtons()) {
        setTabOrder(last, rb);
        last = rb;
    }
    // After the controls of the design: the board, the strip under it while a record is open
    // (the move selector and 点訳…), the board's number and the two hands.
    board_->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* w : std::initializer_list<QWidget*>{board_, moveStrip_->firstButton(), moveStrip_->previousButton(),
                                                      moveStrip_->selector(), moveStrip_->nextButton(), moveStrip_->lastButton(),
                                                      moveStrip_->brailleButton(), hands_->boardNumber()}) {
        setTabOrder(last, w);
        last = w;
    }
    for (const HandsPanel::Hand* hand : {&hands_->gote(), &hands_->sente()})
        for (QComboBox* cb : *hand) {
            setTabOrder(last, cb);
            last = cb;
        }
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        FitToScreen(true);
        KeepOnScreenAfterShow(*this, [this] {
            frameAwaited_ = false;
            FitToScreen(true);
        });
        // The board, where the work is: a screen reader reads its square at once.
        board_->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::FitToScreen(bool centre) { frameAwaited_ = !::FitToScreen(*this, page_->widget()->size(), centre); }

bool MainWindow::event(QEvent* event) {
    // On X11 the frame and its title bar come after the window is shown: once the window knows
    // them (as it is drawn, activated, moved or resized), it is fitted again with them, so
    // that the title bar is on the screen too.
    const QEvent::Type type = event->type();
    if (frameAwaited_ &&
        (type == QEvent::Paint || type == QEvent::WindowActivate || type == QEvent::Move || type == QEvent::Resize) &&
        FrameKnown(*this)) {
        frameAwaited_ = false;
        QMetaObject::invokeMethod(
            this, [this] { FitToScreen(true); }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (printService_->RunActive()) {
        // A print run holds the device: it is cancelled, and the window closes once it has
        // ended cleanly.
        closeAfterRun_ = true;
        printService_->CancelRun();
        event->ignore();
        return;
    }
    if (keepSettings_) printService_->SaveSettings();
    for (QWidget* dialog : std::initializer_list<QWidget*>{saveDialog_, openDialog_, printDialog_}) dialog->hide();
    event->accept();
}

void MainWindow::RunEnded() {
    if (!closeAfterRun_) return;
    closeAfterRun_ = false;
    close();
}

// --- The document and its views --------------------------------------------------------------

void MainWindow::SetPosition(const vorn::Position& pos) {
    document_->SetPosition(pos);
    hands_->Show(pos);
}

void MainWindow::ShowInDotView(const vorn::Position& pos) {
    SetPosition(pos);
    board_->SetMode(ViewMode::Dots);
}

void MainWindow::NewPosition() {
    LeaveRecord();
    document_->SetPosition({});
    document_->SetPath({});
    hands_->Reset();
    board_->SetMode(ViewMode::Board);
    SayLater(QStringLiteral("新規作成。空の盤面"));
}

void MainWindow::SayLater(const QString& text) {
    // Said once the window has the focus back from the dialog that asked for it.
    QTimer::singleShot(300, announcer_, [a = announcer_, text] { a->Say(text); });
}

// --- Opening, dropping and pasting (the input opener) ------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (InputOpener::AcceptsDrag(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (opener_->Drop(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::ShowLoaded(const vorn::Position& pos) {
    LeaveRecord();
    SetPosition(pos);
    board_->SetMode(ViewMode::Board);
}

// --- Stepping through a record ---------------------------------------------------------------

void MainWindow::ShowRecord(vorn::GameRecord record) {
    const int last = static_cast<int>(record.moves.size());
    document_->OpenRecord(std::move(record));
    moveStrip_->SetRange(last);
    ShowMoveStrip(true);
    for (QShortcut* shortcut : moveShortcuts_) shortcut->setEnabled(true);
    SelectMove(0);
}

void MainWindow::LeaveRecord() {
    if (!document_->HasRecord()) return;
    document_->CloseRecord();
    for (QShortcut* shortcut : moveShortcuts_) shortcut->setEnabled(false);
    ShowMoveStrip(false);
}

void MainWindow::ShowMoveStrip(bool shown) {
    if (moveStrip_->isHidden() != shown) return;
    QWidget* content = page_->widget();
    // Shown after the page has grown, hidden before it shrinks.
    if (!shown) moveStrip_->hide();
    content->setFixedSize(content->width(), content->height() + (shown ? MoveStrip::kHeight : -MoveStrip::kHeight));
    if (shown) moveStrip_->show();
    FitToScreen(false);
}

void MainWindow::SelectMove(int n) {
    if (!document_->HasRecord()) return;
    n = std::clamp(n, 0, document_->lastMove());
    if (n == document_->moveIndex()) {
        // A step past the start or the last move: the move where it stays is said again.
        const QString text = document_->MoveText(n);
        if (board_->hasFocus())
            board_->SayAtCursor(text);
        else
            announcer_->Say(text);
        return;
    }
    const bool shown = document_->moveIndex() >= 0;  // -1 while a record is being opened
    const QString text = document_->MoveText(n);
    moveStrip_->ShowMove(n, text);
    // The move is read where the focus is: the spin box reads its own text; the board and the
    // strip's buttons have it said.
    if (shown && board_->hasFocus()) {
        board_->SayAtCursor(text);
    } else if (shown && moveStrip_->selector()->hasFocus()) {
        moveStrip_->AnnounceMove(n);
    } else if (shown) {
        announcer_->Say(text);
    }
    moveStrip_->label()->setAccessibleName(text);
    // The number the user sees stays.
    document_->SelectMove(n, hands_->boardNumber()->value());
    hands_->Show(document_->position());
    board_->Draw();
}
