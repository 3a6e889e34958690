// A game record written in Japanese braille: the document (title, players, start, numbered move
// lines, diagram captions, the end) laid out in pages of W × L cells, each opened by its page line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tactile/braille_cells.h"
#include "records/game_record.h"

namespace vorn {

// What a braille page can hold.
constexpr int kMinBrailleWidth = 16, kMaxBrailleWidth = 48;
constexpr int kMinBrailleLines = 3, kMaxBrailleLines = 50;
// The page of a double-sided braille book (22 lines is the usual single-sided page).
constexpr int kDefaultBrailleWidth = 32, kDefaultBrailleLines = 18;
// The most diagrams one record may have: each is a file or a tactile page of its own.
constexpr size_t kMaxBrailleDiagrams = 1000;
// The refusal of a longer list, in the words both faces show: "図は 1000 枚までです（指定された
// 図: N 枚）".
std::string TooManyDiagramsText(size_t asked);

struct BrailleOptions {
    int width = kDefaultBrailleWidth;
    int lines = kDefaultBrailleLines;
    std::vector<int> diagrams;  // the moves after which a diagram is taken (any order)
    std::u32string title;  // ink form (CheckKanaText); empty: キフ
    std::u32string sente;  // the ▲ player's name in ink form; empty: no line
    std::u32string gote;  // the △ player's name
};

// The start of a record, known by its position (board, hands, side to move).
enum class StartKind { Standard, Handicap, Other };
struct RecordStart {
    StartKind kind = StartKind::Other;
    std::u32string_view name;  // 平手, 香落ち … 十枚落ち; empty for another start
};
RecordStart StartOf(const Board& start);
// Whether the sides of a game from this start are シタテ and ウワテ (下手, 上手) rather than センテ and
// ゴテ: one of the ten handicaps, or any start other than the standard one with △ to move.
bool HandicapSides(const Board& start);

// The reading of a move written KI2 style ("▲７六歩" → 76フ, "△同　銀" → ドーギン,
// "▲５八金上" → 58キンアガル), in ink form.
std::u32string MoveReading(std::string_view moveText);

// One line: its cells and its ink form (the kana reading shown under it).
struct BrailleLine {
    BrailleCells cells;
    std::u32string text;
};

struct BrailleDiagram {
    int number = 0;  // 1, 2, … in the order of the moves
    int move = 0;  // the position after this many moves
    size_t page = 0;  // the text page (0-based) that holds its reference line
};

struct BrailleDocument {
    int width = kDefaultBrailleWidth;
    int lines = kDefaultBrailleLines;
    std::u32string title;  // as written on the title line (ink form)
    std::vector<std::vector<BrailleLine>> pages;  // each exactly `lines` lines, the first its page line
    std::vector<BrailleDiagram> diagrams;
};

// Whether every line of the document fits the width without a word cut: each move as the first
// of a line (its number, a blank, the move with its square before ドー), each diagram's caption,
// each word of the title (after its six blank cells) and of the players' names. Otherwise a Usage
// error whose sentence names the longest of them, as print writes it, and the width it needs:
// 「101手目 ▲５三銀左上不成」は 1 行 16 マスに入りません（23 マス以上にしてください）.
// The width is clamped as BuildBrailleDocument clamps it. It is found as the document is built
// (BuildCheckedBrailleDocument): who needs the document too asks for both at once.
Result<void> CheckBrailleWidth(const GameRecord& record, const BrailleOptions& options);

// The whole document. Diagram moves beyond the main line are left out; a start other than the
// standard one and the ten handicaps always has a diagram at move 0. Width and lines are
// clamped to the ranges above. A width that CheckBrailleWidth refuses still gives pages of at
// most W cells, with the too-long word cut over lines.
BrailleDocument BuildBrailleDocument(const GameRecord& record, const BrailleOptions& options);

// The document and what CheckBrailleWidth says of it, from one pass over the moves: each move's
// text is made once.
struct CheckedBrailleDocument {
    BrailleDocument doc;
    Result<void> fits;
};
CheckedBrailleDocument BuildCheckedBrailleDocument(const GameRecord& record, const BrailleOptions& options);

// Tests only: called each time a document's builder makes a move's text. Null: none.
void SetMoveTextHookForTesting(void (*hook)());

// The position a diagram shows, with its move as the board number.
Position DiagramPosition(const GameRecord& record, int move);

}  // namespace vorn
