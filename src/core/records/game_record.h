// Game records in the common formats (KIF/KIFU, KI2, CSA, JKF, USI/SFEN): the start position
// and the moves of the main line, so that the position after any move can be drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/error.h"
#include "records/decoded_text.h"
#include "shogi/position.h"
#include "shogi/shogi_rules.h"

namespace vorn {

enum class RecordFormat { Kif, Ki2, Csa, Jkf, Usi };

// The format an extension names (any case): .kif .kifu .bod, .ki2 .ki2u, .csa, .jkf .json,
// .usi .sfen; nothing for other names.
std::optional<RecordFormat> FormatOfPath(std::string_view path);
// The format of a text from what it holds (pasted text, standard input).
RecordFormat DetectFormat(const DecodedText& text);
// A file's format: its extension, else its content.
RecordFormat FormatOf(std::string_view path, const DecodedText& text);

// How a game ended, from the special move that closed its main line (or a KI2 summary line).
enum class GameEnd {
    None,  // no special move
    Resign,  // 投了: the side to move lost
    Mate,  // 詰み: the side to move lost
    TimeUp,  // 切れ負け, 時間切れ: the side to move lost
    IllegalLoss,  // 反則負け: the side to move lost (or the side the file names)
    IllegalWin,  // 反則勝ち: the side to move won
    EnteringWin,  // 入玉勝ち: the side to move won
    Repetition,  // 千日手
    Jishogi,  // 持将棋
    Interrupted,  // 中断
    NoMate,  // 不詰
    Other  // any other special move (不戦勝, 封じ手, a draw …)
};

struct GameRecord {
    Position start;  // the start position as drawn; the board number comes from the file name
    Board startBoard;
    std::vector<Move> moves;  // the main line, as far as it could be read
    std::string end;  // the special move that ended the main line (投了, 千日手 …), if any
    GameEnd ending = GameEnd::None;  // what `end` (or a KI2 summary line) means
    std::optional<Side> winner;  // who won, for the endings that have a winner
    std::string stop;  // why reading stopped before the end (Japanese); empty when it did not
    int stopLine = 0;  // the line of the text where it stopped (1 = the first)
    // What the reader took otherwise than written, and why (Japanese: a KIF hand count beyond
    // the set, clamped or left as it was); empty when it took everything as written.
    std::string note;

    // The position after `n` moves of the main line (0: the start), as the picture draws it.
    Position PositionAfter(size_t n) const;
    Board BoardAfter(size_t n) const;
    // Move i (0-based) written KI2 style: "▲７六歩".
    std::string MoveTextAt(size_t i) const;
    // The side to move after the whole main line.
    Side SideToMoveAtEnd() const;
};

// Reads a record (the text may have been UTF-8, code page 932 or UTF-16 with its byte-order
// mark). When the text holds no start position and no moves: an error of kind
// NoPosition naming `path`, whose detail says why in Japanese (a field of the wrong type, an
// encoding it cannot read …), or is empty when the text simply holds no position.
Result<GameRecord> ReadGameRecord(const DecodedText& text, std::string_view path, RecordFormat format);

// The same of bytes held in memory (tests, tools): decoded once (DecodeInput), then read. The
// loader decodes its input itself, once, and passes the text on.
RecordFormat DetectFormat(std::string_view bytes);
Result<GameRecord> ReadGameRecord(std::string_view bytes, std::string_view path, RecordFormat format);

// The main line as `vorn-cli moves` lists it: "N move" a line, then how many moves were read
// with the ending in brackets, then the stop note. The ending and the stop note may quote the
// file: their control characters are written as \xNN.
std::string MovesListing(const GameRecord& record);

// What a face warns of when it opens a record: what the reader took otherwise than written, then
// where it stopped, each under its heading ("持駒の数を書かれたとおりには読めませんでした。",
// "棋譜を最後まで読めませんでした。"), escaped for the screen; empty when there is neither.
std::string ReadingNotice(const GameRecord& record);

}  // namespace vorn
