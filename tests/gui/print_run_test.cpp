// One print run on its own, against a channel in memory: what goes out and what the caller is
// shown on the main path, and a device that takes nothing, whose run the progress dialog's
// キャンセル ends. The print dialog's runs through a serial port are in print_form_test.cpp.
#include <gtest/gtest.h>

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
            error_ = "印刷が取り消されました。";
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
    pos.Ban[4][8] = 1;
    pos.Ban[number % 9][0] = 101;
    return pos;
}

std::string StreamOf(const vorn::Position& pos, vorn::EmbosserModel model, int copies) {
    auto t = std::make_unique<vorn::Tenzu>();
    vorn::RenderTenzuLayout(pos, *t, vorn::ModelLayout(model));
    vorn::StringSink sink;
    vorn::WriteEmbosserStream(*t, model, copies, sink);
    return sink.bytes;
}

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
    const PrintRunResult result = run.Exec();

    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(run.progressDialog(), nullptr);  // gone once the run has ended
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(result.failed);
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
    QString noticeSeen;
    bool cancelPressed = false;
    QTimer::singleShot(0, &parent, [&] {
        QProgressDialog* dialog = run.progressDialog();
        ASSERT_NE(dialog, nullptr);
        // The notice comes once the device has taken nothing for the stall time.
        const QString notice = QStringLiteral("点字プリンタがデータを受け取っていません。");
        for (int i = 0; i < 60 && !dialog->labelText().contains(notice); ++i) QTest::qWait(100);
        noticeSeen = dialog->labelText();
        auto* button = dialog->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        cancelPressed = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const PrintRunResult result = run.Exec();

    EXPECT_TRUE(cancelPressed);
    EXPECT_TRUE(noticeSeen.startsWith(QStringLiteral("局面 No.7 を送信しています\n"))) << noticeSeen.toStdString();
    EXPECT_TRUE(noticeSeen.contains(QStringLiteral("点字プリンタがデータを受け取っていません。"))) << noticeSeen.toStdString();
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.sent, 0);
    EXPECT_EQ(result.bytesSent, 0);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(aborted);  // what the driver held is dropped
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}
