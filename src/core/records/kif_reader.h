// Reading one position out of a KIF game record.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "io/error.h"
#include "records/decoded_text.h"
#include "shogi/position.h"

namespace vorn {

// The board number a KIF file name carries: its last three characters before the extension,
// when they are ASCII digits spelling 1..999; 0 otherwise. `path` is UTF-8; '/' and '\' both
// separate folders.
int BoardNumberFromPath(std::string_view path);

// Reads the first board diagram, the hand lines of both players and the board number (from
// `path`) of a KIF file. The text may have been UTF-8 (with or without a byte-order mark),
// code page 932 or UTF-16 with its byte-order mark. A file without a diagram gives the start
// position its 手合割 line names, or an empty board. A hand count beyond the set is not taken as
// written: 飛三 and 角四 give 2, the largest count; 香五, 歩十九 leave the count as it was. Never
// fails: a file that cannot be read (as ReadKifPosition refuses it) gives an empty board.
Position ReadKifBoard(const DecodedText& text, std::string_view path);
// The same, but an Error of kind NoPosition naming `path` (its detail empty) when the text holds
// no diagram, no hand line and no 手合割 line that names a start (an empty file, random bytes, a
// file of another kind). `note`, when given, says in Japanese which hand counts were not taken as
// written, on which line, and what was taken; it is empty when all were.
Result<Position> ReadKifPosition(const DecodedText& text, std::string_view path, std::string* note = nullptr);

// The same of bytes held in memory (tests, tools): decoded once (DecodeInput), then read.
Position ReadKifBoard(std::string_view bytes, std::string_view path);
Result<Position> ReadKifPosition(std::string_view bytes, std::string_view path, std::string* note = nullptr);
Position ReadKifBoard(std::istream& in, std::string_view path);

}  // namespace vorn
