#include "main_window.h"

#ifndef _WIN32
#include <locale.h>
#endif

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QAccessible>
#include <QClipboard>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QShortcut>
#include <QSlider>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QTranslator>
#include <filesystem>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "accessibility.h"
#include "busy_work.h"
#include "io/atomic_file.h"
#include "io/error.h"
#include "load_input.h"
#include "records/ban_file.h"
#include "dialog_util.h"
#include "io/executable_folder.h"
#include "hozon_form.h"
#include "kifu_form.h"
#include "records/kif_reader.h"
#include "open_form.h"
#include "io/paths.h"
#include "shogi/position_text.h"
#include "print_form.h"
#include "prompts.h"
#include "vorn_version.h"

using vorn::kHandKindCount;
using vorn::kKindCount;
using vorn::kMochiMax;

namespace {

constexpr int kLabelPixels = 15;  // 11 points at 96 dpi
constexpr int kPiecePixels = 24;  // 18 points at 96 dpi

const QColor kBlue(0, 0, 255), kNavy(0, 0, 128), kRed(255, 0, 0), kDarkRed(127, 0, 0);

QFont CanvasFont(int pixels) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
}

// Writes text with its top-left corner at (x, y), opaque on white.
void TextOut(QPainter& p, int x, int y, const QString& text) {
    p.drawText(QRect(x, y, 400, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// The move selector's spin box shows the move itself ("11手目 ▲５六歩"), so that a screen reader
// reads the move as the value changes; a number typed in still selects that move.
class MoveSpinBox : public QSpinBox {
public:
    MoveSpinBox(TForm1* form, QWidget* parent) : QSpinBox(parent), form_(form) { setKeyboardTracking(false); }

protected:
    QString textFromValue(int value) const override { return form_->MoveText(value); }
    int valueFromText(const QString& text) const override {
        QString digits;
        for (QChar ch : text) {
            if (!ch.isDigit()) break;
            digits += QChar(u'0' + ch.digitValue());
        }
        return digits.toInt();
    }
    QValidator::State validate(QString& input, int&) const override {
        const QString text = input.trimmed();
        if (text.isEmpty()) return QValidator::Intermediate;
        if (text == textFromValue(valueFromText(text))) return QValidator::Acceptable;
        bool number = false;
        const int n = text.toInt(&number);
        if (!number) return QValidator::Invalid;
        return n >= minimum() && n <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }
    bool event(QEvent* event) override {
        // The record keys of the window are the same here: the edit part does not take them.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            for (const TForm1::KeyUse& use : TForm1::Keys())
                if (use.scope == TForm1::KeyUse::Record && use.key == key->key() &&
                    use.modifiers == (key->modifiers() & ~Qt::KeypadModifier))
                    return QWidget::event(event);
        }
        return QSpinBox::event(event);
    }

private:
    TForm1* form_;
};

QRadioButton* PieceButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width) {
    auto* rb = new QRadioButton(caption, parent);
    rb->setObjectName(QString::fromLatin1(name));
    rb->setGeometry(left, top, width, 17);
    return rb;
}

}  // namespace

void UseJapaneseDates() {
#ifndef _WIN32
    // Only a Japanese locale that this system has: naming one it lacks makes the start-up's
    // setlocale fail for every category, and the whole program would run in the C locale (the
    // window's title, among others, no longer UTF-8). Without one, the session's locale stays as
    // it is; Qt's own texts are Japanese all the same (QLocale, set up with the application).
    const char* japanese = nullptr;
    for (const char* name : {"ja_JP.UTF-8", "ja_JP.utf8"}) {
        if (const locale_t l = ::newlocale(LC_TIME_MASK, name, locale_t(nullptr))) {
            ::freelocale(l);
            japanese = name;
            break;
        }
    }
    if (!japanese) return;
    const QByteArray all = qgetenv("LC_ALL");
    if (all.startsWith("ja")) return;
    if (!all.isEmpty()) {
        // LC_ALL would hide LC_TIME: every other category keeps what LC_ALL gave it.
        for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
                                     "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            qputenv(category, all);
        qunsetenv("LC_ALL");
    }
    if (!qgetenv("LC_TIME").startsWith("ja")) qputenv("LC_TIME", japanese);
#endif
}

QString UserSettingsFolder() {
#ifdef _WIN32
    const QString appData = qEnvironmentVariable("APPDATA");
    return appData.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : QDir::fromNativeSeparators(appData) + QStringLiteral("/VORN");
#else
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config)) {
        // Without HOME, the account's home folder (not the root folder, as Qt would take).
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) {
            const passwd* account = getpwuid(getuid());
            if (account && account->pw_dir && *account->pw_dir) home = QFile::decodeName(account->pw_dir);
        }
        if (home.isEmpty()) return {};
        config = home + QStringLiteral("/.config");
    }
    return QDir::cleanPath(config + QStringLiteral("/vorn"));
#endif
}

SettingsPlace FindSettingsFolder(const QString& programFolder, QString userFolder) {
    // An installed copy has its metadata beside it, in ../share.
    const bool installed =
        QFileInfo::exists(programFolder + QStringLiteral("/../share/metainfo/io.github.vorn.Vorn.metainfo.xml"));
    // Whether a new file can be made there is tried, not read from the permission bits: on
    // Windows those say nothing of a folder's access list.
    if (!installed && !programFolder.isEmpty() && QFileInfo(programFolder).isDir()) {
        QTemporaryFile probe(programFolder + QStringLiteral("/.vorn-probe-XXXXXX"));
        if (probe.open()) return {programFolder, {}};
    }
    if (userFolder.isEmpty()) userFolder = UserSettingsFolder();
    if (userFolder.isEmpty())
        return {{}, QStringLiteral("ホームフォルダが分かりません（HOME が設定されておらず、アカウントにもありません）")};
    std::error_code error;
#ifdef _WIN32
    std::filesystem::create_directories(std::filesystem::path(userFolder.toStdWString()), error);
    const std::string reason = error ? vorn::Win32Reason(static_cast<unsigned long>(error.value())) : std::string();
#else
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(userFolder).toStdString()), error);
    const std::string reason = error ? vorn::SystemReason(error.value()) : std::string();
#endif
    if (error)
        return {userFolder, QString::fromStdString(vorn::DisplayPath(QDir::toNativeSeparators(userFolder).toStdString())) +
                                QStringLiteral(": ") + QString::fromStdString(reason)};
    return {userFolder, {}};
}

QString SettingsFolder(const QString& programFolder, QString userFolder) {
    return FindSettingsFolder(programFolder, std::move(userFolder)).folder;
}

void SetUpApplication() {
    // Japanese throughout, dates and sizes of Qt's own file dialog included.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Qt's own texts: from the program's folder (the Windows zip carries them there), else
    // from Qt's installation.
    auto* translator = new QTranslator(qApp);
    for (const QString& folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            break;
        }
    }
    // Tahoma for the Latin text, and a Japanese face for the rest: Windows' own (Yu Gothic UI,
    // Meiryo, MS UI Gothic) or, elsewhere, one of those the Debian package depends on (the IPA
    // fonts, Noto Sans CJK, VL Gothic).
    QFont font(QStringList{QStringLiteral("Tahoma"), QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo"),
                           QStringLiteral("MS UI Gothic"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                           QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic")});
    font.setPixelSize(11);
    QApplication::setFont(font);
}

// ---------------------------------------------------------------------------------------------

BoardImage::BoardImage(TForm1* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName(QStringLiteral("Image1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BoardImage::ResizeCanvas(QSize size) {
    canvas_ = QImage(size, QImage::Format_RGB32);
    canvas_.fill(Qt::white);
    setFixedSize(size);
}

void BoardImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, canvas_);
    if (hasFocus() && form_->HyoujiMode() == ViewMode::Board) {
        // The keyboard's cursor: drawn over the picture, never into it.
        using G = BoardGeometry;
        const int c = form_->cursorColumn(), r = form_->cursorRow();
        p.setPen(QPen(QColor(255, 140, 0), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(
            QRect(QPoint(static_cast<int>(G::Left(c) * form_->ScaleX) + 2, static_cast<int>(G::Top(r) * form_->ScaleY) + 2),
                  QPoint(static_cast<int>(G::Right(c) * form_->ScaleX) - 2, static_cast<int>(G::Bottom(r) * form_->ScaleY) - 2)));
    }
}

void BoardImage::keyPressEvent(QKeyEvent* event) {
    if (!form_->BoardKey(event->key(), event->modifiers())) QWidget::keyPressEvent(event);
}

bool BoardImage::event(QEvent* event) {
    // The keys the board uses are its own while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (const TForm1::KeyUse& use : TForm1::Keys())
            if (use.scope == TForm1::KeyUse::Board && use.key == key->key() &&
                use.modifiers == (key->modifiers() & ~Qt::KeypadModifier)) {
                event->accept();
                return true;
            }
    }
    return QWidget::event(event);
}

void BoardImage::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    form_->AnnounceCursor();
    update();
}

void BoardImage::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void BoardImage::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    form_->Image1MouseDown(static_cast<int>(pos.x()), static_cast<int>(pos.y()));
}

// ---------------------------------------------------------------------------------------------

TForm1::TForm1(Prompts* prompts, QWidget* parent, std::optional<SettingsPlace> place)
    : QWidget(parent), tenzu_(std::make_unique<vorn::Tenzu>()) {
    if (!prompts) {
        ownPrompts_ = std::make_unique<QtPrompts>(this);
        prompts = ownPrompts_.get();
    }
    prompts_ = prompts;

    BuildControls();
    SetImageSize(QSize(kDesignWidth, kDesignHeight));
    ClearPosition();
    hyoujiMode_ = ViewMode::Board;
    DrawPosition(true);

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
    printForm_ = new TPrintForm(this, *this, {inFolder("Vorn_Shokika_100.ini"), inFolder("Vorn_Ini.ini")});
    printForm_->LoadPrintSettings();
    connect(printForm_, &TPrintForm::runEnded, this, &TForm1::RunEnded);
}

TForm1::~TForm1() = default;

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
    SinkiB = button("SinkiB", QStringLiteral("開く(&O)"), 8, 8, 25);
    HozonB = button("HozonB", QStringLiteral("保存(&S)"), 8, 36, 25);
    HyoujiB = button("HyoujiB", QStringLiteral("表示切替(&V)"), 8, 64, 25);

    RadioGroup1 = new QGroupBox(QStringLiteral("駒の選択"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(12, 99, 125, 79);
    SenteRB = new QRadioButton(QStringLiteral("先手 （青）"), RadioGroup1);
    SenteRB->setGeometry(8, 22, 110, 20);
    GoteRB = new QRadioButton(QStringLiteral("後手 （赤）"), RadioGroup1);
    GoteRB->setGeometry(8, 48, 110, 20);
    SenteRB->setChecked(true);

    RadioGroup2 = new QGroupBox(this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    RadioGroup2->setGeometry(8, 179, 129, 268);

    // Kind-index order; the promoted forms stand on the rows of their unpromoted pieces.
    KomaRB[0] = PieceButton(this, "OuRB", QStringLiteral("王"), 20, 191, 40);
    KomaRB[1] = PieceButton(this, "HishaRB", QStringLiteral("飛"), 20, 223, 40);
    KomaRB[2] = PieceButton(this, "HishaNariRB", QStringLiteral("成飛(龍)"), 62, 223, 67);
    KomaRB[3] = PieceButton(this, "KakuRB", QStringLiteral("角"), 20, 255, 40);
    KomaRB[4] = PieceButton(this, "KakuNariRB", QStringLiteral("成角(馬)"), 62, 255, 67);
    KomaRB[5] = PieceButton(this, "KinRB", QStringLiteral("金"), 20, 287, 40);
    KomaRB[6] = PieceButton(this, "GinRB", QStringLiteral("銀"), 20, 319, 40);
    KomaRB[7] = PieceButton(this, "GinNariRB", QStringLiteral("成銀(全)"), 62, 319, 67);
    KomaRB[8] = PieceButton(this, "KeumaRB", QStringLiteral("桂"), 20, 351, 40);
    KomaRB[9] = PieceButton(this, "KeumaNariRB", QStringLiteral("成桂(圭)"), 62, 351, 67);
    KomaRB[10] = PieceButton(this, "KyoushaRB", QStringLiteral("香"), 20, 383, 40);
    KomaRB[11] = PieceButton(this, "KyoushaNariRB", QStringLiteral("成香(杏)"), 62, 383, 67);
    KomaRB[12] = PieceButton(this, "HuRB", QStringLiteral("歩"), 20, 415, 40);
    KomaRB[13] = PieceButton(this, "HuNariRB", QStringLiteral("成歩(と)"), 62, 415, 67);
    // Explicit groups: exactly one piece button and one side are checked at any time.
    auto* kinds = new QButtonGroup(this);
    for (QRadioButton* rb : KomaRB) kinds->addButton(rb);
    KomaRB[0]->setChecked(true);
    auto* sides = new QButtonGroup(this);
    sides->addButton(SenteRB);
    sides->addButton(GoteRB);

    PrintB = button("PrintB", QStringLiteral("印刷(&P)"), 8, 454, 25);
    RenzokuPrintB = button("RenzokuPrintB", QStringLiteral("ＫＩＦ連続印刷(&R)"), 8, 482, 25);
    Button1 = button("Button1", QStringLiteral("終了(&E)"), 8, 510, 24);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(145, 8, 394, 552);
    ScrollBox1->setFrameShape(QFrame::Box);
    ScrollBox1->setLineWidth(1);
    ScrollBox1->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    Image1 = new BoardImage(this, content);
    // The 81 squares are the board's accessible children, the cursor's square the focused one.
    SetSquareSource(
        Image1,
        {81,
         [this](int i) {
             return QString::fromStdString(vorn::DescribeSquare(CurrentPosition(), vorn::Square::FromColumnRow(i % 9, i / 9)));
         },
         [this](int i) {
             using G = BoardGeometry;
             return QRect(QPoint(static_cast<int>(G::Left(i % 9) * ScaleX), static_cast<int>(G::Top(i / 9) * ScaleY)),
                          QPoint(static_cast<int>(G::Right(i % 9) * ScaleX), static_cast<int>(G::Bottom(i / 9) * ScaleY)));
         },
         [this] { return cursorRow_ * 9 + cursorCol_; }});
    ScrollBox1->setWidget(content);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Edit1 = new QSpinBox(content);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setRange(0, vorn::kMaxBoardNumber);
    Edit1->setGeometry(90, 12, 60, 24);
    SetPixelFont(Edit1, 13);
    Edit1->setAccessibleName(QStringLiteral("盤面番号"));
    connect(Edit1, &QSpinBox::editingFinished, this, [this] {
        if (Edit1->cleanText().trimmed().isEmpty()) Edit1->setValue(0);
    });

    // Hand selectors and their caption panels: the second player's above the board, the
    // first player's below it.
    const int lefts[7] = {100, 156, 212, 268, 100, 156, 212};
    for (int side = 0; side < 2; ++side) {
        const int top1 = side == 0 ? 481 : 49;
        for (int k = 0; k < kHandKindCount; ++k) {
            const int top = k < 4 ? top1 : top1 + 27;
            const int index = side * kHandKindCount + k;  // Panel1..7 and ComboBox1..7 are the first player's
            auto* panel = new QLabel(ToQString(vorn::MochiName[k]), content);
            panel->setObjectName(QStringLiteral("Panel%1").arg(index + 1));
            panel->setGeometry(lefts[k], top, 17, 21);
            panel->setAlignment(Qt::AlignCenter);
            panel->setFrameShape(QFrame::Panel);
            panel->setFrameShadow(QFrame::Raised);
            panel->setAutoFillBackground(true);
            Panel[index] = panel;
            auto* combo = new QComboBox(content);
            combo->setObjectName(QStringLiteral("ComboBox%1").arg(index + 1));
            // Read as a count: "先手の持駒 歩", its number as the value.
            NameList(combo,
                     (side == 0 ? QStringLiteral("先手の持駒 ") : QStringLiteral("後手の持駒 ")) + ToQString(vorn::MochiName[k]),
                     true);
            for (int n = 0; n <= kMochiMax[k]; ++n) combo->addItem(QString::number(n));
            combo->setGeometry(lefts[k] + 17, top, k == 6 ? 42 : 33, 21);
            (side == 0 ? SenteMochiCB : GoteMochiCB)[k] = combo;
        }
    }

    // The move selector: a strip under the board that the window grows by when a record with
    // moves is open.
    MoveStrip = new QWidget(this);
    MoveStrip->setObjectName(QStringLiteral("MoveStrip"));
    MoveStrip->setGeometry(145, 566, 394, kStripHeight - 4);
    auto* strip = new QHBoxLayout(MoveStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(2);
    auto stripButton = [this, strip](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, MoveStrip);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedWidth(30);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        strip->addWidget(b);
        return b;
    };
    FirstMoveB = stripButton("FirstMoveB", QStringLiteral("|◀"), QStringLiteral("開始局面 (Ctrl+PageUp)"));
    PrevMoveB = stripButton("PrevMoveB", QStringLiteral("◀"), QStringLiteral("1手戻る (PageUp)"));
    MoveSpin = new MoveSpinBox(this, MoveStrip);
    MoveSpin->setObjectName(QStringLiteral("MoveSpin"));
    MoveSpin->setAccessibleName(QStringLiteral("手数"));
    MoveSpin->setMinimumWidth(140);
    strip->addWidget(MoveSpin);
    NextMoveB = stripButton("NextMoveB", QStringLiteral("▶"), QStringLiteral("1手進む (PageDown)"));
    LastMoveB = stripButton("LastMoveB", QStringLiteral("▶|"), QStringLiteral("最終局面 (Ctrl+PageDown)"));
    MoveSlider = new QSlider(Qt::Horizontal, MoveStrip);
    MoveSlider->setObjectName(QStringLiteral("MoveSlider"));
    MoveSlider->setAccessibleName(QStringLiteral("手数"));
    MoveSlider->setFocusPolicy(Qt::NoFocus);  // the spin box beside it is the keyboard's
    strip->addWidget(MoveSlider, 1);
    MoveLabel = new QLabel(MoveStrip);
    MoveLabel->setObjectName(QStringLiteral("MoveLabel"));
    MoveLabel->setMinimumWidth(130);
    strip->addWidget(MoveLabel);
    // 棋譜の点訳: the open record in braille.
    auto* kifuB = new QPushButton(QStringLiteral("点訳…"), MoveStrip);  // short: the strip is narrow
    kifuB->setObjectName(QStringLiteral("KifuB"));
    kifuB->setToolTip(QStringLiteral("棋譜の点訳…"));
    kifuB->setAccessibleName(QStringLiteral("棋譜の点訳…"));
    kifuB->setFixedWidth(kifuB->fontMetrics().horizontalAdvance(kifuB->text()) + 16);
    strip->addWidget(kifuB);
    connect(kifuB, &QPushButton::clicked, this, [this] {
        if (!record_) return;
        TKifuForm dialog(this, *record_, *prompts_, printForm_);
        dialog.exec();
    });
    MoveLabel->hide();  // the spin box shows the move
    MoveStrip->hide();
    connect(MoveSpin, &QSpinBox::valueChanged, this, [this](int n) { SelectMove(n); });
    connect(MoveSlider, &QSlider::valueChanged, this, [this](int n) { SelectMove(n); });
    connect(FirstMoveB, &QPushButton::clicked, this, [this] { SelectMove(0); });
    connect(PrevMoveB, &QPushButton::clicked, this, [this] { SelectMove(moveIndex_ - 1); });
    connect(NextMoveB, &QPushButton::clicked, this, [this] { SelectMove(moveIndex_ + 1); });
    connect(LastMoveB, &QPushButton::clicked, this,
            [this] { SelectMove(record_ ? static_cast<int>(record_->moves.size()) : 0); });
    for (const KeyUse& use : Keys()) {
        if (use.scope != KeyUse::Record) continue;
        auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(use.modifiers, use.key)), this);
        shortcut->setEnabled(false);  // only while a record is open
        connect(shortcut, &QShortcut::activated, this, [this, act = use.act] {
            if (record_) act(*this);
        });
        moveShortcuts_.push_back(shortcut);
    }
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    connect(paste, &QShortcut::activated, this, &TForm1::PasteRecord);
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, &TForm1::CopySfen);
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.setAccessibleName(QStringLiteral("盤面のメニュー"));
        QAction* first = menu.addAction(QStringLiteral("棋譜・局面を貼り付け (Ctrl+V)"), this, &TForm1::PasteRecord);
        menu.addAction(QStringLiteral("局面を SFEN でコピー (Ctrl+C)"), this, &TForm1::CopySfen);
        // The first item active at once: a screen reader reads it as the menu opens.
        QTimer::singleShot(0, &menu, [&menu, first] { menu.setActiveAction(first); });
        menu.exec(Image1->mapToGlobal(at));
    });

    connect(SinkiB, &QPushButton::clicked, this, [this] {
        openForm_->show();
        openForm_->raise();
    });
    connect(HozonB, &QPushButton::clicked, this, [this] {
        hozonForm_->show();
        hozonForm_->raise();
    });
    connect(HyoujiB, &QPushButton::clicked, this, [this] {
        SetHyoujiMode(hyoujiMode_ == ViewMode::Board ? ViewMode::Dots : ViewMode::Board);
        announcer_->Say(hyoujiMode_ == ViewMode::Dots ? QStringLiteral("点図の表示") : QStringLiteral("盤面の表示"));
    });
    connect(PrintB, &QPushButton::clicked, this, [this] { printForm_->ShowForMode(PrintMode::Position); });
    connect(RenzokuPrintB, &QPushButton::clicked, this, [this] { printForm_->ShowForMode(PrintMode::Series); });
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);

    // The whole form in a scroll area of its own: on a screen smaller than the design (a
    // small laptop at 150 % or 200 %) the window shrinks and its content scrolls.
    {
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
        Page = new QScrollArea(this);
        Page->setObjectName(QStringLiteral("Page"));
        Page->setFrameShape(QFrame::NoFrame);
        Page->setWidget(content);
        Page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Page->setFocusPolicy(Qt::NoFocus);  // a frame, not a stop of its own
        announcer_ = new Announcer(content);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(Page);
        setMinimumSize(160, 120);
        setMaximumSize(size());
    }

    QWidget* order[] = {RenzokuPrintB, SinkiB, HozonB, HyoujiB, PrintB, Button1, ScrollBox1, RadioGroup1, RadioGroup2};
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    QWidget* last = RadioGroup2;
    for (QRadioButton* rb : KomaRB) {
        setTabOrder(last, rb);
        last = rb;
    }
    // After the controls of the design: the board, its number and the two hands.
    Image1->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* w : std::initializer_list<QWidget*>{Image1, Edit1}) {
        setTabOrder(last, w);
        last = w;
    }
    for (auto* hand : {&GoteMochiCB, &SenteMochiCB})
        for (QComboBox* cb : *hand) {
            setTabOrder(last, cb);
            last = cb;
        }
    // Then the move selector under the board, while a record is open.
    for (QWidget* w : std::initializer_list<QWidget*>{FirstMoveB, PrevMoveB, MoveSpin, NextMoveB, LastMoveB}) {
        setTabOrder(last, w);
        last = w;
    }
    // Names for screen readers where a control has no text of its own.
    ScrollBox1->setAccessibleName(QStringLiteral("盤面の表示"));
    ScrollBox1->setFocusPolicy(Qt::NoFocus);  // the board inside it takes the focus
    AnnounceCursor();
    RadioGroup2->setFocusPolicy(Qt::NoFocus);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        FitToScreen(true);
        // The board, where the work is: a screen reader reads its square at once.
        Image1->setFocus(Qt::OtherFocusReason);
    }
}

QRect FitWindow(QSize design, QRect available, QSize frame, QPoint wanted, bool centre) {
    const QSize room = available.size() - frame;
    const QSize size(std::min(design.width(), std::max(room.width(), 1)), std::min(design.height(), std::max(room.height(), 1)));
    QPoint at = centre ? available.center() - QPoint(size.width() / 2, size.height() / 2) : wanted;
    // Inside the free area, the frame included.
    at.setX(
        std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width() - frame.width())));
    at.setY(
        std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height() - frame.height())));
    return QRect(at, size);
}

void TForm1::FitToScreen(bool centre) {
    const QSize design = Page->widget()->size();
    setMaximumSize(design);
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(design);
        return;
    }
    const QSize frame = frameGeometry().size() - geometry().size();
    const QRect place = FitWindow(design, screen->availableGeometry(), frame, pos(), centre);
    resize(place.size());
    move(place.topLeft());
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (printForm_->RunActive()) {
        // A print run holds the device: it is cancelled, and the window closes once it has
        // ended cleanly.
        closeAfterRun_ = true;
        printForm_->CancelRun();
        event->ignore();
        return;
    }
    if (keepSettings_) printForm_->SavePrintSettings();
    for (QWidget* dialog : std::initializer_list<QWidget*>{hozonForm_, openForm_, printForm_}) dialog->hide();
    event->accept();
}

void TForm1::SetImageSize(QSize size) {
    Image1->ResizeCanvas(size);
    Image1->parentWidget()->setFixedSize(size);
    ScaleX = static_cast<double>(size.width()) / kDesignWidth;
    ScaleY = static_cast<double>(size.height()) / kDesignHeight;
}

// --- The Position ----------------------------------------------------------------------------

vorn::Position TForm1::CurrentPosition() const {
    vorn::Position pos;
    pos.Ban = ban_;
    for (const vorn::HandKind h : vorn::kHandKindsInOrder) {
        pos.sente[h] = std::max(0, SenteMochiCB[h]->currentIndex());
        pos.gote[h] = std::max(0, GoteMochiCB[h]->currentIndex());
    }
    // A field the user has emptied is 0, as it reads, not the last number it held.
    pos.number = Edit1->cleanText().trimmed().isEmpty() ? 0 : Edit1->value();
    return pos;
}

void TForm1::SetPosition(const vorn::Position& pos) {
    ban_ = pos.Ban;
    for (const vorn::HandKind h : vorn::kHandKindsInOrder) {
        SenteMochiCB[h]->setCurrentIndex(pos.sente[h]);
        GoteMochiCB[h]->setCurrentIndex(pos.gote[h]);
    }
    Edit1->setValue(pos.number);
}

void TForm1::ClearPosition() { ban_ = {}; }

bool TForm1::IsPositionEmpty() const { return CurrentPosition().IsEmpty(); }

void TForm1::NewPosition() {
    LeaveRecord();
    ClearPosition();
    hyoujiMode_ = ViewMode::Board;
    DrawPosition(true);
    SayLater(QStringLiteral("新規作成。空の盤面"));
}

void TForm1::SayLater(const QString& text) {
    // Said once the window has the focus back from the dialog that asked for it.
    QTimer::singleShot(300, announcer_, [a = announcer_, text] { a->Say(text); });
}

namespace {
QString ReadingLabel(const std::string& path) {
    return path.empty() ? QStringLiteral("貼り付けた棋譜を読んでいます…")
                        : QStringLiteral("棋譜を読んでいます…\n") + QString::fromStdString(vorn::DisplayPath(path));
}
}  // namespace

void TForm1::OpenPath(const QString& chosen) {
    if (!AskToClear()) return;
    vorn::LoadRequest request;
    request.needRecord = true;
    const std::string path = chosen.toStdString();
    // A long record is read off the GUI thread, with a dialog to leave it after a moment.
    std::optional<vorn::Result<vorn::LoadedInput>> read = RunBusy<vorn::Result<vorn::LoadedInput>>(
        this, ReadingLabel(path), [path, request] { return vorn::LoadInput(vorn::InputSource::File(path), request); });
    if (!read) return;  // the user left it
    vorn::Result<vorn::LoadedInput>& loaded = *read;
    if (!loaded) {
        prompts_->Warning(QString::fromStdString(vorn::ErrorText(loaded.error(), vorn::ErrorLayout::Dialog)));
        return;
    }
    if (loaded->ban) {
        ShowLoaded(loaded->positions.front());
        SayLater(QStringLiteral("局面を開きました"));
        return;
    }
    ShowLoadedRecord(std::move(*loaded->record));
}

const std::vector<TForm1::KeyUse>& TForm1::Keys() {
    using K = KeyUse;
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    static const std::vector<KeyUse> keys = {
        {K::Board, Qt::Key_Left, none, "←", "カーソルを左のマスへ",
         [](TForm1& f) { f.cursorCol_ = std::max(0, f.cursorCol_ - 1); }},
        {K::Board, Qt::Key_Right, none, "→", "カーソルを右のマスへ",
         [](TForm1& f) { f.cursorCol_ = std::min(8, f.cursorCol_ + 1); }},
        {K::Board, Qt::Key_Up, none, "↑", "カーソルを上のマスへ",
         [](TForm1& f) { f.cursorRow_ = std::max(0, f.cursorRow_ - 1); }},
        {K::Board, Qt::Key_Down, none, "↓", "カーソルを下のマスへ",
         [](TForm1& f) { f.cursorRow_ = std::min(8, f.cursorRow_ + 1); }},
        {K::Board, Qt::Key_Space, none, "Space", "駒を置く・取る", [](TForm1& f) { f.PressCursor(); }},
        {K::Board, Qt::Key_Return, none, "Enter", "駒を置く・取る", [](TForm1& f) { f.PressCursor(); }},
        {K::Board, Qt::Key_Enter, none, "Enter", "駒を置く・取る", [](TForm1& f) { f.PressCursor(); }},
        {K::Board, Qt::Key_K, none, "K", "玉を選ぶ", [](TForm1& f) { f.KomaRB[0]->setChecked(true); }},
        {K::Board, Qt::Key_R, none, "R", "飛を選ぶ", [](TForm1& f) { f.KomaRB[1]->setChecked(true); }},
        {K::Board, Qt::Key_R, shift, "Shift+R", "龍を選ぶ", [](TForm1& f) { f.KomaRB[2]->setChecked(true); }},
        {K::Board, Qt::Key_B, none, "B", "角を選ぶ", [](TForm1& f) { f.KomaRB[3]->setChecked(true); }},
        {K::Board, Qt::Key_B, shift, "Shift+B", "馬を選ぶ", [](TForm1& f) { f.KomaRB[4]->setChecked(true); }},
        {K::Board, Qt::Key_G, none, "G", "金を選ぶ", [](TForm1& f) { f.KomaRB[5]->setChecked(true); }},
        {K::Board, Qt::Key_S, none, "S", "銀を選ぶ", [](TForm1& f) { f.KomaRB[6]->setChecked(true); }},
        {K::Board, Qt::Key_S, shift, "Shift+S", "成銀を選ぶ", [](TForm1& f) { f.KomaRB[7]->setChecked(true); }},
        {K::Board, Qt::Key_N, none, "N", "桂を選ぶ", [](TForm1& f) { f.KomaRB[8]->setChecked(true); }},
        {K::Board, Qt::Key_N, shift, "Shift+N", "成桂を選ぶ", [](TForm1& f) { f.KomaRB[9]->setChecked(true); }},
        {K::Board, Qt::Key_L, none, "L", "香を選ぶ", [](TForm1& f) { f.KomaRB[10]->setChecked(true); }},
        {K::Board, Qt::Key_L, shift, "Shift+L", "成香を選ぶ", [](TForm1& f) { f.KomaRB[11]->setChecked(true); }},
        {K::Board, Qt::Key_P, none, "P", "歩を選ぶ", [](TForm1& f) { f.KomaRB[12]->setChecked(true); }},
        {K::Board, Qt::Key_P, shift, "Shift+P", "と金を選ぶ", [](TForm1& f) { f.KomaRB[13]->setChecked(true); }},
        {K::Board, Qt::Key_1, none, "1", "先手の駒にする", [](TForm1& f) { f.SenteRB->setChecked(true); }},
        {K::Board, Qt::Key_2, none, "2", "後手の駒にする", [](TForm1& f) { f.GoteRB->setChecked(true); }},
        {K::Board, Qt::Key_F2, none, "F2", "局面全体を読み上げ、クリップボードにも入れる",
         [](TForm1& f) { f.DescribePositionAloud(); }},
        {K::Record, Qt::Key_PageDown, none, "PageDown", "1手進む", [](TForm1& f) { f.SelectMove(f.moveIndex_ + 1); }},
        {K::Record, Qt::Key_PageUp, none, "PageUp", "1手戻る", [](TForm1& f) { f.SelectMove(f.moveIndex_ - 1); }},
        {K::Record, Qt::Key_PageDown, shift, "Shift+PageDown", "10手進む", [](TForm1& f) { f.SelectMove(f.moveIndex_ + 10); }},
        {K::Record, Qt::Key_PageUp, shift, "Shift+PageUp", "10手戻る", [](TForm1& f) { f.SelectMove(f.moveIndex_ - 10); }},
        {K::Record, Qt::Key_PageUp, ctrl, "Ctrl+PageUp", "開始局面", [](TForm1& f) { f.SelectMove(0); }},
        {K::Record, Qt::Key_PageDown, ctrl, "Ctrl+PageDown", "最終局面",
         [](TForm1& f) { f.SelectMove(f.record_ ? static_cast<int>(f.record_->moves.size()) : 0); }},
    };
    return keys;
}

void TForm1::PressCursor() {
    using G = BoardGeometry;
    const bool hadRecord = HasRecord();
    Image1MouseDown(static_cast<int>(G::CenterX(cursorCol_) * ScaleX), static_cast<int>(G::CenterY(cursorRow_) * ScaleY));
    if (hadRecord && !HasRecord()) spokenAfter_ = QStringLiteral("棋譜を閉じました");
}

bool TForm1::BoardKey(int key, Qt::KeyboardModifiers modifiers) {
    modifiers &= ~Qt::KeypadModifier;
    // K and G have no promoted form: with Shift they are the same piece.
    if ((key == Qt::Key_K || key == Qt::Key_G) && modifiers == Qt::ShiftModifier) modifiers = Qt::NoModifier;
    const auto& keys = Keys();
    const auto it = std::find_if(keys.begin(), keys.end(), [&](const KeyUse& use) {
        return use.scope == KeyUse::Board && use.key == key && use.modifiers == modifiers;
    });
    if (it == keys.end()) return false;
    const QString chosen = ChosenPiece();
    it->act(*this);
    if (key == Qt::Key_F2) return true;
    UpdateBoardName();
    if (ChosenPiece() != chosen)  // a piece or side key: the piece that Space places is said
        FocusSquare(Image1, cursorRow_ * 9 + cursorCol_, QStringLiteral("置く駒 ") + ChosenPiece());
    else
        AnnounceCursor(std::exchange(spokenAfter_, QString()));
    Image1->update();
    return true;
}

QString TForm1::ChosenPiece() const {
    QString piece;
    for (QRadioButton* rb : KomaRB)
        if (rb->isChecked()) piece = rb->text();
    return (SenteRB->isChecked() ? QStringLiteral("先手 ") : QStringLiteral("後手 ")) + piece;
}

void TForm1::UpdateBoardName() {
    const QString square =
        QString::fromStdString(vorn::DescribeSquare(CurrentPosition(), vorn::Square::FromColumnRow(cursorCol_, cursorRow_)));
    QString piece;
    for (QRadioButton* rb : KomaRB)
        if (rb->isChecked()) piece = rb->text();
    Image1->setAccessibleName(square);
    Image1->setAccessibleDescription(
        QStringLiteral("盤面。置く駒：%1 %2。矢印でマスを移動、スペースで置く・取る、"
                       "K R B G S N L P で駒（Shift で成駒）、1 と 2 で先手・後手、F2 で局面全体の読み上げ")
            .arg(SenteRB->isChecked() ? QStringLiteral("先手") : QStringLiteral("後手"), piece));
}

void TForm1::AnnounceCursor(const QString& extra) {
    UpdateBoardName();
    if (Image1->hasFocus()) {
        const QString square = Image1->accessibleName();
        FocusSquare(Image1, cursorRow_ * 9 + cursorCol_, extra.isEmpty() ? QString() : square + QStringLiteral(" ") + extra);
    }
}

void TForm1::DescribePositionAloud() {
    const QString text = QString::fromStdString(vorn::DescribePosition(CurrentPosition()));
    Image1->setAccessibleDescription(text);
    QAccessibleEvent event(Image1, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    QGuiApplication::clipboard()->setText(text);
    // Read as the cursor's square for once: screen readers read a square that takes the focus.
    if (Image1->hasFocus()) FocusSquare(Image1, cursorRow_ * 9 + cursorCol_, text);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.front().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    const QString path = urls.front().toLocalFile();
    // Opened after the drop has finished, so that the question does not hold the drag.
    QTimer::singleShot(0, this, [this, path] { OpenPath(path); });
}

void TForm1::SetHyoujiMode(ViewMode mode) {
    hyoujiMode_ = mode;
    DrawPosition(false);
}

void TForm1::ShowInDotView(const vorn::Position& pos) {
    SetPosition(pos);
    SetHyoujiMode(ViewMode::Dots);
}

void TForm1::RunEnded() {
    if (!closeAfterRun_) return;
    closeAfterRun_ = false;
    close();
}

bool TForm1::AskToClear() {
    if (IsPositionEmpty()) return true;
    return prompts_->Question(QStringLiteral("画面をクリアします。よろしいですか？"), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool TForm1::ChooseDataFile(const QString& title, const QString& filter, bool (*accepted)(std::string_view), std::string& path,
                            std::string& bytes) {
    if (!AskToClear()) return false;
    const QString chosen = prompts_->OpenFileName(title, filter);
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
    if (!accepted(path)) {
        // Never silent after the user has agreed to clear the screen.
        prompts_->Warning(QStringLiteral("この種類のファイルは開けません。\n") + QString::fromStdString(vorn::DisplayPath(path)));
        return false;
    }
    std::string error;
    if (!vorn::ReadWholeFile(path, bytes, error)) {
        prompts_->Warning(QString::fromStdString(error));
        return false;
    }
    return true;
}

void TForm1::ShowLoaded(const vorn::Position& pos) {
    LeaveRecord();
    SetPosition(pos);
    SetHyoujiMode(ViewMode::Board);
}

namespace {
bool IsRecordPath(std::string_view path) { return vorn::ContainsKifExtension(path) || vorn::FormatOfPath(path).has_value(); }
}  // namespace

void TForm1::OpenKifFile() {
    std::string path, bytes;
    if (!ChooseDataFile(QStringLiteral("ＫＩＦファイルのオープン"),
                        QStringLiteral("棋譜ファイル (*.kif *.kifu *.ki2 *.ki2u *.csa *.jkf *.json *.usi *.sfen *.bod)|"
                                       "*.kif;*.kifu;*.ki2;*.ki2u;*.csa;*.jkf;*.json;*.usi;*.sfen;*.bod"),
                        IsRecordPath, path, bytes))
        return;
    ShowLoadedRecord(bytes, path, vorn::FormatOf(path, bytes));
}

void TForm1::ShowLoadedRecord(const std::string& bytes, const std::string& path, vorn::RecordFormat format) {
    // A long record is read off the GUI thread, with a dialog to leave it after a moment.
    struct Read {
        std::optional<vorn::GameRecord> record;
        std::string why;
    };
    std::optional<Read> read = RunBusy<Read>(this, ReadingLabel(path), [bytes, path, format] {
        Read r;
        r.record = vorn::ReadGameRecord(bytes, path, format, r.why);
        return r;
    });
    if (!read) return;  // the user left it
    std::optional<vorn::GameRecord>& record = read->record;
    const std::string& why = read->why;
    if (!record) {
        prompts_->Warning(
            QString::fromStdString(vorn::ErrorText({vorn::ErrorKind::NoPosition, path, 0, why}, vorn::ErrorLayout::Dialog)));
        return;
    }
    ShowLoadedRecord(std::move(*record));
}

void TForm1::ShowLoadedRecord(vorn::GameRecord record) {
    const std::string stop = record.stop;
    ShowLoaded(record.start);
    const int moves = static_cast<int>(record.moves.size());
    if (!record.moves.empty()) ShowRecord(std::move(record));
    SayLater(moves > 0 ? QStringLiteral("棋譜 %1手。開始局面").arg(moves) : QStringLiteral("局面を開きました"));
    if (!stop.empty()) prompts_->Warning(QStringLiteral("棋譜を最後まで読めませんでした。\n") + QString::fromStdString(stop));
}

void TForm1::ShowRecord(vorn::GameRecord record) {
    record_ = std::move(record);
    const int last = static_cast<int>(record_->moves.size());
    moveIndex_ = -1;
    const QSignalBlocker spin(MoveSpin), slider(MoveSlider);
    MoveSpin->setRange(0, last);
    MoveSlider->setRange(0, last);
    MoveSlider->setPageStep(10);
    if (MoveStrip->isHidden()) {
        QWidget* content = Page->widget();
        content->setFixedSize(content->width(), content->height() + kStripHeight);
        MoveStrip->show();
        FitToScreen(false);
    }
    for (QShortcut* shortcut : moveShortcuts_) shortcut->setEnabled(true);
    SelectMove(0);
}

void TForm1::LeaveRecord() {
    if (!record_) return;
    record_.reset();
    moveIndex_ = 0;
    for (QShortcut* shortcut : moveShortcuts_) shortcut->setEnabled(false);
    if (!MoveStrip->isHidden()) {
        MoveStrip->hide();
        QWidget* content = Page->widget();
        content->setFixedSize(content->width(), content->height() - kStripHeight);
        FitToScreen(false);
    }
}

void TForm1::SelectMove(int n) {
    if (!record_) return;
    n = std::clamp(n, 0, static_cast<int>(record_->moves.size()));
    if (n == moveIndex_) return;
    const bool shown = moveIndex_ >= 0;  // -1 while a record is being opened
    moveIndex_ = n;
    MoveSpin->blockSignals(true);
    MoveSpin->setValue(n);
    MoveSpin->blockSignals(false);
    MoveSlider->blockSignals(true);
    MoveSlider->setValue(n);
    MoveSlider->blockSignals(false);
    const QString text = MoveText(n);
    MoveLabel->setText(text);
    // The move is read where the focus is: the spin box reads its own text; the board and the
    // strip's buttons have it said.
    if (shown && Image1->hasFocus()) {
        FocusSquare(Image1, cursorRow_ * 9 + cursorCol_, text);
    } else if (shown && MoveSpin->hasFocus()) {
        QAccessibleValueChangeEvent event(MoveSpin, n);  // a value set in code is not announced by Qt
        QAccessible::updateAccessibility(&event);
    } else if (shown) {
        announcer_->Say(text);
    }
    MoveLabel->setAccessibleName(text);
    vorn::Position pos = record_->PositionAfter(static_cast<size_t>(n));
    pos.number = Edit1->value();  // the number the user sees stays
    SetPosition(pos);
    DrawPosition(false);
}

QString TForm1::MoveText(int n) const {
    if (!record_ || n <= 0 || n > static_cast<int>(record_->moves.size())) return QStringLiteral("開始局面");
    return QStringLiteral("%1手目 %2").arg(n).arg(QString::fromStdString(record_->MoveTextAt(static_cast<size_t>(n - 1))));
}

void TForm1::PasteRecord() {
    const QString text = QGuiApplication::clipboard()->text();
    // The limit of a file read, for the same reasons (UTF-8 takes at least a byte a unit, so
    // text that is too long is refused before it is converted).
    const auto tooLong = [&] {
        prompts_->Warning(
            QStringLiteral("クリップボードの文字が多すぎます（%1 MiB まで）。棋譜や局面図だけを貼り付けてください。")
                .arg(vorn::kMaxInputBytes >> 20));
    };
    if (static_cast<size_t>(text.size()) > vorn::kMaxInputBytes) return tooLong();
    std::string bytes = text.toStdString();
    if (bytes.size() > vorn::kMaxInputBytes) return tooLong();
    std::optional<vorn::Result<vorn::LoadedInput>> loaded;
    if (!text.trimmed().isEmpty()) {
        vorn::LoadRequest request;
        request.needRecord = true;
        // A long record is read off the GUI thread, with a dialog to leave it after a moment.
        std::optional<vorn::Result<vorn::LoadedInput>> read =
            RunBusy<vorn::Result<vorn::LoadedInput>>(this, ReadingLabel(""), [bytes = std::move(bytes), request]() mutable {
                return vorn::LoadInput(vorn::InputSource::Pasted(std::move(bytes)), request);
            });
        if (!read) return;  // the user left it
        loaded = std::move(*read);
    }
    if (!loaded || !*loaded) {
        const std::string why = loaded ? vorn::ErrorReason(loaded->error()) : std::string();
        prompts_->Warning(
            QStringLiteral("クリップボードの文字は局面として読めません。\n") +
            (loaded && !loaded->error().detail.empty() ? QString::fromStdString(why) + QStringLiteral("\n") : QString()) +
            QStringLiteral("SFEN、USI の position 行、KIF・KI2・CSA・JKF の棋譜や局面図を貼り付けてください。"));
        return;
    }
    if (!AskToClear()) return;
    LeaveRecord();
    ShowLoadedRecord(std::move(*(*loaded)->record));
}

void TForm1::CopySfen() {
    const vorn::Side toMove = record_ ? record_->BoardAfter(static_cast<size_t>(moveIndex_)).toMove() : vorn::Side::Sente;
    const vorn::Board board = vorn::Board::FromPosition(CurrentPosition(), toMove);
    QGuiApplication::clipboard()->setText(QString::fromStdString(vorn::ToSfen(board, moveIndex_ + 1)));
    announcer_->Say(QStringLiteral("局面を SFEN でコピーしました"));
}

void TForm1::OpenBanFile() {
    std::string path, bytes;
    if (!ChooseDataFile(
            QStringLiteral("ＢＡＮファイルのオープン"), QStringLiteral("ＢＡＮファイル (*.ban)|*.ban"),
            [](std::string_view p) { return vorn::ContainsBanExtension(p) || vorn::EndsWithBanExtension(p); }, path, bytes))
        return;
    vorn::Position pos;
    std::string error;
    if (!vorn::ReadBanText(bytes, pos, error)) {
        prompts_->Warning(QString::fromStdString(error + "\n" + path));
        return;
    }
    ShowLoaded(pos);
    SayLater(QStringLiteral("局面を開きました"));
}

const vorn::Tenzu& TForm1::RenderedTenzu() {
    vorn::RenderTenzu(CurrentPosition(), *tenzu_);
    return *tenzu_;
}

// --- Drawing ---------------------------------------------------------------------------------

QColor TForm1::PieceColor(vorn::Side side, vorn::Kind kind) const {
    const bool promoted = vorn::IsPromoted(kind);
    if (side == vorn::Side::Sente) return promoted ? kNavy : kBlue;
    return promoted ? kDarkRed : kRed;
}

void TForm1::SetOverlaysVisible(bool visible) {
    // The focus on a control that hides stays near: on the board, not on the first button.
    if (!visible && QApplication::focusWidget() && QApplication::focusWidget()->parentWidget() == Image1->parentWidget() &&
        QApplication::focusWidget() != Image1)
        Image1->setFocus(Qt::OtherFocusReason);
    Edit1->setVisible(visible);
    for (QLabel* panel : Panel) panel->setVisible(visible);
    for (QComboBox* cb : SenteMochiCB) cb->setVisible(visible);
    for (QComboBox* cb : GoteMochiCB) cb->setVisible(visible);
}

void TForm1::DrawPosition(bool fresh) {
    if (hyoujiMode_ == ViewMode::Dots)
        DrawDotView();
    else
        DrawBoardView(fresh);
    UpdateBoardName();  // the square under the cursor may hold another piece now
    Image1->update();
}

void TForm1::DrawBoardView(bool fresh) {
    QPainter p(&Image1->canvas());
    auto X = [this](double x) { return static_cast<int>(x * ScaleX); };
    auto Y = [this](double y) { return static_cast<int>(y * ScaleY); };

    p.fillRect(QRect(QPoint(0, 0), QPoint(X(kDesignWidth) - 1, Y(kDesignHeight) - 1)), Qt::white);
    p.setPen(QPen(Qt::black, 2));
    using G = BoardGeometry;
    for (int k = 0; k <= 9; ++k) p.drawLine(X(G::Left(0)), Y(G::Top(k)), X(G::Left(9)), Y(G::Top(k)));
    for (int k = 0; k <= 9; ++k) p.drawLine(X(G::Left(k)), Y(G::Top(0)), X(G::Left(k)), Y(G::Top(9)));

    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setFont(CanvasFont(kLabelPixels));
    p.setPen(Qt::black);
    TextOut(p, X(15), Y(15), QStringLiteral("盤面　Ｎｏ．"));
    for (int i = 0; i < 9; ++i) {
        TextOut(p, X(G::Left(i) + 10), Y(110), ToQString(vorn::kFullWidthDigits[static_cast<size_t>(9 - i)]));
        TextOut(p, X(G::Left(9) + 11), Y(G::Top(i) + 9), ToQString(vorn::kKanjiDigits[static_cast<size_t>(i + 1)]));
    }
    TextOut(p, X(15), Y(49), QStringLiteral("後手の持駒"));
    TextOut(p, X(15), Y(481), QStringLiteral("先手の持駒"));

    SetOverlaysVisible(true);
    if (fresh) {
        Edit1->setValue(0);
        for (QComboBox* cb : SenteMochiCB) cb->setCurrentIndex(0);
        for (QComboBox* cb : GoteMochiCB) cb->setCurrentIndex(0);
    }

    p.setFont(CanvasFont(kPiecePixels));
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 9; ++r) {
            const vorn::Piece piece = ban_[c][r];
            if (piece.IsEmpty()) continue;
            p.setPen(PieceColor(piece.side(), piece.kind()));
            TextOut(p, X(G::PieceX(c)), Y(G::PieceY(r)), ToQString(vorn::NameOf(piece.kind())));
        }
}

void TForm1::DrawDotView() {
    SetOverlaysVisible(false);
    QPainter p(&Image1->canvas());
    p.fillRect(
        QRect(QPoint(0, 0), QPoint(static_cast<int>(kDesignWidth * ScaleX) - 1, static_cast<int>(kDesignHeight * ScaleY) - 1)),
        kNavy);
    const vorn::RasterIJ& ij = RenderedTenzu().TenzuIJ;
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::white, 2));
    for (int x = 0; x < vorn::RasterIJ::Width; ++x)
        for (int y = 0; y < vorn::RasterIJ::Height; ++y)
            if (ij.at(x, y) == 1) DrawDot(p, x, y);
}

void TForm1::DrawDot(QPainter& painter, int x, int y) {
    const int px = static_cast<int>((x + 15) * ScaleX);
    const int py = static_cast<int>((y + 15) * ScaleY);
    painter.drawEllipse(QRect(QPoint(px - 1, py - 1), QPoint(px + 1, py + 1)));
}

// --- Editing ---------------------------------------------------------------------------------

void TForm1::Image1MouseDown(int x, int y) {
    if (hyoujiMode_ == ViewMode::Dots) SetHyoujiMode(ViewMode::Board);
    if (record_ && !Image1->hasFocus()) announcer_->Say(QStringLiteral("棋譜を閉じました"));
    LeaveRecord();  // an edited position is no longer one of the record's
    vorn::Kind kind = vorn::OU;
    for (const vorn::Kind k : vorn::kKinds)
        if (KomaRB[k]->isChecked()) kind = k;
    const vorn::Side side = GoteRB->isChecked() ? vorn::Side::Gote : vorn::Side::Sente;

    QPainter p(&Image1->canvas());
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setFont(CanvasFont(kPiecePixels));
    p.setPen(PieceColor(side, kind));
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 9; ++r) {
            using G = BoardGeometry;
            if (!(x > G::Left(c) * ScaleX && x < G::Right(c) * ScaleX && y > G::Top(r) * ScaleY && y < G::Bottom(r) * ScaleY))
                continue;
            if (!ban_[c][r].IsEmpty()) {
                ban_[c][r] = vorn::Piece();
                const QPoint topLeft(static_cast<int>(G::InnerLeft(c) * ScaleX), static_cast<int>(G::InnerTop(r) * ScaleY));
                const QPoint bottomRight(static_cast<int>(G::InnerRight(c) * ScaleX),
                                         static_cast<int>(G::InnerBottom(r) * ScaleY));
                p.fillRect(QRect(topLeft, bottomRight - QPoint(1, 1)), Qt::white);
            } else {
                ban_[c][r] = vorn::Piece::From(side, kind);
                TextOut(p, static_cast<int>(G::PieceX(c) * ScaleX), static_cast<int>(G::PieceY(r) * ScaleY),
                        ToQString(vorn::NameOf(kind)));
            }
        }
    p.end();
    UpdateBoardName();
    Image1->update();
}
