#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "records/kif_reader.h"
#include "tactile/embosser_stream.h"

using namespace vorn;

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

std::string Stream(const Tenzu& t, EmbosserModel model, int copies) {
    StringSink sink;
    EXPECT_TRUE(WriteEmbosserStream(t, model, copies, sink));
    return sink.bytes;
}

const std::string kPrefix = Bytes({0x1B, 0x09, 0x1B, 0x0B, 4, 5, 0, 5});

}  // namespace

TEST(EmbosserStream, EverestWorkedExample) {
    auto t = std::make_unique<Tenzu>();
    t->TenzuIJ.at(0, 0) = 1;
    t->TenzuIJ.at(9, 0) = 1;
    const std::string expected =
        "\x1B"
        "DDP1,BI2,CH36,LP30,TM1;" +
        kPrefix + Bytes({0x1B, 0x5C, 3, 0, 0, 1, 2, 0x0D, 0x0A, 0x1B, 0x0A, 0x0C});
    EXPECT_EQ(Stream(*t, EmbosserModel::Everest, 1), expected);
}

TEST(EmbosserStream, RowGraphicsEdgeCases) {
    auto t = std::make_unique<Tenzu>();
    EXPECT_EQ(Stream(*t, EmbosserModel::Everest, 1),
              "\x1B"
              "DDP1,BI2,CH36,LP30,TM1;" +
                  kPrefix + Bytes({0x1B, 0x0A, 0x0C}));
    EXPECT_EQ(Stream(*t, EmbosserModel::BasicD, 2),
              "\x1B"
              "DDP1,BI0,CH47,LP29,TM0,MC2;" +
                  kPrefix + Bytes({0x1B, 0x0A, 0x0C}));
    EXPECT_EQ(Stream(*t, EmbosserModel::BasicD, 100).substr(0, 30),
              "\x1B"
              "DDP1,BI0,CH47,LP29,TM0,MC100;");

    // Only dot at x = 359 on row 1: an empty row 0, then n = 45 with count byte 46, last byte 80.
    t->TenzuIJ.at(359, 1) = 1;
    const std::string s = Stream(*t, EmbosserModel::Everest, 12);
    const std::string setup =
        "\x1B"
        "DDP1,BI2,CH36,LP30,TM1,MC12;";
    ASSERT_EQ(s.substr(0, setup.size()), setup);
    std::string rows = Bytes({0x1B, 0x5C, 1, 0, 0, 0x0D, 0x0A, 0x1B, 0x5C, 46, 0, 0});
    rows += std::string(44, '\0') + Bytes({0x80, 0x0D, 0x0A, 0x1B, 0x0A, 0x0C});
    EXPECT_EQ(s.substr(setup.size()), kPrefix + rows);
}

TEST(EmbosserStream, Esa721WorkedExampleAndPasses) {
    auto t = std::make_unique<Tenzu>();
    t->TenzuA4.at(40, 100) = 2;
    EXPECT_EQ(Stream(*t, EmbosserModel::Esa721_10x11, 1),
              Bytes({0x1B, 0x1B, 0x47, 0x1B, 0x1B, 0x44, 0x31, 0x21, 0x68, 0x23, 0x49, 0x1B, 0x1B, 0x44, 0x30, 0x0C}));

    // Largest coordinates: x = 599 → 32 77; y = 744 → Y' = 786 → 38 52. A line dot goes in the second pass.
    t->TenzuA4.at(599, 744) = 1;
    const std::string page =
        Bytes({0x1B, 0x1B, 0x44, 0x31, 0x21, 0x68, 0x23, 0x49, 0x1B, 0x1B, 0x44, 0x30, 0x32, 0x77, 0x38, 0x52, 0x0C});
    EXPECT_EQ(Stream(*t, EmbosserModel::Esa721_10x11, 3), Bytes({0x1B, 0x1B, 0x47}) + page + page + page);

    // The B5 model reads TenzuB5 only.
    EXPECT_EQ(Stream(*t, EmbosserModel::Esa721_8x10, 1),
              Bytes({0x1B, 0x1B, 0x47, 0x1B, 0x1B, 0x44, 0x31, 0x1B, 0x1B, 0x44, 0x30, 0x0C}));
}

TEST(EmbosserStream, StretchedRowMatchesTheFloatingPointRule) {
    for (int y = 0; y < 745; ++y) EXPECT_EQ(y * 10571 / 10000, static_cast<int>(y * 1.0571)) << y;
}

TEST(EmbosserStream, ASinkThatRefusesStopsTheStream) {
    struct Refusing : ByteSink {
        int calls = 0;
        bool Write(const uint8_t*, size_t) override { return ++calls < 2; }
    } sink;
    Position pos;
    pos.sente = Hand{kMochiMax};
    auto t = std::make_unique<Tenzu>();
    RenderTenzu(pos, *t);
    EXPECT_FALSE(WriteEmbosserStream(*t, EmbosserModel::Esa721_10x11, 100, sink));
    EXPECT_EQ(sink.calls, 2);
}

// The copies of a dot-coordinate stream are one page said again, and the stream knows its
// length before it is sent.
TEST(EmbosserStream, CopiesRepeatOnePageAndTheLengthIsKnownBeforehand) {
    Position pos;
    pos.sente = Hand{kMochiMax};
    auto t = std::make_unique<Tenzu>();
    RenderTenzu(pos, *t);
    for (const EmbosserModel model :
         {EmbosserModel::Everest, EmbosserModel::BasicD, EmbosserModel::Esa721_10x11, EmbosserModel::Esa721_8x10}) {
        const std::string one = Stream(*t, model, 1), hundred = Stream(*t, model, 100);
        if (model == EmbosserModel::Everest || model == EmbosserModel::BasicD) {
            EXPECT_EQ(hundred.size(), one.size() + 6) << static_cast<int>(model);  // ",MC100"
        } else {
            const std::string page = one.substr(3);
            ASSERT_GT(page.size(), 1000u);
            std::string expected = one.substr(0, 3);
            for (int i = 0; i < 100; ++i) expected += page;
            EXPECT_EQ(hundred, expected) << static_cast<int>(model);
        }
        EXPECT_EQ(EmbosserStream(*t, model, 100).size(), static_cast<long long>(hundred.size())) << static_cast<int>(model);
    }
}

// A bound on the cost of a stream, which means something only in an optimised build without
// the sanitizers.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_UNTIMED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(undefined_behavior_sanitizer)
#define VORN_UNTIMED_BUILD 1
#endif
#endif

// The dot-coordinate page reads the picture in the order it is stored, so that it costs no more
// than twice the row graphics of the same position (it cost seven times as much read across the
// columns). The best of many interleaved runs of each, so that a busy machine does not count.
TEST(EmbosserStream, ADotCoordinatePageCostsAtMostTwiceTheRowGraphics) {
#ifdef VORN_UNTIMED_BUILD
    GTEST_SKIP() << "not an optimised build";
#else
    std::string bytes;
    std::FILE* f = std::fopen(VORN_SAMPLES_DIR "/kfjs-taichitsume.kif", "rb");
    ASSERT_NE(f, nullptr);
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
    std::fclose(f);
    auto t = std::make_unique<Tenzu>();
    RenderTenzu(ReadKifBoard(bytes, "kfjs-taichitsume.kif"), *t);
    struct Counting : ByteSink {
        bool Write(const uint8_t*, size_t n) override {
            bytes += n;
            return true;
        }
        size_t bytes = 0;
    } sink;
    using Clock = std::chrono::steady_clock;
    auto best = [&](EmbosserModel model, Clock::duration& least) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 10; ++i) EmbosserStream(*t, model, 1).WriteTo(sink);
        least = std::min(least, Clock::now() - start);
    };
    Clock::duration rows = Clock::duration::max(), dots10x11 = rows, dots8x10 = rows;
    for (int round = 0; round < 30; ++round) {
        best(EmbosserModel::Everest, rows);
        best(EmbosserModel::Esa721_10x11, dots10x11);
        best(EmbosserModel::Esa721_8x10, dots8x10);
    }
    EXPECT_LE(dots10x11, 2 * rows) << "ESA721 10x11 " << dots10x11.count() << ", EVEREST " << rows.count();
    EXPECT_LE(dots8x10, 2 * rows) << "ESA721 8x10 " << dots8x10.count() << ", EVEREST " << rows.count();
#endif
}
