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

TForm1::TForm1(Prompts* prompts, QWidget* parent, std::optional<SettingsPlace> place)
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
    SetImageSize(QSize(kDesignWidth, kDesignHeight));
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

    hozonForm_ = new THozonForm(this, *this, inFolder("RuvoClip.tmp"));
    openForm_ = new TOpenForm(this, {[this] { NewPosition(); }, [this] { OpenBanFile(); }, [this] { OpenKifFile(); }});
    printService_ = new PrintService(*prompts_, {inFolder("Vorn_Shokika_100.ini"), inFolder("Vorn_Ini.ini")});
    printService_->setParent(this);
    printService_->LoadSettings();
    printDialog_ = new PrintDialog(this, *this, *printService_);
    printService_->editSettings = [this] { printDialog_->EditSettings(); };
    connect(printService_, &PrintService::runEnded, this, &TForm1::RunEnded);
}

TForm1::~TForm1() = default;

// --- The layout ------------------------------------------------------------------------------

void TForm1::BuildControls() {
    setObjectName(QStringLiteral("TForm1"));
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
    board_->ownsKey = [](int key, Qt::KeyboardModifiers modifiers) { return BoardEditing::Owns(KeyUse::Board, key, modifiers); };
    board_->onKey = [this](int key, Qt::KeyboardModifiers modifiers) { return editing_->BoardKey(key, modifiers); };
    boardFrame_->setWidget(content);
    boardFrame_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hands_ = new HandsPanel(*document_, content);
    connect(board_, &BoardView::overlaysShown, hands_, &HandsPanel::SetVisible);
    connect(board_, &BoardView::pressed, editing_, &BoardEditing::PressBoard);

    BuildMoveStrip();

    auto* paste = new QShortcut(QKeySequence::Paste, this);
    connect(paste, &QShortcut::activated, this, &TForm1::PasteRecord);
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, &TForm1::CopySfen);
    board_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(board_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.setAccessibleName(QStringLiteral("盤面のメニュー"));
        QAction* first = menu.addAction(QStringLiteral("棋譜・局面を貼り付け (Ctrl+V)"), this, &TForm1::PasteRecord);
        menu.addAction(QStringLiteral("局面を SFEN でコピー (Ctrl+C)"), this, &TForm1::CopySfen);
        // The first item active at once: a screen reader reads it as the menu opens.
        QTimer::singleShot(0, &menu, [&menu, first] { menu.setActiveAction(first); });
        menu.exec(board_->mapToGlobal(at));
    });

    connect(openButton_, &QPushButton::clicked, this, [this] {
        openForm_->show();
        openForm_->raise();
    });
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        hozonForm_->show();
        hozonForm_->raise();
    });
    connect(viewButton_, &QPushButton::clicked, this, [this] {
        SetHyoujiMode(HyoujiMode() == ViewMode::Board ? ViewMode::Dots : ViewMode::Board);
        announcer_->Say(HyoujiMode() == ViewMode::Dots ? QStringLiteral("点図の表示") : QStringLiteral("盤面の表示"));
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

void TForm1::BuildMoveStrip() {
    // A strip under the board that the window grows by when a record with moves is open.
    moveStrip_ = new MoveStrip(
        [this](int n) { return document_->MoveText(n); },
        [](int key, Qt::KeyboardModifiers modifiers) { return BoardEditing::Owns(KeyUse::Record, key, modifiers); }, this);
    moveStrip_->setGeometry(145, 566, 394, MoveStrip::kHeight - 4);
    moveStrip_->hide();
    // Another record (or none) starts 棋譜の点訳 afresh.
    connect(document_, &Document::recordChanged, this, [this] { kifuFields_.reset(); });
    connect(moveStrip_, &MoveStrip::brailleWanted, this, [this] {
        if (!document_->HasRecord()) return;
        if (!kifuFields_) kifuFields_ = std::make_shared<KifuFormFields>();
        TKifuForm dialog(this, *document_->record(), *prompts_, printService_, kifuFields_);
        dialog.exec();
    });
    connect(moveStrip_, &MoveStrip::moveWanted, this, &TForm1::SelectMove);
    connect(moveStrip_, &MoveStrip::firstWanted, this, [this] { SelectMove(0); });
    connect(moveStrip_, &MoveStrip::previousWanted, this, [this] { SelectMove(selectedMove() - 1); });
    connect(moveStrip_, &MoveStrip::nextWanted, this, [this] { SelectMove(selectedMove() + 1); });
    connect(moveStrip_, &MoveStrip::lastWanted, this, [this] { SelectMove(document_->lastMove()); });
    for (const KeyUse& use : Keys()) {
        if (use.scope != KeyUse::Record) continue;
        auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(use.modifiers, use.key)), this);
        shortcut->setEnabled(false);  // only while a record is open
        connect(shortcut, &QShortcut::activated, this, [this, act = use.act] {
            if (HasRecord()) act(*editing_);
        });
        moveShortcuts_.push_back(shortcut);
    }
}

void TForm1::PlaceInPage() {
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

void TForm1::SetTabOrder() {
    QWidget* order[] = {seriesPrintButton_, openButton_, saveButton_,          viewButton_,          printButton_,
                        quitButton_,        boardFrame_, pieces_->sideGroup(), pieces_->pieceGroup()};
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    QWidget* last = pieces_->pieceGroup();
    for (QRadioButton* rb : pieces_->pieceButtons()) {
        setTabOrder(last, rb);
        last = rb;
    }
    // After the controls of the design: the board, its number and the two hands.
    board_->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* w : std::initializer_list<QWidget*>{board_, boardNumber()}) {
        setTabOrder(last, w);
        last = w;
    }
    for (const HandsPanel::Hand* hand : {&hands_->gote(), &hands_->sente()})
        for (QComboBox* cb : *hand) {
            setTabOrder(last, cb);
            last = cb;
        }
    // Then the move selector under the board, while a record is open.
    for (QWidget* w :
         std::initializer_list<QWidget*>{moveStrip_->firstButton(), moveStrip_->previousButton(), moveStrip_->selector(),
                                         moveStrip_->nextButton(), moveStrip_->lastButton()}) {
        setTabOrder(last, w);
        last = w;
    }
}

QSpinBox* TForm1::boardNumber() const { return hands_->boardNumber(); }
QGroupBox* TForm1::sideGroup() const { return pieces_->sideGroup(); }
QRadioButton* TForm1::senteButton() const { return pieces_->senteButton(); }
QRadioButton* TForm1::goteButton() const { return pieces_->goteButton(); }
QGroupBox* TForm1::pieceGroup() const { return pieces_->pieceGroup(); }
const std::array<QRadioButton*, vorn::kKindCount>& TForm1::pieceButtons() const { return pieces_->pieceButtons(); }

void TForm1::showEvent(QShowEvent* event) {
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

void TForm1::FitToScreen(bool centre) {
    frameAwaited_ = !::FitToScreen(*this, page_->widget()->size(), centre);
}

bool TForm1::event(QEvent* event) {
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

void TForm1::closeEvent(QCloseEvent* event) {
    if (printService_->RunActive()) {
        // A print run holds the device: it is cancelled, and the window closes once it has
        // ended cleanly.
        closeAfterRun_ = true;
        printService_->CancelRun();
        event->ignore();
        return;
    }
    if (keepSettings_) printService_->SaveSettings();
    for (QWidget* dialog : std::initializer_list<QWidget*>{hozonForm_, openForm_, printDialog_}) dialog->hide();
    event->accept();
}

void TForm1::RunEnded() {
    if (!closeAfterRun_) return;
    closeAfterRun_ = false;
    close();
}

// --- The document and its views --------------------------------------------------------------

vorn::Position TForm1::CurrentPosition() const { return document_->position(); }

const vorn::Position::BanType& TForm1::Ban() const { return document_->position().Ban; }

void TForm1::SetPosition(const vorn::Position& pos) {
    document_->SetPosition(pos);
    hands_->Show(pos);
}

ViewMode TForm1::HyoujiMode() const { return board_->mode(); }

void TForm1::SetHyoujiMode(ViewMode mode) { board_->SetMode(mode); }

void TForm1::DrawPosition() { board_->Draw(); }

const vorn::Tenzu& TForm1::RenderedTenzu() { return board_->RenderedTenzu(); }

const vorn::Tenzu& TForm1::DotPicture() const { return board_->DotPicture(); }

void TForm1::SetImageSize(QSize size) { board_->SetImageSize(size); }

void TForm1::ShowInDotView(const vorn::Position& pos) {
    SetPosition(pos);
    SetHyoujiMode(ViewMode::Dots);
}

void TForm1::NewPosition() {
    LeaveRecord();
    document_->SetPosition({});
    document_->SetPath({});
    hands_->Reset();
    SetHyoujiMode(ViewMode::Board);
    SayLater(QStringLiteral("新規作成。空の盤面"));
}

void TForm1::SayLater(const QString& text) {
    // Said once the window has the focus back from the dialog that asked for it.
    QTimer::singleShot(300, announcer_, [a = announcer_, text] { a->Say(text); });
}

// --- Opening, dropping and pasting (the input opener) ------------------------------------------

void TForm1::OpenKifFile() { opener_->OpenKifFile(); }
void TForm1::OpenBanFile() { opener_->OpenBanFile(); }
void TForm1::OpenPath(const QString& path) { opener_->OpenPath(path); }
void TForm1::PasteRecord() { opener_->PasteRecord(); }
void TForm1::CopySfen() { opener_->CopySfen(); }

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (InputOpener::AcceptsDrag(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (opener_->Drop(event->mimeData())) event->acceptProposedAction();
}

void TForm1::ShowLoaded(const vorn::Position& pos) {
    LeaveRecord();
    SetPosition(pos);
    SetHyoujiMode(ViewMode::Board);
}

// --- Stepping through a record ---------------------------------------------------------------

void TForm1::ShowRecord(vorn::GameRecord record) {
    const int last = static_cast<int>(record.moves.size());
    document_->OpenRecord(std::move(record));
    moveStrip_->SetRange(last);
    ShowMoveStrip(true);
    for (QShortcut* shortcut : moveShortcuts_) shortcut->setEnabled(true);
    SelectMove(0);
}

void TForm1::LeaveRecord() {
    if (!HasRecord()) return;
    document_->CloseRecord();
    for (QShortcut* shortcut : moveShortcuts_) shortcut->setEnabled(false);
    ShowMoveStrip(false);
}

void TForm1::ShowMoveStrip(bool shown) {
    if (moveStrip_->isHidden() != shown) return;
    QWidget* content = page_->widget();
    // Shown after the page has grown, hidden before it shrinks.
    if (!shown) moveStrip_->hide();
    content->setFixedSize(content->width(), content->height() + (shown ? MoveStrip::kHeight : -MoveStrip::kHeight));
    if (shown) moveStrip_->show();
    FitToScreen(false);
}

int TForm1::selectedMove() const { return document_->moveIndex(); }

bool TForm1::HasRecord() const { return document_->HasRecord(); }

void TForm1::SelectMove(int n) {
    if (!HasRecord()) return;
    n = std::clamp(n, 0, document_->lastMove());
    if (n == selectedMove()) return;
    const bool shown = selectedMove() >= 0;  // -1 while a record is being opened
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
    document_->SelectMove(n, boardNumber()->value());
    hands_->Show(CurrentPosition());
    DrawPosition();
}

// --- Editing on the board (the board editing) ----------------------------------------------------

bool TForm1::BoardKey(int key, Qt::KeyboardModifiers modifiers) { return editing_->BoardKey(key, modifiers); }
QString TForm1::ChosenPiece() const { return editing_->ChosenPiece(); }
