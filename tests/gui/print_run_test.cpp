// One print run: on its own against a channel in memory (what goes out and what the caller is
// shown on the main path; a device that takes nothing, whose run the progress dialog's キャンセル
// ends), and started from the print dialog to a serial port (a pseudo-terminal; on Windows a COM
// port): a cancel, what cancels and what does not, the run as one modal operation, and closing
// the main window during a run.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accessibility.h"
#include "piece_codes.h"
#include "print_fixture.h"
#include "print_run.h"
#include "tactile/embosser_stream.h"
#include "tactile/tenzu.h"

namespace {

using namespace std::chrono_literals;

// An embosser in memory that takes every byte, a little at a time, or (`stalls`) takes nothing
// and waits until the run gives it up.
class MemoryChannel : public vorn::EmbosserChannel {
public:
    MemoryChannel(std::string* received, std::atomic<bool>* aborted, bool stalls)
        : received_(received), aborted_(aborted), stalls_(stalls) {}
    bool Write(const uint8_t* data, size_t n) override {
        if (stalls_) {
            while (StillWanted()) std::this_thread::sleep_for(5ms);
            error_ = Cancelled();
            return false;
        }
        std::this_thread::sleep_for(1ms);  // slower than the dialog's first look
        received_->append(reinterpret_cast<const char*>(data), n);
        bytesTaken_ += static_cast<long long>(n);
        return true;
    }
    bool Close() override { return true; }
    void Abort() override { *aborted_ = true; }

private:
    std::string* received_;
    std::atomic<bool>* aborted_;
    bool stalls_;
};

vorn::Position Numbered(int number) {
    vorn::Position pos;
    pos.number = number;
    pos.Ban[4][8] = PieceCode(1);
    pos.Ban[number % 9][0] = PieceCode(101);
    return pos;
}

// What screen readers are told while it lasts: the progress bar's values (its text) and the
// alerts (what is said), in order.
class HeardEvents {
public:
    HeardEvents() : previous_(ObserveAccessibleEvents(&Take)) { current() = this; }
    ~HeardEvents() {
        ObserveAccessibleEvents(previous_);
        current() = nullptr;
    }
    QStringList values, alerts;

private:
    static HeardEvents*& current() {
        static HeardEvents* heard = nullptr;
        return heard;
    }
    static void Take(QAccessibleEvent* event) {
        QAccessibleInterface* iface = event->accessibleInterface();
        if (!current() || !iface) return;
        if (event->type() == QAccessible::ValueChanged && iface->role() == QAccessible::ProgressBar)
            current()->values << iface->text(QAccessible::Value);
        if (event->type() == QAccessible::Alert) current()->alerts << iface->text(QAccessible::Name);
    }
    AccessibleEventObserver previous_;
};

// The stall notice as it is said.
const QString kStallNotice = QStringLiteral(
    "点字プリンタがデータを受け取っていません。フロー制御で一時停止しているか、オフラインです。"
    "中止するにはキャンセルを押してください。");

}  // namespace

TEST(PrintRun, SendsEveryItemInOrderAndShowsEachPosition) {
    QWidget parent;
    parent.show();
    std::string received;
    std::atomic<bool> aborted{false};
    const auto model = vorn::EmbosserModel::Esa721_10x11;
    const std::vector<vorn::Position> positions = {Numbered(3), Numbered(4)};
    std::vector<PrintRun::Item> items;
    for (const vorn::Position& pos : positions) items.push_back({pos.number, pos, {}, {}});
    std::vector<int> shown;
    PrintRun run(&parent, std::make_unique<MemoryChannel>(&received, &aborted, false), model, 2, std::move(items),
                 [&](const vorn::Position& pos) { shown.push_back(pos.number); });
    bool dialogSeen = false;
    QTimer::singleShot(0, &parent, [&] { dialogSeen = run.progressDialog() && run.progressDialog()->isVisible(); });
    const vorn::EmbossResult result = run.Exec();

    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(run.progressDialog(), nullptr);  // gone once the run has ended
    EXPECT_EQ(result.outcome, vorn::EmbossOutcome::Done);
    EXPECT_EQ(result.sent, 2);
    const std::string expected = StreamOf(positions[0], model, 2) + StreamOf(positions[1], model, 2);
    EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size() << " bytes";
    EXPECT_EQ(result.bytesSent, static_cast<long long>(expected.size()));
    QCoreApplication::processEvents();  // the last position is shown through the event loop
    EXPECT_EQ(shown, (std::vector<int>{3, 4}));
    EXPECT_FALSE(aborted);
}

TEST(PrintRun, ADeviceThatTakesNothingIsSaidAndCancelEndsTheRun) {
    QWidget parent;
    parent.show();
    std::string received;
    std::atomic<bool> aborted{false};
    std::vector<PrintRun::Item> items = {{7, Numbered(7), {}, {}}};
    PrintRun run(&parent, std::make_unique<MemoryChannel>(&received, &aborted, true), vorn::EmbosserModel::Everest, 1,
                 std::move(items), [](const vorn::Position&) {});
    HeardEvents heard;
    QString noticeSeen;
    QStringList alertsAtNotice;
    bool cancelPressed = false;
    QTimer::singleShot(0, &parent, [&] {
        QProgressDialog* dialog = run.progressDialog();
        ASSERT_NE(dialog, nullptr);
        // The notice comes once the device has taken nothing for the stall time.
        const QString notice = QStringLiteral("点字プリンタがデータを受け取っていません。");
        for (int i = 0; i < 60 && !dialog->labelText().contains(notice); ++i) QTest::qWait(100);
        noticeSeen = dialog->labelText();
        alertsAtNotice = heard.alerts;
        auto* button = dialog->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        cancelPressed = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const vorn::EmbossResult result = run.Exec();

    EXPECT_TRUE(cancelPressed);
    EXPECT_TRUE(noticeSeen.startsWith(QStringLiteral("局面 No.7 を送信しています\n"))) << noticeSeen.toStdString();
    EXPECT_TRUE(noticeSeen.contains(QStringLiteral("点字プリンタがデータを受け取っていません。"))) << noticeSeen.toStdString();
    // Said as it appears, as the position was when its stream started; once.
    EXPECT_EQ(alertsAtNotice, (QStringList{QStringLiteral("局面 No.7 を送信しています"), kStallNotice}));
    EXPECT_EQ(heard.alerts, alertsAtNotice);
    EXPECT_EQ(result.outcome, vorn::EmbossOutcome::Cancelled);
    EXPECT_EQ(result.sent, 0);
    EXPECT_EQ(result.bytesSent, 0);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(aborted);  // what the driver held is dropped
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// Each item as its stream starts is the progress bar's value and is said: a page by its place
// in the run, a position as the dialog names it.
TEST(PrintRun, EachItemSentIsTheBarsValueAndIsSaid) {
    auto page = [](int number) {
        PrintRun::Item item;
        item.number = number;
        item.draw = [](vorn::Tenzu&, vorn::Layout) {};
        return item;
    };
    const struct {
        const char* what;
        std::vector<PrintRun::Item> items;
        QStringList said;
    } cases[] = {
        {"the pages of a braille record",
         {page(1), page(2), page(3)},
         {QStringLiteral("1 / 3 頁"), QStringLiteral("2 / 3 頁"), QStringLiteral("3 / 3 頁")}},
        {"positions",
         {{3, Numbered(3), {}, {}}, {4, Numbered(4), {}, {}}},
         {QStringLiteral("局面 No.3 を送信しています（1 / 2）"), QStringLiteral("局面 No.4 を送信しています（2 / 2）")}},
        {"one position", {{12, Numbered(12), {}, {}}}, {QStringLiteral("局面 No.12 を送信しています")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        parent.show();
        std::string received;
        std::atomic<bool> aborted{false};
        HeardEvents heard;
        PrintRun run(&parent, std::make_unique<MemoryChannel>(&received, &aborted, false), vorn::EmbosserModel::Esa721_10x11,
                     1, c.items, [](const vorn::Position&) {});
        QString barValue;
        QTimer::singleShot(0, &parent, [&] {
            auto* bar = run.progressDialog()->findChild<QProgressBar*>();
            ASSERT_NE(bar, nullptr);
            barValue = QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Value);
        });
        const vorn::EmbossResult result = run.Exec();
        EXPECT_EQ(result.sent, static_cast<int>(c.items.size()));
        EXPECT_EQ(barValue, QStringLiteral("点字プリンタへの送信を始めています…"));
        EXPECT_EQ(heard.values, QStringList{QStringLiteral("点字プリンタへの送信を始めています…")} + c.said);
        EXPECT_EQ(heard.alerts, c.said);
    }
}

// A device that takes nothing, run after run: the notice is said in every run.
TEST(PrintRun, TheStallNoticeIsSaidInEveryRun) {
    QWidget parent;
    parent.show();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        std::string received;
        std::atomic<bool> aborted{false};
        HeardEvents heard;
        std::vector<PrintRun::Item> items = {{round, Numbered(round), {}, {}}};
        PrintRun run(&parent, std::make_unique<MemoryChannel>(&received, &aborted, true), vorn::EmbosserModel::Everest, 1,
                     std::move(items), [](const vorn::Position&) {});
        QTimer::singleShot(0, &parent, [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return heard.alerts.contains(kStallNotice); }, 10000));
            run.progressDialog()->cancel();
        });
        EXPECT_EQ(run.Exec().outcome, vorn::EmbossOutcome::Cancelled);
        EXPECT_EQ(heard.alerts, (QStringList{QStringLiteral("局面 No.%1 を送信しています").arg(round), kStallNotice}));
    }
}

namespace {

class PrintRunTest : public PrintFormTest {};

// The stream vorn-cli sends for a position, from a BAN file of it.
std::string CliStream(const QString& folder, const vorn::Position& pos, const char* model, int copies) {
    const QString ban = folder + QStringLiteral("/cli-input.ban");
    WriteFile(ban, QByteArray::fromStdString(vorn::WriteBanText(pos)));
    const QString out = folder + QStringLiteral("/cli-output.bin");
    QProcess cli;
    cli.start(QStringLiteral(VORN_CLI), {QStringLiteral("emboss"), ban, QStringLiteral("--model"), QString::fromLatin1(model),
                                         QStringLiteral("--copies"), QString::number(copies), QStringLiteral("-o"), out});
    EXPECT_TRUE(cli.waitForFinished());
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return ReadFile(out).toStdString();
}

bool AnyOtherWindowVisible(const QWidget* except) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except && w->isVisible()) return true;
    return false;
}
}  // namespace

TEST_F(PrintRunTest, CancelDuringARunEndsItCleanly) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    settings().model = vorn::EmbosserModel::Esa721_10x11;
    form->printButton()->click();
    ui().copies->setValue(100);
    prompts.answers = {QMessageBox::Ok};
    // An embosser that takes nothing: Cancel on the progress dialog ends the run, and nothing
    // is sent after it.
    embosser.paused = true;
    long long atCancel = -1;
    QTimer::singleShot(500, print(), [&] {
        // Once the buffers between are full and nothing moves (longer than a paused write's
        // half-second time-out). On a loaded machine the first bytes may come late: the run
        // has not begun while nothing has been sent.
        long long sent = -1;
        for (int still = 0, i = 0; (still < 8 || sent <= 0) && i < 300; ++i, QTest::qWait(100)) {
            const long long now = service()->run()->bytesSent();
            still = now == sent ? still + 1 : 0;
            sent = now;
        }
        service()->run()->progressDialog()->cancel();
        atCancel = service()->run()->bytesSent();
    });
    ui().printButton->click();
    // What happened, and how much of the stream went out.
    EXPECT_EQ(prompts.informations,
              QStringList{QStringLiteral("点字印刷を取り消しました（%1 バイト送信済み）。").arg(service()->lastRun().bytesSent)});
    EXPECT_TRUE(print()->isVisible());
    EXPECT_FALSE(service()->RunActive());
    EXPECT_GT(atCancel, 0);
    EXPECT_EQ(service()->lastRun().bytesSent, atCancel);
    embosser.paused = false;
    const std::string whole = StreamOf(form->document().position(), vorn::EmbosserModel::Esa721_10x11, 100);
    const std::string got = Wait(embosser, whole.size());
    EXPECT_LE(static_cast<long long>(got.size()), atCancel);
    EXPECT_TRUE(whole.compare(0, got.size(), got) == 0);  // what came is the stream's start
}

TEST_F(PrintRunTest, OnlyADeliberateActCancelsARun) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    embosser.paused = true;
    UseSerial(embosser.path);
    settings().model = vorn::EmbosserModel::Esa721_10x11;
    form->printButton()->click();
    ui().copies->setValue(100);
    prompts.answers = {QMessageBox::Ok};
    bool checked = false;
    QTimer::singleShot(300, print(), [&] {
        PrintRun* run = service()->run();
        ASSERT_NE(run, nullptr);
        QProgressDialog* dialog = run->progressDialog();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto* button = dialog->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
        EXPECT_NE(dialog->focusWidget(), button);
        // Return and Enter, as they arrive after the question has closed (held down, or sent by a
        // program), to the dialog and to what has its focus; a held Space on the button.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(dialog, key);
            if (QWidget* focused = dialog->focusWidget()) QTest::keyClick(focused, key);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(button, &press);
        }
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
            QApplication::sendEvent(button, &space);
        }
        QTest::qWait(300);
        EXPECT_FALSE(dialog->wasCanceled());
        EXPECT_EQ(service()->run(), run);
        checked = true;
        // Esc is a deliberate act.
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog->wasCanceled());
    });
    ui().printButton->click();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(service()->lastRun().outcome == vorn::EmbossOutcome::Cancelled);
    EXPECT_EQ(prompts.informations,
              QStringList{QStringLiteral("点字印刷を取り消しました（%1 バイト送信済み）。").arg(service()->lastRun().bytesSent)});
    embosser.paused = false;
}

TEST_F(PrintRunTest, EnterOnTheFocusedCancelButtonCancels) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    embosser.paused = true;
    UseSerial(embosser.path);
    settings().model = vorn::EmbosserModel::Esa721_10x11;
    form->printButton()->click();
    ui().copies->setValue(100);  // more than the pseudo-terminal holds
    prompts.answers = {QMessageBox::Ok};
    bool pressed = false;
    QTimer::singleShot(0, print(), [&] {
        PrintRun* run = service()->run();
        ASSERT_NE(run, nullptr);
        QProgressDialog* dialog = run->progressDialog();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto* button = dialog->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        // The user has moved to キャンセル (Tab): Enter presses it.
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(dialog->focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Return);
        pressed = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->wasCanceled(); }));
        run->Cancel();  // the run ends whatever happened
    });
    ui().printButton->click();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(service()->lastRun().outcome == vorn::EmbossOutcome::Cancelled);
    embosser.paused = false;
}

TEST_F(PrintRunTest, ARunIsOneModalOperationThatOwnsItsData) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    embosser.paused = true;  // the embosser takes nothing at first (XOFF, offline)
    UseSerial(embosser.path);
    settings().model = vorn::EmbosserModel::Esa721_10x11;  // ESA721 10x11
    const vorn::Position pos = KifPosition(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"));
    form->SetPosition(pos);
    form->printButton()->click();
    ui().copies->setValue(20);
    prompts.answers = {QMessageBox::Ok, QMessageBox::Ok};

    bool checked = false;
    QTimer::singleShot(2600, print(), [&] {
        PrintRun* run = service()->run();
        ASSERT_NE(run, nullptr);
        QProgressDialog* dialog = run->progressDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(dialog->labelText().startsWith(QStringLiteral("局面 No.12 を送信しています\n")));
        // The notice comes 2 s after the last byte the device took (how much it takes first
        // depends on the buffers between: one pty here, two and a relay under wine).
        const QString notice = QStringLiteral("点字プリンタがデータを受け取っていません。");
        for (int i = 0; i < 100 && !dialog->labelText().contains(notice); ++i) QTest::qWait(100);
        EXPECT_TRUE(dialog->labelText().contains(notice)) << dialog->labelText().toStdString();

        // A second press does nothing: by the mouse, by the keyboard, or called directly.
        const int questions = static_cast<int>(prompts.questions.size());
        QTest::mouseClick(ui().printButton, Qt::LeftButton);
        QTest::keyClick(ui().printButton, Qt::Key_Space);
        ui().printButton->click();
        EXPECT_EQ(prompts.questions.size(), questions);
        EXPECT_EQ(service()->run(), run);

        // The main window takes no input: no edit, no view change, no dialog.
        const vorn::Position before = form->document().position();
        QTest::mouseClick(form->board(), Qt::LeftButton, {}, QPoint(BoardGeometry::CenterX(4), BoardGeometry::CenterY(4)));
        QTest::mouseClick(form->viewButton(), Qt::LeftButton);
        QTest::keyClick(form.get(), Qt::Key_O, Qt::AltModifier);
        EXPECT_EQ(form->document().position(), before);
        EXPECT_EQ(form->board()->mode(), ViewMode::Dots);
        EXPECT_FALSE(form->openDialog()->isVisible());

        // Even a change that reached the main window would not change the bytes sent.
        vorn::Position other;
        other.Ban[0][0] = PieceCode(1);
        form->SetPosition(other);
        form->board()->SetMode(ViewMode::Board);
        embosser.slowly = true;
        embosser.paused = false;
        checked = true;
    });
    ui().printButton->click();
    EXPECT_TRUE(checked);
    const std::string expected = CliStream(dir.path(), pos, "esa721-10x11", 20);
    ExpectArrived(embosser, expected);
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(u'\n').toStdString();
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("局面 No.12 を点字プリンタに送りました。")});
    EXPECT_EQ(service()->lastRun().bytesSent, static_cast<long long>(expected.size()));
}

TEST_F(PrintRunTest, ClosingTheMainWindowDuringARunCancelsItAndQuitsCleanly) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    embosser.paused = true;
    UseSerial(embosser.path);
    settings().model = vorn::EmbosserModel::Esa721_10x11;
    form->printButton()->click();
    ui().copies->setValue(100);
    prompts.answers = {QMessageBox::Ok};
    bool refused = false;
    QTimer::singleShot(300, form.get(), [&] { refused = !form->close(); });
    ui().printButton->click();
    EXPECT_TRUE(refused);  // not while the run held the port
    EXPECT_FALSE(service()->RunActive());
    EXPECT_TRUE(service()->lastRun().outcome == vorn::EmbossOutcome::Cancelled);
    EXPECT_FALSE(form->isVisible());  // closed once the run had ended
    EXPECT_FALSE(AnyOtherWindowVisible(nullptr));
}

namespace {

// Prompts that note, as each message opens, whether a progress dialog is still on the screen and
// which window is active: the message's own window, or the message may lose the focus as the
// window system hands it back, unread by screen readers.
class WatchingPrompts : public ScriptedPrompts {
public:
    struct Seen {
        QString text;
        bool progressShown = false;
        QWidget* active = nullptr;
    };
    std::vector<Seen> seen;
    void Information(const QString& text) override {
        ScriptedPrompts::Information(text);
        bool progressShown = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) progressShown = true;
        seen.push_back({text, progressShown, QApplication::activeWindow()});
    }
};

}  // namespace

// Run after run, the end message opens once the progress dialog and the print dialog are gone
// and the main window, the message's own, is active again.
TEST(PrintRunEnd, TheEndMessageOpensInTheActiveWindowAfterEveryRun) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    QTemporaryDir dir;
    WatchingPrompts prompts;
    MainWindow form(&prompts);
    PrintDialog* print = form.printDialog();
    PrintService* service = form.printService();
    service->store().SetFiles({dir.filePath(QStringLiteral("Vorn_Shokika_100.ini")), dir.filePath(QStringLiteral("Vorn_Ini.ini"))});
    service->LoadSettings();
    service->store().settings().channel = vorn::ChannelKind::Serial;
    service->store().portDevices().fill(embosser.path);
    service->store().settings().model = vorn::EmbosserModel::Esa721_10x11;
    form.show();
    QApplication::setActiveWindow(&form);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        HeardEvents heard;
        form.printButton()->click();
        ASSERT_TRUE(QTest::qWaitForWindowActive(print));
        prompts.answers = {QMessageBox::Ok};
        PrintControls(print).printButton->click();
        ASSERT_EQ(prompts.seen.size(), static_cast<size_t>(round));
        const WatchingPrompts::Seen& end = prompts.seen.back();
        EXPECT_EQ(end.text, QStringLiteral("局面 No.0 を点字プリンタに送りました。"));
        EXPECT_FALSE(end.progressShown);
        EXPECT_FALSE(print->isVisible());
        EXPECT_EQ(end.active, &form);
        EXPECT_EQ(heard.alerts, QStringList{QStringLiteral("局面 No.0 を送信しています")});
    }
}
