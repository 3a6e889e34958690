// A move selection: the forms read and refused, what it names for a record (each move once, the
// true count past the list's limit, the first move beyond the record, the first repeat), and
// the one sentence every face says for a text that is none.
#include <gtest/gtest.h>

#include <chrono>

#include "records/move_selection.h"
#include "tactile/braille_pages.h"

namespace vorn {
namespace {

TEST(MoveSelection, ReadsTheFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int> moves;  // for a record of 10 moves
        bool startAlone = false;
    };
    const Case cases[] = {
        {"0", true, {0}, true},
        {"00", true, {0}, true},
        {"0-0", true, {0}, true},
        {"7", true, {7}},
        {"last", true, {10}},
        {"2,4,last", true, {2, 4, 10}},
        {"last,0", true, {10, 0}},
        {"0-6/3", true, {0, 3, 6}},
        {"1-10/4", true, {1, 5, 9}},
        {"0-last/5", true, {0, 5, 10}},
        {"8-last", true, {8, 9, 10}},
        {"last-last", true, {10}},
        {"3-3", true, {3}},
        {"999999", true, {}},  // beyond this record, but a selection
        {"0,0", true, {0}},
        // Refused whatever the record.
        {"5-2", false, {}},
        {"last-5", false, {}},
        {"3/2", false, {}},
        {"1-4/last", false, {}},
        {"1-4/0", false, {}},
        {"1-4/", false, {}},
        {"1,,2", false, {}},
        {",1", false, {}},
        {"1,", false, {}},
        {"1-", false, {}},
        {"-1", false, {}},
        {"1-2-3", false, {}},
        {"1000000", false, {}},
        {" 1", false, {}},
        {"+1", false, {}},
        {"LAST", false, {}},
        {"x", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<MoveSelection> read = MoveSelection::Parse(c.text);
        ASSERT_EQ(read.ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(read.error().kind, ErrorKind::Usage);
            EXPECT_EQ(read.error().detail, NotASelectionText());
            continue;
        }
        EXPECT_EQ(read->StartAlone(), c.startAlone);
        EXPECT_EQ(read->Select(10).moves, c.moves);
    }
    EXPECT_TRUE(MoveSelection().StartAlone());
    EXPECT_FALSE(MoveSelection::None().StartAlone());
    EXPECT_TRUE(MoveSelection::None().Select(10).moves.empty());
}

// What a selection names: each move once, the true count past the limit of the list, the first
// move beyond the record (a range that runs backwards once "last" is known names its start).
TEST(MoveSelection, SelectionsAreCountedWithoutAListOfThem) {
    struct Case {
        const char* text;
        int last;
        std::vector<int> moves;  // listed, at most 3
        size_t count;
        int beyond;
    };
    const Case cases[] = {
        {"4,2,4,0-2", 10, {4, 2, 0}, 4, -1},
        {"0-last", 1000000, {0, 1, 2}, 1000001, -1},
        {"0-last/2,1-last/2", 999999, {0, 2, 4}, 1000000, -1},
        {"5,0-20/10", 12, {5, 0, 10}, 4, 20},
        {"40-last", 30, {}, 0, 40},
        {"12-last", 10, {}, 0, 12},
        {"3-9/3,0-12/3,1-7/3", 12, {3, 6, 9}, 8, -1},
        {"2,15,1", 10, {2}, 3, 15},  // the list ends at the first move beyond
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SelectedMoves selected = MoveSelection::Parse(c.text)->Select(c.last, 3);
        EXPECT_EQ(selected.moves, c.moves);
        EXPECT_EQ(selected.count, c.count);
        EXPECT_EQ(selected.beyond, c.beyond);
    }
    // A million moves named over and over (a text of 40,000 characters): each looked at about
    // once, not once per mention.
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "0-999999,5-99999,0-last/2,1-last/2,";
    text += "999999";
    const Result<MoveSelection> read = MoveSelection::Parse(text);
    ASSERT_TRUE(read);
    const auto start = std::chrono::steady_clock::now();
    const SelectedMoves all = read->Select(1000000, 1000);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    EXPECT_EQ(all.count, 1000001u);
    EXPECT_EQ(all.moves.size(), 1000u);
}

// A move named twice: listed once, listed again, or the list ends there; whichever of a repeat
// and a move beyond the record comes first in the order named is the one found.
TEST(MoveSelection, RepeatsAreDroppedKeptOrRefused) {
    struct Case {
        const char* text;
        Repeats repeats;
        std::vector<int> moves;  // for a record of 10 moves
        int repeated, beyond;
    };
    const Case cases[] = {
        {"1,3,1,2", Repeats::Dropped, {1, 3, 2}, 1, -1},
        {"1,3,1,2", Repeats::Kept, {1, 3, 1, 2}, 1, -1},
        {"1,3,1,2", Repeats::Refused, {1, 3}, 1, -1},
        {"0-10,61,3-5", Repeats::Refused, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1, 61},
        {"0-5,3-5", Repeats::Refused, {0, 1, 2, 3, 4, 5}, 3, -1},
        {"1,1,12", Repeats::Refused, {1}, 1, 12},
        {"12,1,1", Repeats::Refused, {}, -1, 12},
        {"4-last/3,last", Repeats::Kept, {4, 7, 10, 10}, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SelectedMoves selected = MoveSelection::Parse(c.text)->Select(10, 1000, c.repeats);
        EXPECT_EQ(selected.moves, c.moves);
        EXPECT_EQ(selected.repeated, c.repeated);
        EXPECT_EQ(selected.beyond, c.beyond);
    }
}

TEST(MoveSelection, AMoveBeyondTheRecordSaysHowFarItWasRead) {
    GameRecord record;
    record.moves.resize(4);
    EXPECT_EQ(ErrorText(MoveBeyondRecord(9, record, "r.kif")), "r.kif: 9手目の局面はありません（読めた指し手は 4 手まで）");
    record.stop = "5手目を読めません";
    const Error e = MoveBeyondRecord(9, record);
    EXPECT_EQ(e.kind, ErrorKind::NoSuchMove);
    EXPECT_EQ(e.detail, "9手目の局面はありません（読めた指し手は 4 手まで。5手目を読めません）");
}

// The one sentence for a text that is no selection, after each face's name of its control:
// vorn-cli's --move and --diagrams (CLI11 puts "--move: " before a validator's sentence; the
// command-line test checks what is printed) and 棋譜の点訳's field.
TEST(MoveSelection, EveryFaceSaysTheSameSentence) {
    const std::string sentence = "N、last、または 10,20,30 や 0-60/10、40-last の形で指定してください";
    EXPECT_EQ(NotASelectionText(), sentence);
    GameRecord record;
    record.moves.resize(4);
    for (const char* typed : {"0,x", "5-2", "1,,2"}) {
        SCOPED_TRACE(typed);
        BrailleRecordRequest request;
        request.diagrams = DiagramsOf(typed);
        for (auto [face, words] : {std::pair{BrailleFace::CommandLine, "--diagrams: "}, std::pair{BrailleFace::Dialog, "図を入れる手："}}) {
            request.face = face;
            const Result<BrailleRecordPlan> refused = PlanBrailleRecord(record, request);
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().kind, ErrorKind::Usage);
            EXPECT_EQ(refused.error().detail, words + sentence);
        }
    }
    // A blank field names no diagram; one with only spaces too.
    for (const char* blank : {"", "  ", "\t"}) {
        const Result<MoveSelection> none = DiagramsOf(blank);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->ranges().size(), 0u);
    }
}

}  // namespace
}  // namespace vorn
