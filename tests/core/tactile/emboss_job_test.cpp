#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "io/atomic_file.h"
#include "records/kif_reader.h"
#include "tactile/emboss_job.h"
#include "piece_codes.h"

using namespace vorn;
using namespace std::chrono_literals;

namespace {

// An embosser that takes what it is given, refuses writes beyond `takes` bytes, or takes
// nothing and waits (asking whether to go on) until the run gives up.
class FakeChannel : public EmbosserChannel {
public:
    bool Write(const uint8_t* data, size_t n) override {
        if (stalls) {
            while (StillWanted()) std::this_thread::sleep_for(2ms);
            error_ = Cancelled();
            return false;
        }
        if (takes >= 0 && static_cast<long long>(bytes.size() + n) > takes) {
            error_ = Error::FromSystem(EIO, {}, ErrorStep::Send);
            error_->detail = "シリアルポートに書き込めませんでした";
            return false;
        }
        bytes.append(reinterpret_cast<const char*>(data), n);
        bytesTaken_ += static_cast<long long>(n);
        return true;
    }
    bool Close() override {
        closed = true;
        closing = true;
        if (closeStalls) {
            // The rest never drains: the close waits until the run gives up.
            while (StillWanted()) std::this_thread::sleep_for(2ms);
            error_ = Error{ErrorKind::Message, {}, 0, "点字プリンタが残りの 77 バイトを受け取らないまま、印刷が取り消されました。",
                           ErrorStep::Close};
            return false;
        }
        if (closeFails) error_ = Error{ErrorKind::Message, {}, 0, "印刷ジョブを終えられませんでした", ErrorStep::Close};
        return !closeFails;
    }
    void Abort() override { aborted = true; }

    std::string bytes;
    long long takes = -1;  // -1: no limit
    bool stalls = false;
    bool closeFails = false;
    bool closeStalls = false;
    bool closed = false, aborted = false;
    std::atomic<bool> closing{false};  // Close() has been called (read by another thread)
};

std::string Stream(const Position& pos, EmbosserModel model, int copies) {
    auto t = std::make_unique<Tenzu>();
    RenderTenzuLayout(pos, *t, ModelLayout(model));
    StringSink sink;
    WriteEmbosserStream(*t, model, copies, sink);
    return sink.bytes;
}

Position Sample(int n) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(VORN_SAMPLES_DIR "/tsumemi-1te001.kif", bytes));
    Position pos = *ReadKifPosition(bytes, "tsumemi-1te001.kif");
    pos.number = n;
    pos.Ban[0][n % 9] = PieceCode(0);  // each a little different
    return pos;
}

EmbossItem Given(const Position& pos) { return {pos.number, pos, {}, {}}; }

// A folder of series files: one whole, one empty, none for the third; and a folder.
class Series {
public:
    Series() {
        dir_ = std::filesystem::temp_directory_path() / ("vorn-emboss-job-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_ / "q004.kif");
        std::filesystem::copy_file(VORN_SAMPLES_DIR "/tsumemi-1te001.kif", dir_ / "q001.kif");
        std::ofstream(dir_ / "q002.kif").flush();
    }
    ~Series() { std::filesystem::remove_all(dir_); }
    std::string Path(int n) const { return (dir_ / ("q00" + std::to_string(n) + ".kif")).string(); }

private:
    std::filesystem::path dir_;
};

}  // namespace

TEST(EmbossJob, SendsEveryItemItsCopiesAndTellsWhatItSkipped) {
    const Series series;
    std::string sampleBytes;
    ASSERT_TRUE(ReadWholeFile(series.Path(1), sampleBytes));
    const Position fromFile = *ReadKifPosition(sampleBytes, series.Path(1));
    const std::string a = Stream(Sample(1), EmbosserModel::Everest, 1), b = Stream(Sample(2), EmbosserModel::Everest, 1);
    const std::string a3 = Stream(Sample(1), EmbosserModel::Esa721_10x11, 3);
    const std::string file = Stream(fromFile, EmbosserModel::Everest, 1);
    struct Case {
        const char* name;
        std::vector<EmbossItem> items;
        EmbosserModel model;
        int copies;
        long long takes;  // -1: all
        bool closeFails;
        // What came of it.
        std::string arrived;
        int sent;
        bool failed, closeFailed, closed;
        std::vector<int> missing, unreadable, notRead;
    };
    const Case cases[] = {
        {"two positions, one copy",
         {Given(Sample(1)), Given(Sample(2))},
         EmbosserModel::Everest,
         1,
         -1,
         false,
         a + b,
         2,
         false,
         false,
         true,
         {},
         {},
         {}},
        {"three copies", {Given(Sample(1))}, EmbosserModel::Esa721_10x11, 3, -1, false, a3, 1, false, false, true, {}, {}, {}},
        {"nothing to send: the channel is closed all the same",
         {},
         EmbosserModel::Everest,
         1,
         -1,
         false,
         "",
         0,
         false,
         false,
         true,
         {},
         {},
         {}},
        {"a series: the missing file and the unreadable ones are skipped",
         {{1, {}, series.Path(1), {}}, {2, {}, series.Path(2), {}}, {3, {}, series.Path(3), {}}, {4, {}, series.Path(4), {}}},
         EmbosserModel::Everest,
         1,
         -1,
         false,
         file,
         1,
         false,
         false,
         true,
         {3},
         {2},
         {4}},
        {"a device that fails in the second item",
         {Given(Sample(1)), Given(Sample(2))},
         EmbosserModel::Everest,
         1,
         static_cast<long long>(a.size() + 10),
         false,
         a,
         1,
         true,
         false,
         false,
         {},
         {},
         {}},
        {"a device that fails at the close",
         {Given(Sample(1))},
         EmbosserModel::Everest,
         1,
         -1,
         true,
         a,
         1,
         true,
         true,
         true,
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeChannel channel;
        channel.takes = c.takes;
        channel.closeFails = c.closeFails;
        EmbossJob::Options options;
        options.model = c.model;
        options.copies = c.copies;
        EmbossJob job(channel, c.items, options);
        const EmbossResult r = job.Run();
        EXPECT_TRUE(channel.bytes == c.arrived) << channel.bytes.size() << " bytes of " << c.arrived.size();
        EXPECT_EQ(r.sent, c.sent);
        EXPECT_EQ(r.outcome, c.failed ? EmbossOutcome::Failed : EmbossOutcome::Done);
        // The channel's error, whose step says whether it came at the close.
        ASSERT_EQ(r.error.has_value(), c.failed);
        if (r.error) {
            EXPECT_EQ(ErrorText(*r.error), ErrorText(*channel.error()));
            EXPECT_EQ(r.error->step == ErrorStep::Close, c.closeFailed);
        }
        EXPECT_EQ(channel.closed, c.closed);
        EXPECT_EQ(channel.aborted, !c.closed);
        EXPECT_EQ(r.bytesSent, static_cast<long long>(channel.bytes.size()));
        std::vector<int> missing, unreadable;
        for (const EmbossSkip& s : r.missing) {
            missing.push_back(s.number);
            EXPECT_NE(s.reason.find(series.Path(s.number)), std::string::npos) << s.reason;
        }
        for (const EmbossSkip& s : r.unreadable) {
            unreadable.push_back(s.number);
            EXPECT_NE(s.reason.find(series.Path(s.number)), std::string::npos) << s.reason;
        }
        std::vector<int> notRead;
        for (const EmbossSkip& s : r.notRead) {
            notRead.push_back(s.number);
            EXPECT_FALSE(s.reason.empty());
        }
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(unreadable, c.unreadable);
        EXPECT_EQ(notRead, c.notRead);
    }
}

TEST(EmbossJob, PagesDrawThemselvesAndPositionsAreShownWithTheirProgress) {
    FakeChannel channel;
    EmbossItem page;
    page.number = 7;
    Layout drawnIn = Layout::A4;
    page.draw = [&](Tenzu& t, Layout layout) {
        drawnIn = layout;
        RenderTenzuLayout(Sample(2), t, layout);
    };
    EmbossJob::Options options;
    options.model = EmbosserModel::Esa721_8x10;
    options.measureItems = true;
    EmbossJob job(channel, {Given(Sample(1)), page}, options);
    EXPECT_EQ(job.progress().index, -1);
    std::vector<int> shown;
    job.onPosition = [&](const Position& pos) {
        shown.push_back(pos.number);
        const EmbossProgress p = job.progress();
        EXPECT_EQ(p.index, 0);
        EXPECT_EQ(p.number, 1);
        EXPECT_EQ(p.itemStart, 0);
        EXPECT_EQ(p.itemTotal, static_cast<long long>(Stream(Sample(1), options.model, 1).size()));
    };
    const EmbossResult r = job.Run();
    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(shown, std::vector<int>{1});  // a page is no position to show
    EXPECT_EQ(drawnIn, ModelLayout(options.model));
    EXPECT_EQ(channel.bytes, Stream(Sample(1), options.model, 1) + Stream(Sample(2), options.model, 1));
    const EmbossProgress p = job.progress();
    EXPECT_EQ(p.index, 1);
    EXPECT_EQ(p.number, 7);
    EXPECT_EQ(p.itemStart + p.itemTotal, p.taken);
}

// A run cancelled while its close waits for the device: cancelled, with what the close left
// unsent as its error (the one error a cancelled run carries).
TEST(EmbossJob, ACancelDuringTheCloseKeepsWhatWasLeft) {
    FakeChannel channel;
    channel.closeStalls = true;
    EmbossJob job(channel, {Given(Sample(1))}, EmbossJob::Options{});
    std::thread canceller([&] {
        while (!channel.closing) std::this_thread::sleep_for(2ms);
        job.Cancel();
    });
    const EmbossResult r = job.Run();
    canceller.join();
    EXPECT_EQ(r.outcome, EmbossOutcome::Cancelled);
    EXPECT_EQ(r.sent, 1);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->step, ErrorStep::Close);
    EXPECT_EQ(ErrorText(*r.error), "点字プリンタが残りの 77 バイトを受け取らないまま、印刷が取り消されました。");
}

TEST(EmbossJob, AStalledDeviceIsNoticedOnceAndACancelEndsTheWait) {
    FakeChannel channel;
    channel.stalls = true;
    EmbossJob::Options options;
    options.stallAfter = 50ms;
    EmbossJob job(channel, {Given(Sample(1)), Given(Sample(2))}, options);
    std::atomic<int> notices{0};
    job.onStall = [&] { ++notices; };
    std::thread canceller([&] {
        while (!job.Stalled()) std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(100ms);  // the watch keeps looking meanwhile
        job.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const EmbossResult r = job.Run();
    canceller.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_EQ(notices.load(), 1);
    EXPECT_EQ(r.outcome, EmbossOutcome::Cancelled);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.sent, 0);
    EXPECT_TRUE(channel.aborted);
    EXPECT_FALSE(channel.closed);
}

TEST(EmbossJob, ATimeoutStopsARunTheDeviceTakesNothingOf) {
    FakeChannel channel;
    channel.stalls = true;
    EmbossJob::Options options;
    options.stallAfter = 10s;
    options.timeout = 100ms;
    EmbossJob job(channel, {Given(Sample(1))}, options);
    int notices = 0;
    job.onStall = [&] { ++notices; };
    const auto start = std::chrono::steady_clock::now();
    const EmbossResult r = job.Run();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 5s);
    EXPECT_EQ(notices, 0);  // stopped before the notice was due
    EXPECT_EQ(r.outcome, EmbossOutcome::TimedOut);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(ErrorText(*r.error), "印刷が取り消されました。");
    EXPECT_TRUE(channel.aborted);
}

TEST(EmbossJob, ASeriesFileWithAHandBeyondTheSetIsEmbossedWithTheReadersNote) {
    const auto dir = std::filesystem::temp_directory_path() / ("vorn-emboss-hand-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::string overfull = (dir / "q001.kif").string(), empty = (dir / "q002.kif").string();
    std::ofstream(overfull) << "先手の持駒：香五　飛三\n";
    std::ofstream(empty).flush();
    FakeChannel channel;
    EmbossJob job(channel, {{1, {}, overfull, {}}, {2, {}, empty, {}}}, EmbossJob::Options{});
    const EmbossResult r = job.Run();
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.sent, 1);
    ASSERT_EQ(r.noted.size(), 1u);
    EXPECT_EQ(r.noted[0].number, 1);
    EXPECT_EQ(r.noted[0].reason,
              "1行目の先手の持駒の飛が 0 から 2 枚ではありません（3 枚）。飛は 2 枚にしました。"
              "1行目の先手の持駒の香が 0 から 4 枚ではありません（5 枚）。香は 0 枚のままです");
    ASSERT_EQ(r.unreadable.size(), 1u);
    EXPECT_EQ(r.unreadable[0].reason, "局面が見つかりません: " + DisplayPath(empty));
}
