// KIF, KIFU and BOD records: a diagram or 手合割, then numbered moves.
#include "records/record_reading.h"

#include <algorithm>
#include <utility>

#include "records/kif_reader.h"
#include "shogi/start_positions.h"

namespace vorn::record_reading {

// The start of a KIF or KI2 record: its diagram or 手合割, and who moves first.
Result<bool> KifStart(const DecodedText& text, std::string_view path, const std::function<void(std::string_view line)>& each,
                      const std::function<bool()>& anyMoves, Builder& b) {
    bool handicap = false, diagram = false;
    std::string handicapName;  // as a message quotes it
    Side toMove = Side::Sente;
    Result<Position> read = ReadKifDiagram(text, path, [&](std::string_view line) {
        each(line);
        const std::string_view t = TrimFrontUtf8(line);
        if (t.empty()) return;
        if (t.starts_with("後手番") || t.starts_with("上手番")) toMove = Side::Gote;
        if (t.find("+---------------------------+") != std::string_view::npos) diagram = true;
        if (t.starts_with("手合割")) {
            if (t.find("平手") == std::string_view::npos) handicap = true;
            if (handicapName.empty()) {
                // After 手合割 and the one character that follows it.
                std::string_view rest = t.substr(9);
                if (!rest.empty()) {
                    const auto lead = static_cast<unsigned char>(rest[0]);
                    rest.remove_prefix(std::min<size_t>(rest.size(), lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4));
                }
                handicapName = Excerpt(TrimFrontUtf8(rest));
            }
        }
    }, &b.record.note);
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
        b.noStart = "開始局面がありません（手合割が「" + handicapName + "」で、局面図がありません）";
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

bool IsKifMoveLine(std::string_view t) {
    static const std::vector<std::string> specials = [] {
        std::vector<std::string> names;
        for (const auto name : SpecialMoves()) names.push_back(Utf8(name));
        return names;
    }();
    t = TrimFrontUtf8(t);
    if (t.empty() || t[0] < '0' || t[0] > '9') return false;
    while (!t.empty() && t[0] >= '0' && t[0] <= '9') t.remove_prefix(1);
    if (t.empty() || !(t[0] == ' ' || t[0] == '\t' || t.starts_with("　"))) return false;
    t = TrimFrontUtf8(t);
    if (t.empty()) return false;
    // １ … ９ (EF BC 91 … EF BC 99) or 同.
    if (t.size() >= 3 && t.substr(0, 2) == "\xEF\xBC" && static_cast<unsigned char>(t[2]) >= 0x91 &&
        static_cast<unsigned char>(t[2]) <= 0x99)
        return true;
    if (t.starts_with("同")) return true;
    for (const std::string& name : specials)
        if (t.starts_with(name)) return true;
    return false;
}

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
    bool anyMoves = false;  // the moves are not counted: the list grows as they are read
    Builder b;
    const Result<bool> started = KifStart(
        text, path, [&](std::string_view line) { anyMoves = anyMoves || IsKifMoveLine(line); }, [&] { return anyMoves; }, b);
    if (!started) return started.error();
    // Room for as many moves as the text could hold (no move line is shorter than "1 同歩", 8
    // bytes): the pages the moves do not reach are never touched, and take no memory.
    b.record.moves.reserve(text.size() / 8);
    const std::string_view all = text.text();
    Text line;  // reused from line to line
    int lineNo = 0;
    for (size_t start = 0; start < all.size();) {
        const size_t end = LineEndFrom(all, start);
        const std::string_view raw = all.substr(start, end - start);
        start = end == all.size() ? end : end + (all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n' ? 2 : 1);
        ++lineNo;
        // A move line is first read as far as its first ')' ("  12 ７六歩(77)"): a move that can be
        // read and played from that is the move of the whole line, which is read (as
        // DecodedLines gives it) only for anything else.
        if (const size_t paren = raw.find(')');
            paren != std::string_view::npos && paren + 1 < raw.size() && raw.size() + 3 <= DecodedLines::kLongestLine &&
            b.noStart.empty()) {
            text.Widen(text.LineText(raw.substr(0, paren + 1)), line);
            TextView t = TrimFront(line);
            if (StartsWithMoveNumber(t)) {
                while (!t.empty() && t[0] >= U'0' && t[0] <= U'9') t.remove_prefix(1);
                Move move;
                std::string special;
                if (!t.empty() && IsBlank(t[0]) && ParseWrittenMove(t, b.board, b.Last(), move, special) == Parsed::Move &&
                    b.board.IsLegal(move)) {
                    b.Apply(move);
                    continue;
                }
            }
        }
        if (raw.empty()) {
            line.clear();
        } else if (text.WidenLine(raw, DecodedLines::kLongestLine, line)) {
            DecodedLines::KeepToLastBreak(line);
        }
        TextView t = TrimFront(line);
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
        if (parsed == Parsed::Bad) {
            b.Stop(lineNo, "読めない指し手です: " + Excerpt(TrimFront(t)));
            break;
        }
        if (!b.board.IsLegal(move)) {  // the move as written, for the note
            // As far as a message quotes it.
            b.Play(move, lineNo, Utf8(TrimFront(t).substr(0, std::min(TrimFront(t).find_first_of(U" 　("), kQuotedChars + 1))));
            break;
        }
        b.Apply(move);
    }
    SetEnding(b.record, &b.summary);
    return std::move(b.record);
}

}  // namespace vorn::record_reading
