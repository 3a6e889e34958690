// Reading one position out of a KIF game record.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "shogi/position.h"

namespace vorn {

// The board number a KIF file name carries: its last three characters before the extension,
// when they are ASCII digits spelling 1..999; 0 otherwise. `path` is UTF-8; '/' and '\' both
// separate folders.
int BoardNumberFromPath(std::string_view path);

// Reads the first board diagram, the hand lines of both players and the board number (from
// `path`) of a KIF file. The bytes may be UTF-8 (with or without a byte-order mark) or code
// page 932. A file without a diagram gives the start position its 手合割 line names, or an
// empty board. Never fails: a file that cannot be read (as ReadKifPosition refuses it) gives
// an empty board.
Position ReadKifBoard(std::string_view bytes, std::string_view path);
// The same, but nothing when the bytes hold no diagram, no hand line and no 手合割 line that
// names a start (an empty file, random bytes, a file of another kind), or when a hand line
// holds more of a kind than the set has (香五, 歩十九); `why` then says which (Japanese).
std::optional<Position> ReadKifPosition(std::string_view bytes, std::string_view path);
std::optional<Position> ReadKifPosition(std::string_view bytes, std::string_view path, std::string& why);
Position ReadKifBoard(std::istream& in, std::string_view path);

}  // namespace vorn
