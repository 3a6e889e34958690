// 棋譜の点訳: the dialog's document, its refusals, its saved files and what a screen reader
// hears of its controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeySequence>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <QApplication>
#include <functional>
#include <memory>
#include <optional>

#include "accessibility.h"
#include "busy_work.h"
#include "io/atomic_file.h"
#include <QTest>

#include "accessibility.h"
#include "tactile/braille_files.h"
#include "tactile/braille_pages.h"
#include "kifu_form.h"
#include "hands_panel.h"
#include "main_window.h"
#include "print_controls.h"
#include "print_dialog.h"
#include "print_service.h"
#include "move_strip.h"
#include "prompts.h"
#include "scripted_prompts.h"
#include "tactile/tenzu_file.h"
#include "controls.h"
#include "heard_events.h"

namespace {

vorn::GameRecord Game() {
    const std::string kif =
        "手合割：平手\n手数----指手---------消費時間--\n1 ７六歩(77)\n2 ３四歩(33)\n3 ２二角成(88)\n4 同　銀(31)\n5 投了\n";
    return *vorn::ReadGameRecord(kif, "", vorn::RecordFormat::Kif);
}

// A record of `moves` moves: the kings stepping forward and back.
vorn::GameRecord LongGame(int moves) {
    std::string usi = "position startpos moves";
    const char* steps[] = {" 5i5h", " 5a5b", " 5h5i", " 5b5a"};
    for (int i = 0; i < moves; ++i) usi += steps[i % 4];
    return *vorn::ReadGameRecord(usi, "", vorn::RecordFormat::Usi);
}

// Holds a save after its second file is written, until the test lets it go on.
struct HeldSave {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool reached = false, released = false;
    static void Hook(vorn::SetStep step, size_t index, const std::string&) {
        if (step != vorn::SetStep::Written || index != 1) return;
        std::unique_lock lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [] { return released; });  // a bound should the test fail
    }
    static bool Reached() {
        std::lock_guard lock(mutex);
        return reached;
    }
    static void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(KifuForm, TheStripOpensItAndEveryControlSpeaks) {
    ScriptedPrompts prompts;
    MainWindow form(&prompts);
    form.show();
    form.ShowRecord(Game());
    auto* button = form.moveStrip()->findChild<QPushButton*>(QStringLiteral("KifuB"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("棋譜の点訳(K)…"));
    // Reached by its Alt letter from anywhere in the window, and by Tab right after the strip's
    // other controls, before the board's number and the hands.
    EXPECT_EQ(QKeySequence::mnemonic(button->text()), QKeySequence(Qt::ALT | Qt::Key_K));
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.moveStrip()->lastButton()->setFocus();
    QTest::keyClick(form.moveStrip()->lastButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.hands()->boardNumber());
    form.board()->setFocus();
    QTest::keyClick(form.board(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.moveStrip()->firstButton());

    BrailleRecordDialog kifu(&form, Game(), prompts, form.printService());
    ASSERT_TRUE(kifu.FinishRebuild());
    EXPECT_EQ(kifu.windowTitle(), QStringLiteral("棋譜の点訳"));
    const QList<QWidget*> controls = {Control<QLineEdit>(&kifu, "TitleE"),
                                      Control<QLineEdit>(&kifu, "SenteE"),
                                      Control<QLineEdit>(&kifu, "GoteE"),
                                      Control<QLineEdit>(&kifu, "DiagramsE"),
                                      Control<QSpinBox>(&kifu, "WidthSpin"),
                                      Control<QSpinBox>(&kifu, "LinesSpin"),
                                      Control<QComboBox>(&kifu, "LayoutCB"),
                                      Control<BraillePreview>(&kifu, "Preview"),
                                      Control<QPushButton>(&kifu, "SaveB"),
                                      Control<QPushButton>(&kifu, "PrintB"),
                                      Control<QPushButton>(&kifu, "PrintSettingsB"),
                                      Control<QPushButton>(&kifu, "CloseB")};
    const QList<QLabel*> labels = kifu.findChildren<QLabel*>();
    for (QWidget* control : controls) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        if (qobject_cast<QPushButton*>(control)) continue;
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == control; }))
            << "no label names " << control->objectName().toStdString();
    }
    // The layout list is read with its item as its value.
    QAccessibleInterface* layout = QAccessible::queryAccessibleInterface(Control<QComboBox>(&kifu, "LayoutCB"));
    EXPECT_EQ(layout->text(QAccessible::Name), QStringLiteral("保存する点図の頁（.rvl）の用紙"));
    EXPECT_EQ(layout->text(QAccessible::Value), QStringLiteral("Ａ４"));
    // The preview tells a screen reader the line under its cursor, not all of its pages at once.
    EXPECT_TRUE(Control<BraillePreview>(&kifu, "Preview")->accessibleDescription().isEmpty());
    EXPECT_EQ(Control<BraillePreview>(&kifu, "Preview")->CursorReading(), QStringLiteral("1 頁"));
}

TEST(KifuForm, TheDocumentFollowsTheControlsAndRefusesWhatCannotBeWritten) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    ASSERT_TRUE(kifu.FinishRebuild());
    ASSERT_NE(kifu.document(), nullptr);
    EXPECT_FALSE(Control<QPushButton>(&kifu, "PrintB")->isEnabled());  // no print dialog to take its settings from
    Control<QLineEdit>(&kifu, "TitleE")->setText(QStringLiteral("ﾀﾞｲ１きょく"));
    Control<QLineEdit>(&kifu, "SenteE")->setText(QStringLiteral("やまだ"));
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("0,last"));
    Control<QSpinBox>(&kifu, "WidthSpin")->setValue(24);
    Control<QSpinBox>(&kifu, "LinesSpin")->setValue(10);
    ASSERT_TRUE(kifu.FinishRebuild());
    ASSERT_NE(kifu.document(), nullptr);
    vorn::BrailleOptions options;
    options.title = U"ダイ1キョク";
    options.sente = U"ヤマダ";
    options.diagrams = {0, 4};
    options.width = 24;
    options.lines = 10;
    const vorn::GameRecord game = Game();
    EXPECT_EQ(vorn::BrailleTxt(*kifu.document()), vorn::BrailleTxt(vorn::BuildBrailleDocument(game, options)));
    EXPECT_TRUE(Control<QPushButton>(&kifu, "SaveB")->isEnabled());

    Control<QLineEdit>(&kifu, "GoteE")->setText(QStringLiteral("羽生"));
    ASSERT_TRUE(kifu.FinishRebuild());
    EXPECT_EQ(kifu.document(), nullptr);
    EXPECT_TRUE(kifu.problem().contains(QStringLiteral("「羽」")));
    EXPECT_TRUE(Control<QPushButton>(&kifu, "SaveB")->isEnabled());  // in the Tab order, to point at the reason
    Control<QLineEdit>(&kifu, "GoteE")->clear();
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("9"));
    ASSERT_TRUE(kifu.FinishRebuild());
    EXPECT_EQ(kifu.document(), nullptr);
    EXPECT_TRUE(kifu.problem().contains(QStringLiteral("9手目")));
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("2"));
    ASSERT_TRUE(kifu.FinishRebuild());
    EXPECT_NE(kifu.document(), nullptr);
}

// A width that would split a move is refused in the dialog's label with the core's sentence,
// naming the move and the width it needs; the caption of a diagram after it needs more.
TEST(KifuForm, AWidthThatWouldSplitAMoveIsRefusedInTheLabel) {
    const vorn::GameRecord silver =
        *vorn::ReadGameRecord("position sfen 4k4/9/9/3S1S3/9/9/9/9/4K4 b - 1 moves 6d5c", "", vorn::RecordFormat::Usi);
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, silver, prompts, nullptr);
    Control<QSpinBox>(&kifu, "WidthSpin")->setValue(16);
    ASSERT_TRUE(kifu.FinishRebuild());
    EXPECT_EQ(kifu.document(), nullptr);
    EXPECT_EQ(kifu.problem(), QStringLiteral("「1手目 ▲５三銀左不成」は 1 行 16 マスに入りません（17 マス以上にしてください）"));
    EXPECT_EQ(Control<QLabel>(&kifu, "MessageLabel")->text(), kifu.problem());
    EXPECT_EQ(Control<QSpinBox>(&kifu, "WidthSpin")->accessibleDescription(), kifu.problem());  // read with the field at fault
    Control<QSpinBox>(&kifu, "WidthSpin")->setValue(17);
    ASSERT_TRUE(kifu.FinishRebuild());
    ASSERT_NE(kifu.document(), nullptr);
    EXPECT_TRUE(Control<QPushButton>(&kifu, "SaveB")->isEnabled());
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("1"));
    ASSERT_TRUE(kifu.FinishRebuild());
    EXPECT_EQ(kifu.document(), nullptr);
    EXPECT_EQ(kifu.problem(),
              QStringLiteral("「第2図は▲５三銀左不成まで」は 1 行 17 マスに入りません（22 マス以上にしてください）"));
    Control<QSpinBox>(&kifu, "WidthSpin")->setValue(22);
    ASSERT_TRUE(kifu.FinishRebuild());
    EXPECT_NE(kifu.document(), nullptr);
    // The default page: 18 lines, the first its page line.
    EXPECT_EQ(Control<QSpinBox>(&kifu, "LinesSpin")->value(), 18);
    EXPECT_EQ(kifu.document()->pages.front().size(), 18u);
}

TEST(KifuForm, SavesTheTextWithItsDiagramsOrThePagesAsPictures) {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("2"));
    const QString text = dir.filePath(QStringLiteral("対局"));  // no extension: .txt
    prompts.files = {text};
    kifu.Save();
    EXPECT_EQ(Read(text + QStringLiteral(".txt")).toStdString(), vorn::BrailleTxt(*kifu.document()));
    EXPECT_TRUE(Read(dir.filePath(QStringLiteral("対局-1.rvl"))).startsWith("RUVOA4,"));
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("対局.txt と 図 1 枚（対局-1.rvl）を保存しました。")});

    // An existing file: the question, and No asks again.
    prompts.Clear();
    prompts.files = {text + QStringLiteral(".txt"), dir.filePath(QStringLiteral("b.BRF"))};
    prompts.answers = {QMessageBox::No};
    kifu.Save();
    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("b.BRF"))).toStdString(), vorn::BrailleBrf(*kifu.document()));

    // Pictures: B5 pages, text pages and the diagram in order.
    Control<QComboBox>(&kifu, "LayoutCB")->setCurrentIndex(1);
    prompts.files = {dir.filePath(QStringLiteral("p.rvl"))};
    kifu.Save();
    const size_t pages = vorn::TactilePages(*kifu.document()).size();
    EXPECT_EQ(pages, 2u);
    for (size_t n = 1; n <= pages; ++n)
        EXPECT_TRUE(Read(dir.filePath(QStringLiteral("p-%1.rvl").arg(n, 3, 10, QLatin1Char('0')))).startsWith("RUVOB5,")) << n;
    // IJ pictures (.rvi, whatever paper is chosen for .rvl) hold 30 cells: 31 set here is
    // refused with what they hold.
    Control<QSpinBox>(&kifu, "WidthSpin")->setValue(31);
    prompts.Clear();
    prompts.files = {dir.filePath(QStringLiteral("p.rvi"))};
    kifu.Save();
    EXPECT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings.value(0).contains(QStringLiteral("30 マス、26 行")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("p-001.rvi"))));
}

// The dialog decides as vorn-cli kifu does, by the core's request: a width never changed here
// follows the picture (30 cells in IJ), one changed here is the user's and is refused where it
// does not fit. The paper chosen here is that of .rvl pages: .rvi pages are IJ all the same.
TEST(KifuForm, TheDialogAppliesTheCommandLinesRuleInItsOwnWords) {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    Control<QComboBox>(&kifu, "LayoutCB")->setCurrentIndex(1);  // Ｂ５
    EXPECT_EQ(Control<QComboBox>(&kifu, "LayoutCB")->count(), 2);  // Ａ４ and Ｂ５: no choice that .rvl pages cannot take

    // The width never changed: the IJ pages take 30 cells, as `kifu -o p.rvi` does.
    prompts.files = {dir.filePath(QStringLiteral("p.rvi"))};
    kifu.Save();
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(u'\n').toStdString();
    vorn::BrailleOptions options;
    options.width = 30;
    const vorn::GameRecord game = Game();
    const vorn::BrailleDocument at30 = vorn::BuildBrailleDocument(game, options);
    auto tenzu = std::make_unique<vorn::Tenzu>();
    vorn::RenderTactilePage(at30, game, vorn::TactilePages(at30).front(), *tenzu, vorn::Layout::IJ);
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("p-001.rvi"))).toStdString(), vorn::TenzuFileText(*tenzu, vorn::Layout::IJ));

    // Changed here, even to what the default is, the width is the user's: 32 does not fit.
    Control<QSpinBox>(&kifu, "WidthSpin")->setValue(31);
    Control<QSpinBox>(&kifu, "WidthSpin")->setValue(32);
    prompts.Clear();
    prompts.files = {dir.filePath(QStringLiteral("q.rvi"))};
    kifu.Save();
    EXPECT_EQ(prompts.warnings, QStringList{QStringLiteral("IJ の頁に入るのは 1 行 30 マス、26 行までです（1行のマス数 16〜30、1頁の行数 3〜26）")});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("q-001.rvi"))));
}

namespace {

// Runs `act` on the modal dialog of type T once it is up (shown by the exec() the caller starts
// next), waiting for it as long as it takes.
template <class T>
void OnModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

}  // namespace

TEST(KifuForm, PrintSettingsOpensThePrintDialogAboveItAndTheFocusComesBack) {
    ScriptedPrompts prompts;
    MainWindow form(&prompts);
    form.show();
    BrailleRecordDialog kifu(&form, Game(), prompts, form.printService());
    kifu.show();
    kifu.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&kifu));
    EXPECT_EQ(Control<QPushButton>(&kifu, "PrintSettingsB")->accessibleName(), QStringLiteral("印刷の設定(E)…"));
    Control<QLineEdit>(&kifu, "TitleE")->setText(QStringLiteral("たいきょく"));
    bool above = false;
    QString okShown;
    OnModal<PrintDialog>([&](PrintDialog* print) {
        above = print == form.printDialog();
        const PrintControls controls(print);
        const int esa = static_cast<int>(vorn::EmbosserModel::Esa721_8x10);
        controls.modelList->setCurrentIndex(esa);
        emit controls.modelList->activated(esa);
        // Its button keeps the settings and closes it: nothing of the main window is embossed.
        okShown = controls.printButton->text();
        controls.printButton->click();
    });
    Control<QPushButton>(&kifu, "PrintSettingsB")->click();
    EXPECT_TRUE(above);
    EXPECT_EQ(okShown, QStringLiteral("ＯＫ"));
    EXPECT_FALSE(form.printService()->RunActive());
    EXPECT_FALSE(form.printDialog()->isVisible());
    EXPECT_EQ(form.printDialog()->windowModality(), Qt::NonModal);  // as the main window shows it
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Control<QPushButton>(&kifu, "PrintSettingsB"); }));
    EXPECT_EQ(Control<QLineEdit>(&kifu, "TitleE")->text(), QStringLiteral("たいきょく"));
    // The embosser chosen there is the one 印刷 checks against: B5 paper holds 24 lines.
    Control<QSpinBox>(&kifu, "LinesSpin")->setValue(25);
    Control<QPushButton>(&kifu, "PrintB")->click();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("点字プリンタ ＥＳＡ７２１（８×１０インチ連続紙）の頁に入るのは")));
    EXPECT_TRUE(prompts.warnings[0].endsWith(QStringLiteral("1頁の行数を 24 以下にするか、印刷の設定… で別の点字プリンタを選んでください。")));
}

// 棋譜の点訳 opened again for the same record shows what was typed in it, sizes included; another
// record starts afresh.
TEST(KifuForm, ReopenedForTheSameRecordItShowsTheFieldsTypedBefore) {
    ScriptedPrompts prompts;
    MainWindow form(&prompts);
    form.show();
    form.ShowRecord(Game());
    auto* strip = form.moveStrip()->findChild<QPushButton*>(QStringLiteral("KifuB"));
    ASSERT_NE(strip, nullptr);
    OnModal<BrailleRecordDialog>([](BrailleRecordDialog* kifu) {
        Control<QLineEdit>(kifu, "TitleE")->setText(QStringLiteral("たいきょく"));
        Control<QLineEdit>(kifu, "SenteE")->setText(QStringLiteral("やまだ"));
        Control<QLineEdit>(kifu, "GoteE")->setText(QStringLiteral("すずき"));
        Control<QLineEdit>(kifu, "DiagramsE")->setText(QStringLiteral("0,last"));
        Control<QSpinBox>(kifu, "LinesSpin")->setValue(20);
        kifu->close();
    });
    strip->click();
    QStringList seen;
    int width = 0, lines = 0;
    auto look = [&](BrailleRecordDialog* kifu) {
        seen = {Control<QLineEdit>(kifu, "TitleE")->text(), Control<QLineEdit>(kifu, "SenteE")->text(),
                Control<QLineEdit>(kifu, "GoteE")->text(), Control<QLineEdit>(kifu, "DiagramsE")->text()};
        width = Control<QSpinBox>(kifu, "WidthSpin")->value();
        lines = Control<QSpinBox>(kifu, "LinesSpin")->value();
        kifu->close();
    };
    OnModal<BrailleRecordDialog>(look);
    strip->click();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("たいきょく"), QStringLiteral("やまだ"), QStringLiteral("すずき"), QStringLiteral("0,last")}));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(lines, 20);

    form.ShowRecord(LongGame(10));
    OnModal<BrailleRecordDialog>(look);
    strip->click();
    EXPECT_EQ(seen, (QStringList{QString(), QString(), QString(), QString()}));
    EXPECT_EQ(lines, 18);
}

TEST(KifuForm, MoreDiagramsThanTheLimitAreRefusedInTheCommandLinesWords) {
    ScriptedPrompts prompts;
    MainWindow form(&prompts);
    BrailleRecordDialog kifu(&form, LongGame(1200), prompts, form.printService());
    ASSERT_TRUE(Control<QPushButton>(&kifu, "PrintB")->isEnabled());
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("0-last,7"));
    ASSERT_TRUE(kifu.FinishRebuild());
    EXPECT_EQ(kifu.document(), nullptr);
    EXPECT_EQ(kifu.problem(), QString::fromStdString(vorn::TooManyDiagramsText(1201)));
    EXPECT_EQ(Control<QLabel>(&kifu, "MessageLabel")->text(), QStringLiteral("図は 1000 枚までです（指定された図: 1201 枚）"));
    EXPECT_EQ(Control<QLineEdit>(&kifu, "DiagramsE")->accessibleDescription(), kifu.problem());
    // 印刷 points at the field instead of printing.
    kifu.Print();
    EXPECT_EQ(kifu.focusWidget(), Control<QLineEdit>(&kifu, "DiagramsE"));
    // The limit itself is taken, each move counted once.
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("1-1000,500"));
    ASSERT_TRUE(kifu.FinishRebuild());
    ASSERT_NE(kifu.document(), nullptr);
    EXPECT_EQ(kifu.document()->diagrams.size(), vorn::kMaxBrailleDiagrams);
    EXPECT_TRUE(Control<QPushButton>(&kifu, "SaveB")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(&kifu, "PrintB")->isEnabled());
}

TEST(KifuForm, SavesOffTheWindowsThreadWithProgressAndACancelLeavesTheOldFiles) {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    kifu.show();
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("1,2,3,4"));
    ASSERT_TRUE(kifu.FinishRebuild());
    const QStringList names = {QStringLiteral("o.txt"), QStringLiteral("o-1.rvl"), QStringLiteral("o-2.rvl"),
                               QStringLiteral("o-3.rvl"), QStringLiteral("o-4.rvl")};
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const auto quiet = busy_work::QuietTime();
    busy_work::QuietTime() = std::chrono::milliseconds(0);
    vorn::SetFileSetHookForTesting(HeldSave::Hook);

    // While the save is held part-way, the window goes on: its progress is shown, and キャンセル
    // stops it.
    QString label, stopping;
    int value = -1, maximum = -1;
    bool modal = false, stays = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QProgressDialog* dialog = busy_work::CurrentDialog();
        if (!dialog || !HeldSave::Reached() || dialog->value() < 1) return;
        watch.stop();
        label = dialog->labelText();
        value = dialog->value();
        maximum = dialog->maximum();
        modal = dialog->windowModality() == Qt::WindowModal && dialog->parentWidget() == &kifu;
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        // The dialog stays, saying so, until the save has undone what it wrote.
        stays = dialog->isVisible() && !cancel->isEnabled();
        stopping = dialog->labelText();
        HeldSave::Release();
    });
    watch.start(5);
    prompts.files = {dir.filePath(QStringLiteral("o.txt"))};
    prompts.answers = {QMessageBox::Yes};
    kifu.Save();
    vorn::SetFileSetHookForTesting(nullptr);
    busy_work::QuietTime() = quiet;

    EXPECT_EQ(label, QStringLiteral("棋譜の点訳を保存しています（1 / 5 ファイル）"));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(maximum, 5);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(stays);
    EXPECT_EQ(stopping, QStringLiteral("取り消しています…"));
    EXPECT_EQ(busy_work::CurrentDialog(), nullptr);
    EXPECT_EQ(prompts.informations,
              QStringList{QStringLiteral("棋譜の点訳の保存を取り消しました。前のファイルはそのままです。")});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("o-1.rvl"), QStringLiteral("o-2.rvl"), QStringLiteral("o-3.rvl"),
                           QStringLiteral("o-4.rvl"), QStringLiteral("o.txt")}));  // no temporary, no lock
    for (const QString& name : names) EXPECT_EQ(Read(dir.filePath(name)), QByteArray("old")) << name.toStdString();

    // Another save of the same files under way: refused, saying so, and nothing changed.
    {
        vorn::SetLock other;
        ASSERT_EQ(other.Take(dir.filePath(QStringLiteral("o.txt")).toStdString()), vorn::SetLock::Outcome::Held);
        prompts.Clear();
        prompts.files = {dir.filePath(QStringLiteral("o.txt"))};
        prompts.answers = {QMessageBox::Yes};
        kifu.Save();
        EXPECT_EQ(prompts.warnings,
                  QStringList{QStringLiteral("棋譜の点訳を保存できませんでした。\n") +
                              QString::fromStdString(vorn::SetBusyText(dir.filePath(QStringLiteral("o.txt")).toStdString()))});
        for (const QString& name : names) EXPECT_EQ(Read(dir.filePath(name)), QByteArray("old")) << name.toStdString();
    }

    // Not cancelled: the whole new set.
    prompts.Clear();
    prompts.files = {dir.filePath(QStringLiteral("o.txt"))};
    prompts.answers = {QMessageBox::Yes};
    kifu.Save();
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("o.txt と 図 4 枚（o-1.rvl …）を保存しました。")});
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("o.txt"))).toStdString(), vorn::BrailleTxt(*kifu.document()));
    for (const QString& name : names.mid(1)) EXPECT_TRUE(Read(dir.filePath(name)).startsWith("RUVOA4,")) << name.toStdString();
}

TEST(KifuForm, ThePreviewPaintsAPartAsItPaintsTheWhole) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    Control<QSpinBox>(&kifu, "LinesSpin")->setValue(4);  // several pages
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("1,2"));
    ASSERT_TRUE(kifu.FinishRebuild());
    ASSERT_GE(kifu.document()->pages.size(), 3u);
    BraillePreview* preview = Control<BraillePreview>(&kifu, "Preview");
    const QImage whole = preview->grab().toImage();
    const int pageStep = 4 * BraillePreview::kLine + BraillePreview::kPageGap;
    // Areas whose edges cut through dots, readings, page frames and the gaps between pages.
    const int w = preview->width();
    for (const QRect& area : {QRect(0, 0, w, 40), QRect(0, 17, w, 9), QRect(0, 45, w, 20), QRect(30, pageStep - 3, 90, 12),
                              QRect(0, pageStep + 2, w, 2 * pageStep), QRect(0, 2 * pageStep + 8, w, 1),
                              QRect(0, preview->height() - 30, w, 30)}) {
        EXPECT_TRUE(preview->grab(area).toImage() == whole.copy(area))
            << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    }
}

TEST(KifuForm, EachReadingStandsUnderTheCellThatCarriesIt) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    ASSERT_TRUE(kifu.FinishRebuild());
    const std::vector<vorn::BrailleLine>& page = kifu.document()->pages.at(0);
    using Pieces = std::vector<std::pair<int, QString>>;
    auto line = [](std::u32string text) { return vorn::BrailleLine{vorn::CellsOfText(text), text}; };
    // The cells of a number sign, a joining cell, a 濁音符 or a 拗音符 stand blank.
    const struct {
        vorn::BrailleLine line;
        Pieces pieces;
    } cases[] = {
        // clang-format off
        {page[0], {{31, "1"}}},  // the page number, its last digit in the last cell
        {page[1], {{6, "キ"}, {7, "フ"}}},  // the title after its six blank cells
        {page[3],
         {{1, "1"},  {4, "7"},  {5, "6"},  {6, "フ"},  {9, "3"},  {10, "4"}, {11, "フ"}, {14, "2"}, {15, "2"},
          {16, "カ"}, {17, "ク"}, {18, "ナ"}, {19, "リ"}, {22, "ド"}, {23, "ー"}, {25, "ギ"}, {26, "ン"}}},
        {line(U"28リュー 55ウマ ギョク"),
         {{1, "2"}, {2, "8"}, {4, "リュ"}, {5, "ー"}, {8, "5"}, {9, "5"}, {11, "ウ"}, {12, "マ"}, {15, "ギョ"}, {16, "ク"}}},
        // clang-format on
    };
    for (const auto& c : cases) {
        Pieces got;
        for (const BraillePreview::CellReading& r : BraillePreview::ReadingCells(c.line)) got.emplace_back(r.cell, r.text);
        EXPECT_EQ(got, c.pieces) << QString::fromStdU32String(c.line.text).toStdString();
        // Each reading's middle lies between the two columns of its cell's dots.
        for (const auto& [cell, text] : got) {
            const double x = BraillePreview::CellCentre(cell);
            const int left = BraillePreview::kMargin + cell * BraillePreview::kStep;
            EXPECT_GT(x, left + 2);
            EXPECT_LT(x, left + 2 + BraillePreview::kDot);
        }
    }
    // Drawn there: the page number's reading is at the right of its page line, not at its left.
    const QImage image = Control<BraillePreview>(&kifu, "Preview")->grab().toImage();
    const int top = Control<BraillePreview>(&kifu, "Preview")->LineTop(0, 0) + 3 * BraillePreview::kDot;
    int leftmost = image.width();
    for (int y = top; y < Control<BraillePreview>(&kifu, "Preview")->LineTop(0, 1); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).blue() > QColor(image.pixel(x, y)).red() + 40) leftmost = std::min(leftmost, x);
    EXPECT_GE(leftmost, BraillePreview::kMargin + 31 * BraillePreview::kStep - 2);
}

TEST(KifuForm, EachDiagramIsAPictureBesideItsCaptionMadeWhenItIsSeen) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("2,3"));
    ASSERT_TRUE(kifu.FinishRebuild());
    const vorn::BrailleDocument& doc = *kifu.document();
    BraillePreview* preview = Control<BraillePreview>(&kifu, "Preview");
    ASSERT_EQ(doc.diagrams.size(), 2u);
    EXPECT_EQ(preview->picturesHeld(), 0u);  // none made before it is painted
    const QImage image = preview->grab().toImage();
    EXPECT_EQ(preview->picturesHeld(), 2u);
    const int pageRight = BraillePreview::kMargin + doc.width * BraillePreview::kStep + BraillePreview::kMargin / 2;
    int below = 0;
    for (size_t i = 0; i < doc.diagrams.size(); ++i) {
        const int line = preview->CaptionLine(i);
        ASSERT_GT(line, 0);
        const std::u32string caption = i == 0 ? U"ズ1 34フマデ" : U"ズ2 22カクナリマデ";
        EXPECT_EQ(doc.pages[doc.diagrams[i].page][static_cast<size_t>(line)].text, caption);
        // Beside the page, its top at the caption's line or below the picture before it, and
        // inside the page.
        const QRect place = preview->PictureRect(i);
        EXPECT_GT(place.left(), pageRight);
        EXPECT_EQ(place.top(), std::max(preview->LineTop(doc.diagrams[i].page, static_cast<size_t>(line)), below));
        EXPECT_LE(place.bottom(), preview->LineTop(doc.diagrams[i].page, 0) + doc.lines * BraillePreview::kLine);
        below = place.bottom() + 1 + BraillePreview::kPictureSpace;
        // A dot picture: many dark dots on white.
        int dark = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) dark += qGray(image.pixel(x, y)) < 100;
        EXPECT_GT(dark, 200) << i;
    }
    // A page too short for its pictures at their size gets smaller ones, one under another.
    Control<QSpinBox>(&kifu, "LinesSpin")->setValue(3);
    ASSERT_TRUE(kifu.FinishRebuild());
    const QRect first = preview->PictureRect(0), second = preview->PictureRect(1);
    if (kifu.document()->diagrams[0].page == kifu.document()->diagrams[1].page) {
        EXPECT_LT(first.bottom(), second.top());
    }
    EXPECT_LE(first.height(), 3 * BraillePreview::kLine);
}

TEST(KifuForm, AThousandDiagramsArePicturedOnlyNearTheView) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, LongGame(1200), prompts, nullptr);
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("1-1000"));
    ASSERT_TRUE(kifu.FinishRebuild());
    ASSERT_EQ(kifu.document()->diagrams.size(), 1000u);
    kifu.resize(1000, 640);
    kifu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&kifu));
    QScrollBar* bar = Control<QScrollArea>(&kifu, "PreviewArea")->verticalScrollBar();
    Control<QScrollArea>(&kifu, "PreviewArea")
        ->horizontalScrollBar()
        ->setValue(Control<QScrollArea>(&kifu, "PreviewArea")->horizontalScrollBar()->maximum());
    QElapsedTimer time;
    time.start();
    for (int step = 1; step <= 10; ++step) {
        bar->setValue(bar->maximum() * step / 11);
        Control<BraillePreview>(&kifu, "Preview")->repaint();
        // The pictures of the pages in view and a few near them, not of the thousand.
        EXPECT_GT(Control<BraillePreview>(&kifu, "Preview")->picturesHeld(), 0u);
        EXPECT_LT(Control<BraillePreview>(&kifu, "Preview")->picturesHeld(), 40u);
    }
    EXPECT_LT(time.elapsed(), 4000);
}

TEST(KifuForm, TypingIsTakenAfterAPauseAndSaveWritesWhatTheControlsSay) {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    ASSERT_TRUE(kifu.FinishRebuild());
    const vorn::BrailleDocument* before = kifu.document();
    const vorn::GameRecord game = Game();
    vorn::BrailleOptions options;

    // Keys typed: nothing is made while they come; after the pause the document follows them.
    QTest::keyClicks(Control<QLineEdit>(&kifu, "TitleE"), QStringLiteral("12"));
    EXPECT_TRUE(kifu.rebuildPending());
    EXPECT_EQ(kifu.document(), before);
    EXPECT_TRUE(kifu.problem().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !kifu.rebuildPending(); }, 10000));
    options.title = U"12";
    ASSERT_TRUE(kifu.FinishRebuild());
    ASSERT_NE(kifu.document(), nullptr);
    EXPECT_EQ(vorn::BrailleTxt(*kifu.document()), vorn::BrailleTxt(vorn::BuildBrailleDocument(game, options)));

    // 保存 right after a change, before the pause: the document of the controls as they are.
    Control<QLineEdit>(&kifu, "TitleE")->setText(QStringLiteral("だい2きょく"));
    Control<QSpinBox>(&kifu, "WidthSpin")->setValue(28);
    ASSERT_TRUE(kifu.rebuildPending());
    prompts.files = {dir.filePath(QStringLiteral("a.txt"))};
    kifu.Save();
    options.title = U"ダイ2キョク";
    options.width = 28;
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("a.txt"))).toStdString(),
              vorn::BrailleTxt(vorn::BuildBrailleDocument(game, options)));
    EXPECT_FALSE(kifu.rebuildPending());

    // A change to what cannot be written: nothing is saved, the message says why.
    prompts.Clear();
    Control<QLineEdit>(&kifu, "GoteE")->setText(QStringLiteral("羽生"));
    prompts.files = {dir.filePath(QStringLiteral("b.txt"))};
    kifu.Save();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b.txt"))));
    EXPECT_TRUE(prompts.fileTitles.isEmpty());
    EXPECT_TRUE(kifu.problem().contains(QStringLiteral("「羽」")));
    EXPECT_EQ(kifu.focusWidget(), Control<QLineEdit>(&kifu, "GoteE"));  // 保存 pointed at the field at fault
}

namespace {

// A long record: `moves` moves, the kings stepping forward and back.
vorn::GameRecord KingsWalking(int moves) {
    std::string usi = "position startpos moves";
    for (int i = 0; i < moves / 4; ++i) usi += " 5i5h 5a5b 5h5i 5b5a";
    return *vorn::ReadGameRecord(usi, "", vorn::RecordFormat::Usi);
}

}  // namespace

// The window answers at once with tens of thousands of pages: a wheel step paints the pages in
// view, not all of them (seconds before; 17 s with a million moves), and a key typed is taken
// without making the document on the window's thread. The bounds leave room for a loaded machine.
TEST(KifuForm, ALongRecordScrollsAndTakesKeysAtOnce) {
    // What is under way is said at once (the first look at it), not after the usual moment.
    const std::chrono::milliseconds quiet = std::exchange(busy_work::QuietTime(), std::chrono::milliseconds(0));
    const struct Restore {
        std::chrono::milliseconds quiet;
        ~Restore() { busy_work::QuietTime() = quiet; }
    } restore{quiet};
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, KingsWalking(150000), prompts, nullptr);
    Control<QSpinBox>(&kifu, "WidthSpin")->setValue(16);
    Control<QSpinBox>(&kifu, "LinesSpin")->setValue(5);
    ASSERT_TRUE(kifu.FinishRebuild());
    ASSERT_GE(kifu.document()->pages.size(), 15000u);
    kifu.resize(1000, 640);
    kifu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&kifu));
    QScrollBar* bar = Control<QScrollArea>(&kifu, "PreviewArea")->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    Control<BraillePreview>(&kifu, "Preview")->repaint();

    QElapsedTimer time;
    time.start();
    const int from = bar->value();
    QWheelEvent wheel(QPointF(50, 50), Control<QScrollArea>(&kifu, "PreviewArea")->viewport()->mapToGlobal(QPointF(50, 50)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Control<QScrollArea>(&kifu, "PreviewArea")->viewport(), &wheel);
    Control<BraillePreview>(&kifu, "Preview")->repaint();
    EXPECT_LT(time.elapsed(), 1000);
    EXPECT_GT(bar->value(), from);

    // The preview's line cursor goes to the last line and back at once, the line in view.
    Control<BraillePreview>(&kifu, "Preview")->setFocus();
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home}) {
        time.restart();
        QTest::keyClick(Control<BraillePreview>(&kifu, "Preview"), key);
        Control<BraillePreview>(&kifu, "Preview")->repaint();
        EXPECT_LT(time.elapsed(), 1000);
        if (key == Qt::Key_End) {
            EXPECT_GT(bar->value(), bar->maximum() - BraillePreview::kLine);
        }
    }
    EXPECT_EQ(Control<BraillePreview>(&kifu, "Preview")->CursorReading(), QStringLiteral("1 頁"));
    EXPECT_EQ(bar->value(), 0);
    // Two accessible children in all, taking turns as the cursor's line: none per line.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Control<BraillePreview>(&kifu, "Preview"))->childCount(), 2);

    const vorn::BrailleDocument* before = kifu.document();
    time.restart();
    QTest::keyClick(Control<QLineEdit>(&kifu, "TitleE"), Qt::Key_1);
    EXPECT_LT(time.elapsed(), 1000);
    EXPECT_TRUE(kifu.rebuildPending());
    EXPECT_EQ(kifu.document(), before);

    // While the document for "1" is under way the message says so; a key typed then supersedes
    // it: the document for "1" is never shown, the one for "12" is.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Control<QLabel>(&kifu, "MessageLabel")->text() == QStringLiteral("点訳を作っています…"); }, 60000));
    QTest::keyClick(Control<QLineEdit>(&kifu, "TitleE"), Qt::Key_2);
    // The head of the first page (where the title is) as a short record with the same start has it.
    const auto head = [](const vorn::BrailleDocument& doc) {
        std::vector<std::u32string> lines;
        for (size_t l = 0; l < 2; ++l) lines.push_back(doc.pages.at(0).at(l).text);
        return lines;
    };
    vorn::BrailleOptions options;
    options.title = U"12";
    options.width = 16;
    options.lines = 5;
    const std::vector<std::u32string> titled = head(vorn::BuildBrailleDocument(Game(), options));
    bool otherShown = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const vorn::BrailleDocument* doc = kifu.document();
            otherShown |= doc != before && head(*doc) != titled;
            return !kifu.rebuildPending();
        },
        60000));
    EXPECT_FALSE(otherShown);
    EXPECT_EQ(head(*kifu.document()), titled);
    EXPECT_EQ(Control<QLabel>(&kifu, "MessageLabel")->text(),
              QStringLiteral("%1 頁、図 0 枚").arg(kifu.document()->pages.size()));
}

// The filter chosen in the file dialog decides the format of a name typed without one; a known
// extension typed with the name keeps its own kind. The confirmation names what was written.
TEST(KifuForm, TheChosenTypeDecidesTheFormatAndTheConfirmationNamesTheFiles) {
    enum Kind { Txt, Brf, Pef, PicturesA4, PicturesIJ };
    struct Case {
        int filter;  // as the dialog tells it: 0 点字テキスト … 4 点図の頁 ＩＪ; -1 not told
        const char* typed;
        const char* diagrams;
        QStringList written;  // the folder afterwards, by name
        Kind kind;
        const char* saved;
    };
    const Case cases[] = {
        {0, "kiou", "", {"kiou.txt"}, Txt, "kiou.txt を保存しました。"},
        {1,
         "kiou",
         "0,2,4",
         {"kiou-1.rvl", "kiou-2.rvl", "kiou-3.rvl", "kiou.brf"},
         Brf,
         "kiou.brf と 図 3 枚（kiou-1.rvl …）を保存しました。"},
        {2, "kiou", "2", {"kiou-1.rvl", "kiou.pef"}, Pef, "kiou.pef と 図 1 枚（kiou-1.rvl）を保存しました。"},
        {1, "kiou.pef", "", {"kiou.pef"}, Pef, "kiou.pef を保存しました。"},  // PEF chosen by name
        {2, "Kiou.BRF", "", {"Kiou.BRF"}, Brf, "Kiou.BRF を保存しました。"},
        {0, "kiou.brf", "", {"kiou.brf"}, Brf, "kiou.brf を保存しました。"},
        {1, "kiou.v2", "", {"kiou.v2.brf"}, Brf, "kiou.v2.brf を保存しました。"},  // not a known kind: the chosen one added
        {3, "kiou", "2", {"kiou-001.rvl", "kiou-002.rvl"}, PicturesA4, "点図の頁 2 枚（kiou-001.rvl …）を保存しました。"},
        {4, "kiou", "", {"kiou-001.rvi"}, PicturesIJ, "点図の頁 1 枚（kiou-001.rvi）を保存しました。"},
        {1, "kiou.rvl", "", {"kiou-001.rvl"}, PicturesA4, "点図の頁 1 枚（kiou-001.rvl）を保存しました。"},
        {-1, "kiou", "", {"kiou.txt"}, Txt, "kiou.txt を保存しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filter << " " << c.typed);
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
        Control<QSpinBox>(&kifu, "WidthSpin")->setValue(30);  // what an IJ page holds
        Control<QLineEdit>(&kifu, "DiagramsE")->setText(QString::fromUtf8(c.diagrams));
        ASSERT_TRUE(kifu.FinishRebuild());
        ASSERT_NE(kifu.document(), nullptr);
        prompts.files = {dir.filePath(QString::fromUtf8(c.typed))};
        prompts.filters = {c.filter};
        kifu.Save();
        EXPECT_TRUE(prompts.questions.isEmpty());
        EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(u' ').toStdString();
        EXPECT_EQ(prompts.informations, QStringList{QString::fromUtf8(c.saved)});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), c.written);
        // The text sorts after its pictures ("-" before "."); the pages from the first.
        const QString main = dir.filePath(c.kind >= PicturesA4 ? c.written.front() : c.written.back());
        const QByteArray bytes = Read(main);
        switch (c.kind) {
            case Txt:  // UTF-8 braille, lines ended by LF
                EXPECT_EQ(bytes.toStdString(), vorn::BrailleTxt(*kifu.document()));
                EXPECT_TRUE(bytes.startsWith("\xE2") && !bytes.contains('\r'));
                break;
            case Brf:  // braille ASCII, lines ended by CR LF
                EXPECT_EQ(bytes.toStdString(), vorn::BrailleBrf(*kifu.document()));
                EXPECT_TRUE(bytes.contains("\r\n") && std::all_of(bytes.begin(), bytes.end(), [](char ch) { return ch > 0; }));
                break;
            case Pef:  // XML
                EXPECT_EQ(bytes.toStdString(), vorn::BraillePef(*kifu.document()));
                EXPECT_TRUE(bytes.startsWith("<?xml"));
                break;
            case PicturesA4: EXPECT_TRUE(bytes.startsWith("RUVOA4,")); break;
            case PicturesIJ: EXPECT_TRUE(bytes.startsWith("RUVOIJA4,")); break;
        }
        for (const QString& name : c.written) {
            if (!name.endsWith(QStringLiteral(".rvl")) || c.kind == PicturesA4) continue;
            EXPECT_TRUE(Read(dir.filePath(name)).startsWith("RUVOA4,")) << name.toStdString();  // a diagram
        }
    }
}

// Every file of the set is looked for before anything is written, a diagram's picture as much as
// the main file: one question names the first few and how many. No goes back to the file dialog
// with every file as it was; Yes replaces them all.
TEST(KifuForm, OneQuestionNamesEveryFileOfTheSetThatExists) {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    auto old = [&](const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old " + name.toUtf8());
    };
    auto folder = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
    const QString game = dir.filePath(QStringLiteral("game.txt"));

    // Only a diagram's picture is there: it is asked about, and キャンセル writes nothing.
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("0"));
    old(QStringLiteral("game-1.rvl"));
    prompts.files = {game};
    prompts.answers = {QMessageBox::Cancel};
    kifu.Save();
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("同名のファイルが存在します（game-1.rvl）。上書きしますか？")});
    EXPECT_EQ(prompts.fileTitles.size(), 1);
    EXPECT_TRUE(prompts.informations.isEmpty());
    EXPECT_EQ(folder(), QStringList{QStringLiteral("game-1.rvl")});
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("game-1.rvl"))), QByteArray("old game-1.rvl"));

    // The whole set there: the first three named and the count. No asks for another name and
    // leaves each file byte for byte.
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("0-4"));
    const QStringList set = {QStringLiteral("game-1.rvl"), QStringLiteral("game-2.rvl"), QStringLiteral("game-3.rvl"),
                             QStringLiteral("game-4.rvl"), QStringLiteral("game-5.rvl"), QStringLiteral("game.txt")};
    for (const QString& name : set) old(name);
    prompts.Clear();
    prompts.files = {game, QString()};
    prompts.answers = {QMessageBox::No};
    kifu.Save();
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("同名のファイルが存在します（6 ファイル：game.txt、game-1.rvl、"
                                                            "game-2.rvl …）。すべて上書きしますか？")});
    EXPECT_EQ(prompts.fileTitles.size(), 2);  // the file dialog again
    EXPECT_TRUE(prompts.informations.isEmpty());
    EXPECT_EQ(folder(), set);
    for (const QString& name : set) EXPECT_EQ(Read(dir.filePath(name)), "old " + name.toUtf8()) << name.toStdString();

    // Yes replaces them all.
    prompts.Clear();
    prompts.files = {game};
    prompts.answers = {QMessageBox::Yes};
    kifu.Save();
    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("game.txt と 図 5 枚（game-1.rvl …）を保存しました。")});
    EXPECT_EQ(folder(), set);
    EXPECT_EQ(Read(game).toStdString(), vorn::BrailleTxt(*kifu.document()));
    for (const QString& name : set.mid(0, 5)) EXPECT_TRUE(Read(dir.filePath(name)).startsWith("RUVOA4,")) << name.toStdString();

    // A save of fewer diagrams under the same name: the pictures it does not replace stay as
    // they are, and the confirmation says they are not part of this save.
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("0,2"));
    old(QStringLiteral("game-5.rvl"));
    prompts.Clear();
    prompts.files = {game};
    prompts.answers = {QMessageBox::Yes};
    kifu.Save();
    EXPECT_EQ(prompts.informations,
              QStringList{QStringLiteral("game.txt と 図 2 枚（game-1.rvl …）を保存しました。\n"
                                         "前に保存した点図 3 ファイル（game-3.rvl、game-4.rvl、game-5.rvl）は、今回の保存には含まれません"
                                         "（そのまま残しています）。")});
    EXPECT_EQ(folder(), set);
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("game-5.rvl"))), QByteArray("old game-5.rvl"));
}

// The real file dialog tells which filter was chosen: 点字ＢＲＦ and "kiou" write kiou.brf.
TEST(KifuForm, TheFileDialogsChosenFilterReachesTheSave) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows shows its own file dialog, which tells the filter itself";
#endif
    QTemporaryDir dir;
    QtPrompts prompts(nullptr);
    prompts.startFolder = dir.path();
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    kifu.show();
    QString said;
    bool chose = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal); files && !chose) {
            chose = true;
            files->selectNameFilter(files->nameFilters().value(1));
            files->selectFile(QStringLiteral("kiou"));
            QMetaObject::invokeMethod(files, "accept");  // as 保存 does
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            said = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    answer.start(5);
    kifu.Save();
    answer.stop();
    EXPECT_TRUE(chose);
    EXPECT_EQ(said, QStringLiteral("kiou.brf を保存しました。"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kiou.brf")});
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("kiou.brf"))).toStdString(), vorn::BrailleBrf(*kifu.document()));
}

TEST(KifuForm, EnterPressesTheFocusedButtonAndTheNamesKeepTheirAltLetters) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    kifu.show();
    QApplication::setActiveWindow(&kifu);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&kifu));
    // In a field Enter presses nothing (a press shows its button down at once).
    Control<QLineEdit>(&kifu, "TitleE")->setFocus();
    QTest::keyClick(Control<QLineEdit>(&kifu, "TitleE"), Qt::Key_Return);
    for (QPushButton* b :
         {Control<QPushButton>(&kifu, "SaveB"), Control<QPushButton>(&kifu, "PrintB"), Control<QPushButton>(&kifu, "CloseB")})
        EXPECT_FALSE(b->isDown());
    EXPECT_TRUE(kifu.isVisible());
    // 保存 focused: Enter asks where to save; 閉じる focused: Enter closes.
    Control<QPushButton>(&kifu, "SaveB")->setFocus();
    QTest::keyClick(Control<QPushButton>(&kifu, "SaveB"), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.fileTitles.isEmpty(); }));
    EXPECT_EQ(prompts.fileTitles, QStringList{QStringLiteral("棋譜の点訳を保存")});
    Control<QPushButton>(&kifu, "CloseB")->setFocus();
    QTest::keyClick(Control<QPushButton>(&kifu, "CloseB"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !kifu.isVisible(); }));
    EXPECT_EQ(kifu.result(), QDialog::Rejected);

    // What a screen reader says of each button: its name with the Alt letter, as Qt says a
    // caption without a name of its own ("開く(&O)" is read "開く(O)").
    QPushButton open(QStringLiteral("開く(&O)"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&open)->text(QAccessible::Name), QStringLiteral("開く(O)"));
    const std::pair<QPushButton*, const char*> spoken[] = {{Control<QPushButton>(&kifu, "SaveB"), "保存(A)"},
                                                           {Control<QPushButton>(&kifu, "PrintB"), "印刷(R)"},
                                                           {Control<QPushButton>(&kifu, "CloseB"), "閉じる"}};
    for (const auto& [button, name] : spoken)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), QString::fromUtf8(name));
    // A name that says its letter already keeps it once; "&&" is no Alt letter.
    EXPECT_EQ(NameWithAltLetter(QStringLiteral("BANファイル(1)"), QStringLiteral("BANファイル(&1)")),
              QStringLiteral("BANファイル(1)"));
    EXPECT_EQ(NameWithAltLetter(QStringLiteral("白と黒"), QStringLiteral("白&&黒")), QStringLiteral("白と黒"));
}

namespace {

void ShowActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

}  // namespace

// A reason that keeps the document from being written is said as an alert when it appears and
// read with the field at fault; 保存 and 印刷 stay in the Tab order, and pressed (by Alt and
// their letters, which never type into a field) they say it again and take the focus there.
TEST(KifuForm, AReasonIsAlertedReadWithItsFieldAndPointedAtByTheButtons) {
    ScriptedPrompts prompts;
    MainWindow form(&prompts);
    BrailleRecordDialog kifu(&form, Game(), prompts, form.printService());
    ShowActive(kifu);
    ASSERT_TRUE(kifu.FinishRebuild());
    auto* announcer = kifu.findChild<Announcer*>();
    ASSERT_NE(announcer, nullptr);
    const struct {
        QLineEdit* field;
        QString text, more, reason;  // `more`: typed after, the same reason standing
    } cases[] = {
        {Control<QLineEdit>(&kifu, "TitleE"), QStringLiteral("棋王戦"), QStringLiteral("a"), QStringLiteral("題名：")},
        {Control<QLineEdit>(&kifu, "DiagramsE"), QStringLiteral("0,30,100"), QStringLiteral(" "),
         QStringLiteral("手目の局面はありません")},
        {Control<QLineEdit>(&kifu, "DiagramsE"), QStringLiteral("0,x"), QStringLiteral("y"),
         QStringLiteral("図を入れる手：N、last、または 10,20,30 や 0-60/10、40-last の形で指定してください")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        HeardEvents heard;
        c.field->setFocus();
        c.field->setText(c.text);
        ASSERT_TRUE(kifu.FinishRebuild());
        ASSERT_EQ(kifu.document(), nullptr);
        const QString reason = kifu.problem();
        EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
        EXPECT_EQ(HeardEvents::Names(QAccessible::Alert, announcer), QStringList{reason});
        EXPECT_EQ(announcer->lastText(), reason);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(c.field)->text(QAccessible::Description), reason);
        // More typed with the same reason: not said again.
        QTest::keyClicks(c.field, c.more);
        ASSERT_TRUE(kifu.FinishRebuild());
        EXPECT_EQ(kifu.problem(), reason);
        EXPECT_EQ(HeardEvents::Names(QAccessible::Alert, announcer).size(), 1);

        const QString typed = c.field->text();
        int alerts = 1;
        auto alerted = [&] {
            ++alerts;
            return QTest::qWaitFor([&] { return HeardEvents::Names(QAccessible::Alert, announcer).size() >= alerts; }, 5000);
        };
        for (QPushButton* button : {Control<QPushButton>(&kifu, "SaveB"), Control<QPushButton>(&kifu, "PrintB")}) {
            EXPECT_TRUE(button->isEnabled());
            EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
            const Qt::Key letter = button == Control<QPushButton>(&kifu, "SaveB") ? Qt::Key_A : Qt::Key_R;
            // By its letter from the field: nothing typed, the reason said again.
            QTest::keyClick(c.field, letter, Qt::AltModifier);
            ASSERT_TRUE(alerted());
            EXPECT_EQ(c.field->text(), typed);
            // From elsewhere, by its letter and by itself: the focus goes to the field.
            for (bool byLetter : {true, false}) {
                QWidget* from = byLetter ? static_cast<QWidget*>(Control<QPushButton>(&kifu, "CloseB")) : button;
                from->setFocus();
                QTest::keyClick(from, byLetter ? letter : Qt::Key_Space, byLetter ? Qt::AltModifier : Qt::NoModifier);
                ASSERT_TRUE(alerted());
                EXPECT_EQ(QApplication::focusWidget(), c.field);
            }
        }
        EXPECT_EQ(HeardEvents::Names(QAccessible::Alert, announcer), QStringList(7, reason));
        EXPECT_TRUE(prompts.fileTitles.isEmpty());
        // An Alt key that is no button's types nothing either.
        QTest::keyClick(c.field, Qt::Key_X, Qt::AltModifier);
        EXPECT_EQ(c.field->text(), typed);

        c.field->clear();
        ASSERT_TRUE(kifu.FinishRebuild());
        ASSERT_NE(kifu.document(), nullptr);
        EXPECT_NE(c.field->accessibleDescription(), reason);  // no longer read with it
    }
}

// The preview is one Tab stop whose line under the cursor is read: once on focus, then line by
// line (↑↓), page by page (PageUp/PageDown), to the first and the last (Home/End), each as its
// kana reading with its page and line.
TEST(KifuForm, ThePreviewIsReadALineAtATime) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    Control<QSpinBox>(&kifu, "LinesSpin")->setValue(4);
    Control<QSpinBox>(&kifu, "WidthSpin")->setValue(16);
    ShowActive(kifu);
    ASSERT_TRUE(kifu.FinishRebuild());
    const vorn::BrailleDocument& doc = *kifu.document();
    ASSERT_GE(doc.pages.size(), 3u);
    BraillePreview* preview = Control<BraillePreview>(&kifu, "Preview");
    HeardEvents heard;
    Control<QComboBox>(&kifu, "LayoutCB")->setFocus();
    QTest::keyClick(Control<QComboBox>(&kifu, "LayoutCB"), Qt::Key_Tab);
    // 印刷の用紙 is a stop, read with the embosser it names.
    ASSERT_EQ(QApplication::focusWidget(), Control<QLabel>(&kifu, "PaperLabel"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name),
              QStringLiteral("印刷の用紙（印刷の設定で選びます） なし"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), preview);  // the scroll area around it is no stop
    // On focus its line is read once, with its name (Orca reads a list's description then, not
    // its focused child).
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(preview);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("点訳のプレビュー"));
    EXPECT_EQ(list->text(QAccessible::Description), QStringLiteral("1 頁"));
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), QStringLiteral("1 頁"));
    EXPECT_TRUE(HeardEvents::events().empty());

    const QString last = QStringLiteral("%1 頁 3 行").arg(doc.pages.size());
    const struct {
        Qt::Key key;
        size_t line;
        QString said;  // the start of what is said
    } steps[] = {
        {Qt::Key_Down, 1, QStringLiteral("1 頁 1 行 キフ")},
        {Qt::Key_Down, 2, QStringLiteral("1 頁 2 行 ヒラテ")},
        {Qt::Key_Down, 3, QStringLiteral("1 頁 3 行 1 76フ 34フ")},
        {Qt::Key_Up, 2, QStringLiteral("1 頁 2 行 ヒラテ")},
        {Qt::Key_PageDown, 6, QStringLiteral("2 頁 2 行 ")},
        {Qt::Key_Down, 7, QStringLiteral("2 頁 3 行 ")},
        {Qt::Key_Down, 8, QStringLiteral("3 頁")},
        {Qt::Key_PageUp, 4, QStringLiteral("2 頁")},
        {Qt::Key_End, doc.pages.size() * 4 - 1, last},
        {Qt::Key_Down, doc.pages.size() * 4 - 1, last},  // the last, said again as the last
        {Qt::Key_PageDown, doc.pages.size() * 4 - 1, last},
        {Qt::Key_Home, 0, QStringLiteral("1 頁")},
        {Qt::Key_Up, 0, QStringLiteral("1 頁（先頭の行）")},  // the first, said again as the first
        {Qt::Key_PageUp, 0, QStringLiteral("1 頁（先頭の行）")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.said.toStdString());
        HeardEvents::events().clear();
        QTest::keyClick(preview, step.key);
        EXPECT_EQ(preview->cursorLine(), step.line);
        const QStringList said = HeardEvents::Names(QAccessible::Focus, preview);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.front().startsWith(step.said)) << said.front().toStdString();
        EXPECT_EQ(list->focusChild()->text(QAccessible::Name), said.front());
        // The line read is the line's own reading; at the last, past which a key goes no further, with that said.
        const vorn::BrailleLine& line = doc.pages[step.line / 4][step.line % 4];
        const bool end = step.key != Qt::Key_End && step.line == doc.pages.size() * 4 - 1;
        if (step.line % 4) {
            EXPECT_TRUE(said.front().endsWith(QString::fromStdU32String(line.text).trimmed() +
                                              (end ? QStringLiteral("（最後の行）") : QString())))
                << said.front().toStdString();
        }
    }
    // The cursor's line is in view.
    QTest::keyClick(preview, Qt::Key_End);
    const QRect shown = Control<QScrollArea>(&kifu, "PreviewArea")->viewport()->rect().translated(-preview->pos());
    EXPECT_TRUE(shown.contains(QPoint(BraillePreview::kMargin, preview->height() - BraillePreview::kLine)));
}

// The pages and diagrams are said when the focus leaves a field that changed them (once its
// document is made), and not when it changed nothing.
TEST(KifuForm, TheCountIsSaidWhenTheFocusLeavesAFieldThatChangedIt) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    ShowActive(kifu);
    ASSERT_TRUE(kifu.FinishRebuild());
    auto* announcer = kifu.findChild<Announcer*>();
    ASSERT_NE(announcer, nullptr);
    // What the announcer says from now (with no screen reader on, its text is all it does).
    auto heardFromNow = [&] { announcer->Say(QString()); };

    // Left before the pause in typing is over: said when its document is shown.
    Control<QLineEdit>(&kifu, "DiagramsE")->setFocus();
    heardFromNow();
    QTest::keyClicks(Control<QLineEdit>(&kifu, "DiagramsE"), QStringLiteral("0,2"));
    QTest::keyClick(Control<QLineEdit>(&kifu, "DiagramsE"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Control<QSpinBox>(&kifu, "WidthSpin"));
    EXPECT_EQ(announcer->lastText(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !kifu.rebuildPending(); }, 10000));
    EXPECT_EQ(announcer->lastText(), QStringLiteral("1 頁、図 2 枚"));
    // Left after: said as it is left.
    heardFromNow();
    QTest::keyClick(Control<QSpinBox>(&kifu, "WidthSpin"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Control<QSpinBox>(&kifu, "LinesSpin"));
    Control<QSpinBox>(&kifu, "LinesSpin")->setValue(4);
    ASSERT_TRUE(kifu.FinishRebuild());
    ASSERT_GT(kifu.document()->pages.size(), 1u);
    EXPECT_EQ(announcer->lastText(), QString());
    QTest::keyClick(Control<QSpinBox>(&kifu, "LinesSpin"), Qt::Key_Tab);
    EXPECT_EQ(announcer->lastText(), QStringLiteral("%1 頁、図 2 枚").arg(kifu.document()->pages.size()));
    // Through the fields again, changing nothing: silence.
    heardFromNow();
    Control<QLineEdit>(&kifu, "TitleE")->setFocus();
    for (int i = 0; i < 6; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Control<QComboBox>(&kifu, "LayoutCB"));
    EXPECT_EQ(announcer->lastText(), QString());
}

// Every field is read on the first Tab into it: a line edit Tabbed into selects its text only
// after the focus has been told (Orca took the caret's move before it for the focus, unread).
TEST(KifuForm, AFieldTabbedIntoSelectsItsTextAfterTheFocusIsTold) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    Control<QLineEdit>(&kifu, "SenteE")->setText(QStringLiteral("やまだ"));
    Control<QLineEdit>(&kifu, "GoteE")->setText(QStringLiteral("たなか"));
    ShowActive(kifu);
    Control<QLineEdit>(&kifu, "TitleE")->setFocus();
    for (QLineEdit* field : {Control<QLineEdit>(&kifu, "SenteE"), Control<QLineEdit>(&kifu, "GoteE")}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), field);
        EXPECT_FALSE(field->hasSelectedText());
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasSelectedText(); }, 5000));
        EXPECT_EQ(field->selectedText(), field->text());
    }
    // Shift+Tab back, as Tab.
    QTest::keyClick(Control<QLineEdit>(&kifu, "GoteE"), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), Control<QLineEdit>(&kifu, "SenteE"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Control<QLineEdit>(&kifu, "SenteE")->hasSelectedText(); }, 5000));
}

// A size typed out of its range is kept as typed, not put back when the field is left: the
// range is said (an alert, and read with the field) and 保存 points at it until it is mended.
// The arrows step within the range.
TEST(KifuForm, ASizeOutOfRangeIsKeptAndItsRangeSaid) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    ShowActive(kifu);
    ASSERT_TRUE(kifu.FinishRebuild());
    auto* announcer = kifu.findChild<Announcer*>();
    ASSERT_NE(announcer, nullptr);
    const struct {
        const char* name;
        QString typed, said, mended;
        int low;
    } cases[] = {
        {"WidthSpin", QStringLiteral("10"), QStringLiteral("1行のマス数は 16〜48 で指定してください（入力: 10）"),
         QStringLiteral("24"), 16},
        {"WidthSpin", QStringLiteral("60"), QStringLiteral("1行のマス数は 16〜48 で指定してください（入力: 60）"),
         QStringLiteral("32"), 16},
        {"LinesSpin", QStringLiteral("2"), QStringLiteral("1頁の行数は 3〜50 で指定してください（入力: 2）"),
         QStringLiteral("12"), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto* spin = Control<QSpinBox>(&kifu, c.name);
        spin->setFocus();
        spin->selectAll();
        HeardEvents heard;
        QTest::keyClicks(spin, c.typed);
        QTest::keyClick(spin, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), spin);
        ASSERT_TRUE(kifu.FinishRebuild());
        EXPECT_EQ(spin->text(), c.typed);  // kept as typed
        EXPECT_EQ(kifu.document(), nullptr);
        EXPECT_EQ(kifu.problem(), c.said);
        EXPECT_EQ(HeardEvents::Names(QAccessible::Alert, announcer), QStringList{c.said});
        EXPECT_EQ(QAccessible::queryAccessibleInterface(spin)->text(QAccessible::Description), c.said);
        Control<QPushButton>(&kifu, "SaveB")->click();
        EXPECT_EQ(QApplication::focusWidget(), spin);
        EXPECT_TRUE(prompts.fileTitles.isEmpty());
        // An arrow steps into the range.
        if (c.typed.toInt() < c.low) {
            QTest::keyClick(spin, Qt::Key_Up);
            EXPECT_EQ(spin->value(), c.low);
            QTest::keyClick(spin, Qt::Key_Down);
            EXPECT_EQ(spin->value(), c.low);
        }
        spin->selectAll();
        QTest::keyClicks(spin, c.mended);
        ASSERT_TRUE(kifu.FinishRebuild());
        ASSERT_NE(kifu.document(), nullptr);
        EXPECT_EQ(spin->value(), c.mended.toInt());
        EXPECT_TRUE(spin->accessibleDescription().isEmpty());
    }
}

// The file dialog starts with the kind saved last: a name typed without an extension after a
// BRF gives a .brf, in the same dialog, when it is opened again, and after the program has
// kept its settings (Vorn_Ini.ini).
TEST(KifuForm, TheFileDialogStartsWithTheKindSavedLast) {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    PrintService service(prompts, {dir.filePath(QStringLiteral("Vorn_Shokika_100.ini")), dir.filePath(QStringLiteral("Vorn_Ini.ini"))});
    service.LoadSettings();
    const struct {
        std::optional<int> filter;  // chosen in the dialog; none: the one it starts with taken
        const char* typed;
        int start;  // the filter the dialog starts with
        const char* saved;
    } saves[] = {
        {std::nullopt, "a", 0, "a.txt"},
        {1, "b", 0, "b.brf"},
        {std::nullopt, "game", 1, "game.brf"},
        {std::nullopt, "c.pef", 1, "c.pef"},  // a kind by its extension is the one kept
        {std::nullopt, "d", 2, "d.pef"},
    };
    auto saveAs = [&](BrailleRecordDialog& kifu, const char* typed, std::optional<int> filter) {
        prompts.Clear();
        prompts.startFilters.clear();
        prompts.files = {dir.filePath(QString::fromUtf8(typed))};
        if (filter) prompts.filters = {*filter};
        kifu.Save();
    };
    {
        BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
        ASSERT_TRUE(kifu.FinishRebuild());
        for (const auto& save : saves) {
            SCOPED_TRACE(save.typed);
            saveAs(kifu, save.typed, save.filter);
            EXPECT_EQ(prompts.startFilters, std::vector<int>{save.start});
            EXPECT_EQ(prompts.informations, QStringList{QString::fromUtf8(save.saved) + QStringLiteral(" を保存しました。")});
        }
    }
    // Opened again: it starts with PEF, the kind saved last.
    BrailleRecordDialog again(nullptr, Game(), prompts, nullptr);
    ASSERT_TRUE(again.FinishRebuild());
    saveAs(again, "f", std::nullopt);
    EXPECT_EQ(prompts.startFilters, std::vector<int>{2});
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("f.pef を保存しました。")});
    ASSERT_TRUE(service.SaveSettings());
    ScriptedPrompts later;
    PrintService next(later, service.store().files());
    next.LoadSettings();
    EXPECT_EQ(later.brailleType, QStringLiteral("pef"));
    BrailleRecordDialog kifu(nullptr, Game(), later, nullptr);
    ASSERT_TRUE(kifu.FinishRebuild());
    later.files = {dir.filePath(QStringLiteral("e"))};
    kifu.Save();
    EXPECT_EQ(later.startFilters, std::vector<int>{2});
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("e.pef"))));
}

// Qt's file dialog starts with the kind saved last, and its list of kinds is read with its
// caption and the kind chosen.
TEST(KifuForm, TheRealFileDialogStartsWithTheKindAndReadsIt) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows shows its own file dialog";
#endif
    QTemporaryDir dir;
    QtPrompts prompts(nullptr);
    prompts.startFolder = dir.path();
    prompts.brailleType = QStringLiteral("brf");
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    kifu.show();
    QString filter, name, value, changed;
    bool chose = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal); files && !chose) {
            chose = true;
            filter = files->selectedNameFilter();
            if (auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                QAccessibleInterface* list = QAccessible::queryAccessibleInterface(types);
                name = list->text(QAccessible::Name);
                value = list->text(QAccessible::Value);
                types->setCurrentIndex(2);
                changed = list->text(QAccessible::Value);
                types->setCurrentIndex(1);
            }
            files->selectFile(QStringLiteral("kiou"));
            QMetaObject::invokeMethod(files, "accept");
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->done(QMessageBox::Ok);
        }
    });
    answer.start(5);
    kifu.Save();
    answer.stop();
    EXPECT_TRUE(chose);
    EXPECT_TRUE(filter.startsWith(QStringLiteral("点字ＢＲＦ"))) << filter.toStdString();
    EXPECT_EQ(name, QStringLiteral("ファイルの種類"));
    EXPECT_EQ(value, QStringLiteral("点字ＢＲＦ"));
    EXPECT_EQ(changed, QStringLiteral("ＰＥＦ"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("kiou.brf"))));
}

// A placeholder is no value: the field is described by what it stands for when empty (Qt would
// read the placeholder as its description, as if typed). A spin box Tabbed into selects its
// number only after the focus is told, as a line edit does (Orca read the selection, the
// number without its last digit).
TEST(KifuForm, PlaceholdersAreNoValueAndASpinBoxIsReadWhole) {
    ScriptedPrompts prompts;
    BrailleRecordDialog kifu(nullptr, Game(), prompts, nullptr);
    ShowActive(kifu);
    const struct {
        const char* name;
        QString described;
    } fields[] = {{"TitleE", QStringLiteral("空欄のときは きふ")}, {"DiagramsE", QStringLiteral("空欄のときは図を入れません")}};
    for (const auto& f : fields) {
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Control<QLineEdit>(&kifu, f.name));
        EXPECT_EQ(field->text(QAccessible::Description), f.described) << f.name;
        EXPECT_EQ(field->text(QAccessible::Value), QString()) << f.name;
    }
    Control<QLineEdit>(&kifu, "DiagramsE")->setFocus();
    for (const char* name : {"WidthSpin", "LinesSpin"}) {
        SCOPED_TRACE(name);
        auto* spin = Control<QSpinBox>(&kifu, name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), spin);
        auto* edit = spin->findChild<QLineEdit*>();
        EXPECT_FALSE(edit->hasSelectedText());
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasSelectedText(); }, 5000));
        EXPECT_EQ(edit->selectedText(), spin->text());
    }
}
