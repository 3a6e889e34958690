// Which positions of a game record are asked for: the start (0), the position after N moves,
// after the last ("last"), or a list of these and of ranges with an optional step ("10,20,30",
// "0-60/10", "40-last"). Read once from its text; the moves it names are known once the record
// is (how many moves it holds).
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "io/error.h"
#include "records/game_record.h"

namespace vorn {

// What a selection names for a record: its moves in the order first named, as far as a limit;
// how many different moves it names in all (counted without a list of them, each move looked at
// about once however often the items name it); the first move named (in that order) beyond the
// record, -1 for none; and the first move named a second time before the list ends, -1 for none.
struct SelectedMoves {
    std::vector<int> moves;
    size_t count = 0;
    int beyond = -1;
    int repeated = -1;
};

// What the list does with a move named twice: lists it once, lists it again (a run to the
// embosser may send a position twice), or ends there (files named after the move would clash:
// `repeated` names it).
enum class Repeats { Dropped, Kept, Refused };

class MoveSelection {
public:
    // One item: the moves from `from` to `to` every `step`; kLast stands for the record's last.
    struct Range {
        static constexpr int kLast = -1;
        int from = 0;
        int to = 0;
        int step = 1;
    };

    // The start position alone ("0").
    MoveSelection() : ranges_{Range{}} {}
    // No move at all (no diagram, say); no text reads as this.
    static MoveSelection None() { return MoveSelection(std::vector<Range>{}); }

    // Reads a selection: numbers of up to six digits or "last", alone or as ranges "A-B" with an
    // optional step "A-B/S", separated by commas. A range that runs backwards ("5-2",
    // "last-5") is refused whatever the record; "40-last" is read, and names 40 as beyond a
    // record of 30 moves. Any other text (an empty one too) is a Usage error whose sentence says
    // the forms (NotASelectionText).
    static Result<MoveSelection> Parse(std::string_view text);

    // Whether it names the start position and nothing else ("0", "0-0").
    bool StartAlone() const;
    const std::vector<Range>& ranges() const { return ranges_; }

    // The moves it names for a record of `last` moves: listed in the order named, at most
    // `limit` of them; a list ends at the first move beyond the record, and with
    // Repeats::Refused at the first move named twice.
    SelectedMoves Select(int last, size_t limit = std::numeric_limits<size_t>::max(), Repeats repeats = Repeats::Dropped) const;

private:
    explicit MoveSelection(std::vector<Range> ranges) : ranges_(std::move(ranges)) {}
    std::vector<Range> ranges_;
};

// The sentence of a text that is no selection, as every face says it after the name of its
// option or field: "N、last、または 10,20,30 や 0-60/10、40-last の形で指定してください".
std::string NotASelectionText();

// A move beyond what the record holds, for the file at `path` (may be empty): "62手目の局面は
// ありません（読めた指し手は 61 手まで）", with the reader's note on where it stopped, if any.
Error MoveBeyondRecord(int move, const GameRecord& record, std::string path = {});

}  // namespace vorn
