// KIF, KIFU and BOD records: a diagram or 手合割, then numbered moves.
#include "records/record_reading.h"

#include <algorithm>
#include <utility>

#include "records/kif_reader.h"
#include "shogi/start_positions.h"

namespace vorn::record_reading {

// The start of a KIF or KI2 record: its diagram or 手合割, and who moves first.
Result<bool> KifStart(const DecodedText& text, std::string_view path, const std::function<void(const Text& line)>& each,
                      const std::function<bool()>& anyMoves, Builder& b) {
    bool handicap = false, diagram = false;
    Text handicapName;
    Side toMove = Side::Sente;
    Result<Position> read = ReadKifDiagram(text, path, [&](const Text& line, bool) {
        each(line);
        if (line.empty()) return;
        const TextView t = TrimFront(line);
        if (t.substr(0, 3) == U"後手番" || t.substr(0, 3) == U"上手番") toMove = Side::Gote;
        if (t.find(U"+---------------------------+") != TextView::npos) diagram = true;
        if (t.substr(0, 3) == U"手合割" && t.find(U"平手") == TextView::npos) handicap = true;
        if (t.substr(0, 3) == U"手合割" && handicapName.empty())
            handicapName = TrimFront(t.substr(std::min<size_t>(4, t.size())));
    });
    if (!read && !read.error().detail.empty()) return read.error();
    std::optional<Position> pos;
    if (read) pos = *read;
    auto emptyBoard = [](const Position& p) {
        return std::all_of(p.Ban.begin(), p.Ban.end(), [](const auto& c) {
            return std::all_of(c.begin(), c.end(), [](Piece piece) { return piece.IsEmpty(); });
        });
    };
    if (handicap && !diagram && (!pos || emptyBoard(*pos))) {
        // 手合割：その他 (or a name of no standard start) without a diagram: the board stays
        // empty, as the diagram reader has always drawn it, and the moves have nowhere to start.
        if (!pos) {
            pos = Position{};
            pos->number = BoardNumberFromPath(path);
        }
        b.Start(*pos, Side::Sente);
        b.noStart = "開始局面がありません（手合割が「" + Utf8(handicapName) + "」で、局面図がありません）";
        return true;
    }
    if (!pos) {
        if (!anyMoves()) return NoStart(path);
        pos = StartBoard(StartPositions().front(), BoardNumberFromPath(path));  // a record of moves alone: the standard start
    }
    if (handicap && !diagram) toMove = Side::Gote;  // the stronger player (上手) moves first
    b.Start(*pos, toMove);
    return true;
}

bool StartsWithMoveNumber(TextView t) { return !t.empty() && t[0] >= U'0' && t[0] <= U'9'; }

// "  12 ７六歩(77)", "  13 同　歩(76)", "  99 投了": a number, blanks, then a move.
bool IsKifMoveLine(TextView t) {
    t = TrimFront(t);
    if (!StartsWithMoveNumber(t)) return false;
    while (!t.empty() && t[0] >= U'0' && t[0] <= U'9') t.remove_prefix(1);
    if (t.empty() || !IsBlank(t[0])) return false;
    t = TrimFront(t);
    if (t.empty()) return false;
    if ((t[0] >= U'１' && t[0] <= U'９') || t[0] == U'同') return true;
    for (const auto name : SpecialMoves())
        if (t.substr(0, name.size()) == name) return true;
    return false;
}

Result<GameRecord> ReadKif(const DecodedText& text, std::string_view path) {
    size_t moveLines = 0;
    Builder b;
    const Result<bool> started = KifStart(
        text, path, [&](const Text& line) { moveLines += IsKifMoveLine(line); }, [&] { return moveLines > 0; }, b);
    if (!started) return started.error();
    b.record.moves.reserve(moveLines);
    const DecodedLines lines(text);
    int lineNo = 0;
    for (const Text& line : lines) {
        TextView t = TrimFront(line);
        ++lineNo;
        if (t.substr(0, 2) == U"変化") break;  // the first variation ends the main line
        if (AtSummary(t, b, lineNo)) break;  // nothing after it belongs to the game
        if (!StartsWithMoveNumber(t)) continue;
        while (!t.empty() && t[0] >= U'0' && t[0] <= U'9') t.remove_prefix(1);
        if (t.empty() || !IsBlank(t[0])) continue;  // "2014/10/13 …" and the like
        if (!b.noStart.empty()) {
            b.Stop(lineNo, b.noStart);
            break;
        }
        Move move;
        std::string special;
        const Parsed parsed = ParseWrittenMove(t, b.board, b.Last(), move, special);
        if (parsed == Parsed::Special) {
            b.record.end = special;
            break;
        }
        const std::string written = Utf8(TrimFront(t).substr(0, TrimFront(t).find_first_of(U" 　(")));
        if (parsed == Parsed::Bad) {
            b.Stop(lineNo, "読めない指し手です: " + Utf8(TrimFront(t)));
            break;
        }
        if (!b.Play(move, lineNo, written)) break;
    }
    SetEnding(b.record, &b.summary);
    return std::move(b.record);
}

}  // namespace vorn::record_reading
