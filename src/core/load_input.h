// Loading an input, the one way both faces do it: a file, standard input or pasted bytes, and
// a selection of moves → the positions asked for (with the record they come from), or an Error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/error.h"
#include "records/game_record.h"
#include "records/move_selection.h"
#include "shogi/position.h"

namespace vorn {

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
    MoveSelection moves;  // the positions asked for; by default the start alone
    bool repeats = false;  // whether a position may be asked for twice
    bool needRecord = false;  // the record itself is wanted (not only the positions)
    // The positions are walked by the caller, one at a time (PositionWalk), not held: a long
    // selection of a long record then takes the moves' numbers alone.
    bool walkLater = false;
};

struct LoadedInput {
    std::string path;  // as in the source
    RecordFormat format = RecordFormat::Kif;
    bool ban = false;  // read as a BAN file (no record)
    std::optional<GameRecord> record;  // the record, when it was read (always with needRecord)
    std::vector<int> moves;  // the moves asked for, in the order asked
    std::vector<Position> positions;  // the position after each of them (none with walkLater and a record)
    // What the reader took otherwise than written (GameRecord::note), for the face to say; empty
    // when it took everything as written.
    std::string note;
};

// Reads the source and picks the positions asked for. A KIF file asked for its start position
// alone is drawn as the diagram reader reads it (the record is then read only when asked for
// or when that reader finds nothing). Errors: reading the bytes, no position, a bad BAN file,
// a move of a BAN file, a move beyond the record, a position asked for twice (Usage).
Result<LoadedInput> LoadInput(const InputSource& source, const LoadRequest& request);
// The same, taking pasted bytes over rather than copying them (a large paste is held once).
Result<LoadedInput> LoadInput(InputSource&& source, const LoadRequest& request);

// The positions of a loaded input, in the order asked, one at a time: those it holds, or those
// of its record, walked through the moves as they come (forward; from the start again only
// where the order asked goes back).
class PositionWalk {
public:
    explicit PositionWalk(const LoadedInput& loaded) : loaded_(&loaded) {}
    // The next position, or false after the last.
    bool Next(Position& pos);

private:
    const LoadedInput* loaded_;
    size_t next_ = 0;
    std::optional<Board> board_;
    int played_ = 0;
};

}  // namespace vorn
