// The BAN board file: the board number, the 81 squares and both hands as 96 integers.
#pragma once

#include <string>
#include <string_view>

#include "io/error.h"
#include "shogi/position.h"

namespace vorn {

// The file's text: four lines ending in CR LF; every square and hand value followed by a space.
std::string WriteBanText(const Position& pos);

// Reads 96 decimal integers separated by any white space: the position, or an Error of kind
// BadBan naming `path` whose detail says why (in Japanese) when the file has fewer values, a
// character that is not part of a number, or a value out of its range.
Result<Position> ReadBan(std::string_view text, std::string_view path);

}  // namespace vorn
