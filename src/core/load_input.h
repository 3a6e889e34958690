// Loading an input, the one way both faces do it: a file, standard input or pasted bytes, and
// a selection of moves → the positions asked for (with the record they come from), or an Error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/error.h"
#include "records/game_record.h"
#include "shogi/position.h"

namespace vorn {

// A selection of moves ("N", "last", or a list of numbers and ranges with an optional step:
// "10,20,30", "0-60/10", "40-last"). One item of the list, "last" standing for the record's
// last move.
struct MoveItem {
    static constexpr int kLast = -1;
    int from = 0;
    int to = 0;
    int step = 1;
};

// Reads a selection; false for text that is none of the forms above (a range running
// backwards, "5-2" or "last-5", is one of them whatever the record).
bool ParseMoveList(std::string_view text, std::vector<MoveItem>& items);

// The moves a selection names for a record of `last` moves: each different move once, in the
// order first named, at most `limit` of them listed; how many different moves it names in all
// (counted without a list of them, each move looked at about once however often the items name
// it); and the first move named (in that order) beyond `last`, -1
// for none. A range that runs backwards once "last" is known ("40-last" of 30 moves) names its
// start as beyond.
struct MoveSelection {
    std::vector<int> moves;
    size_t count = 0;
    int beyond = -1;
};
MoveSelection SelectMoves(const std::vector<MoveItem>& items, int last, size_t limit);

// SelectMoves of a selection's text; false for text that is not a selection or a range that
// runs backwards once "last" is known.
bool ParseMoveNumbers(std::string_view text, int last, size_t limit, MoveSelection& selected);

// Where the bytes come from.
struct InputSource {
    enum class Kind { File, Stdin, Pasted };
    Kind kind = Kind::File;
    std::string path;  // a file's path; "-" for standard input; empty for pasted bytes
    std::string bytes;  // the pasted bytes

    static InputSource File(std::string path) { return {Kind::File, std::move(path), {}}; }
    static InputSource Stdin() { return {Kind::Stdin, "-", {}}; }
    static InputSource Pasted(std::string bytes) { return {Kind::Pasted, {}, std::move(bytes)}; }
    // A path as the command line gives it: "-" is standard input.
    static InputSource Argument(const std::string& arg) { return arg == "-" ? Stdin() : File(arg); }
};

struct LoadRequest {
    // How a file is read: by its name (a BAN file by its extension, anything else as a record),
    // or as the one kind a dialog opened it for whatever its name; or as a file of a numbered
    // series (KifDiagram): its start position as the KIF diagram reader reads it, whatever its
    // name, and no record (the start alone, whatever `moves` says; an Error of kind NoPosition
    // when that reader finds none).
    enum class As { ByName, Record, Ban, KifDiagram };
    As as = As::ByName;
    std::string moves = "0";  // a selection as ParseMoveList reads it; "0": the start alone
    bool repeats = false;  // whether a position may be asked for twice
    bool needRecord = false;  // the record itself is wanted (not only the positions)
};

struct LoadedInput {
    std::string path;  // as in the source
    RecordFormat format = RecordFormat::Kif;
    bool ban = false;  // read as a BAN file (no record)
    std::optional<GameRecord> record;  // the record, when it was read (always with needRecord)
    std::vector<int> moves;  // the moves asked for, in the order asked
    std::vector<Position> positions;  // the position after each of them

    // The reader's note on where it stopped early; empty when it read to the end.
    const std::string& stop() const;
};

// Reads the source and picks the positions asked for. A KIF file asked for its start position
// alone is drawn as the diagram reader reads it (the record is then read only when asked for
// or when that reader finds nothing). Errors: reading the bytes, no position, a bad BAN file,
// a move of a BAN file, a move beyond the record, a position asked for twice (Usage).
Result<LoadedInput> LoadInput(const InputSource& source, const LoadRequest& request);

}  // namespace vorn
