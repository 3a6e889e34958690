// Japanese braille for everything VORN writes as braille text: the kana → cell table, numbers
// with their number sign and the joining cell, the readings of shogi words, and the ASCII and
// Unicode forms of cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/error.h"

namespace vorn {

// A six-dot cell: bit i is dot i + 1 (dots 1-2-3 down the left column, 4-5-6 down the right).
using BrailleCell = uint8_t;
using BrailleCells = std::vector<BrailleCell>;

constexpr BrailleCell kBlankCell = 0;
constexpr BrailleCell kNumberSignCell = 0x3C;  // 数符 3-4-5-6
constexpr BrailleCell kJoinCell = 0x24;  // つなぎ符 3-6

// The cell of a digit 0..9 (the same cells as the dot picture's numbers).
BrailleCell DigitCell(int digit);

// Braille text ("ink" form): katakana, ASCII digits and blanks, as VORN builds its lines and
// shows them under the cells. Turns it into cells by the rules of Japanese braille: one cell (or
// a 濁音符/拗音符 and a cell) per kana, 長音符, 促音符, a number sign before each run of digits,
// and the joining cell between a digit and a following kana of the ア or ラ row. Characters it
// does not know give nothing; `CheckKanaText` keeps them out of user text.
BrailleCells CellsOfText(std::u32string_view text);

// Text a user typed for a title or a player's name: hiragana or katakana (full or half width),
// digits (ASCII or full width) and blanks. Gives the ink form (katakana, ASCII digits, single
// ASCII blanks, none at either end), or an Error (a Message) naming the first character that
// cannot be written.
Result<std::u32string> CheckKanaText(std::string_view utf8);

// The reading of a word of a written move, a start or an ending, from the one table of readings:
// 歩 → フ, 同 → ドー, 右 → ミギ, 打 → ウツ, 平手 → ヒラテ, 投了 … Empty for words not in it.
std::u32string_view ReadingOf(std::u32string_view word);

// One cell as Unicode braille (U+2800 + the cell) and as North American Braille ASCII.
char32_t UnicodeOfCell(BrailleCell cell);
char AsciiOfCell(BrailleCell cell);
// Unicode braille of cells, UTF-8.
std::string UnicodeBraille(const BrailleCells& cells);

}  // namespace vorn
