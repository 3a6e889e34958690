#include "records/game_record.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

#include "records/kif_reader.h"
#include "io/text_decode.h"

namespace vorn {
namespace {

using Text = std::u32string;
using TextView = std::u32string_view;

std::string Utf8(TextView text) { return EncodeUtf8(text); }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'　'; }

TextView TrimFront(TextView s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

// Records keep going while the moves can be played; the first that cannot ends the main line.
struct Builder {
    GameRecord record;
    Board board;
    bool found = false;
    std::string noStart;  // why the moves have no start position to be played from, if so

    void Start(const Position& pos, Side toMove) {
        record.start = pos;
        board = Board::FromPosition(pos, toMove);
        record.startBoard = board;
        found = true;
    }
    bool Play(const Move& move, int line, std::string_view written) {
        if (!board.IsLegal(move)) return Stop(line, "指せない手です: " + std::string(written));
        board.Apply(move);
        record.moves.push_back(move);
        return true;
    }
    bool Stop(int line, const std::string& why) {
        record.stop =
            std::to_string(record.moves.size() + 1) + "手目（" + std::to_string(line) + "行目）で読み取りを終えました: " + why;
        record.stopLine = line;
        return false;
    }
    const Move* Last() const { return record.moves.empty() ? nullptr : &record.moves.back(); }
};

// --- Moves as KIF and KI2 write them ------------------------------------------------------

const std::vector<std::u32string_view>& SpecialMoves() {
    static const std::vector<std::u32string_view> names = {U"投了",     U"中断",     U"詰み",     U"千日手",   U"持将棋",
                                                           U"切れ負け", U"時間切れ", U"反則勝ち", U"反則負け", U"入玉勝ち",
                                                           U"不戦勝",   U"不戦敗",   U"封じ手",   U"不詰",     U"詰"};
    return names;
}

int FileDigit(char32_t c) {
    if (c >= U'１' && c <= U'９') return static_cast<int>(c - U'０');
    if (c >= U'1' && c <= U'9') return static_cast<int>(c - U'0');
    return 0;
}

int RankDigit(char32_t c) {
    static constexpr std::u32string_view kanji = U"一二三四五六七八九";
    const size_t k = kanji.find(c);
    if (k != std::u32string_view::npos) return static_cast<int>(k) + 1;
    return FileDigit(c);
}

int KindOfName(TextView text, size_t& used) {
    if (text.size() >= 2 && text[0] == U'成') {
        used = 2;
        if (text[1] == U'銀') return NG;
        if (text[1] == U'桂') return NK;
        if (text[1] == U'香') return NY;
        return -1;
    }
    used = 1;
    if (text.empty()) return -1;
    switch (text[0]) {
        case U'玉':
        case U'王': return OU;
        case U'飛': return HI;
        case U'龍':
        case U'竜': return RY;
        case U'角': return KA;
        case U'馬': return UM;
        case U'金': return KI;
        case U'銀': return GI;
        case U'全': return NG;
        case U'桂': return KE;
        case U'圭': return NK;
        case U'香': return KY;
        case U'杏': return NY;
        case U'歩': return FU;
        case U'と': return TO;
        default: return -1;
    }
}

enum class Parsed { Move, Special, Bad };

// One written move ("７六歩(77)", "同　銀右上", "５五角打", "投了"), to the legal move it names.
Parsed ParseWrittenMove(TextView text, const Board& board, const Move* previous, Move& move, std::string& special) {
    text = TrimFront(text);
    if (!text.empty() &&
        (text[0] == U'▲' || text[0] == U'△' || text[0] == U'☗' || text[0] == U'☖' || text[0] == U'▼' || text[0] == U'▽'))
        text.remove_prefix(1);
    for (const auto name : SpecialMoves())
        if (text.substr(0, name.size()) == name) {
            special = Utf8(name);
            return Parsed::Special;
        }
    size_t i = 0;
    int toFile = 0, toRank = 0;
    if (!text.empty() && text[0] == U'同') {
        if (!previous) return Parsed::Bad;
        toFile = previous->toFile;
        toRank = previous->toRank;
        i = 1;
        while (i < text.size() && IsBlank(text[i])) ++i;
    } else {
        if (text.size() < 2) return Parsed::Bad;
        toFile = FileDigit(text[0]);
        toRank = RankDigit(text[1]);
        i = 2;
    }
    if (!toFile || !toRank) return Parsed::Bad;
    size_t used = 0;
    const int kind = KindOfName(text.substr(i), used);
    if (kind < 0) return Parsed::Bad;
    i += used;
    RelativeWords words;
    bool promote = false;
    int fromFile = -1, fromRank = -1;
    for (; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'右')
            words.right = true;
        else if (c == U'左')
            words.left = true;
        else if (c == U'直')
            words.straight = true;
        else if (c == U'上' || c == U'行' || c == U'入')
            words.up = true;
        else if (c == U'引')
            words.back = true;
        else if (c == U'寄')
            words.sideways = true;
        else if (c == U'打')
            words.drop = true;
        else if (c == U'成')
            promote = true;
        else if (c == U'不' && i + 1 < text.size() && text[i + 1] == U'成')
            ++i;  // 不成: stays as it is
        else if (c == U'(' || c == U'（') {
            if (i + 2 >= text.size()) return Parsed::Bad;
            fromFile = FileDigit(text[i + 1]);
            fromRank = i + 2 < text.size() ? FileDigit(text[i + 2]) : 0;
            break;
        } else if (IsBlank(c) || c == U'+')
            break;
        else
            return Parsed::Bad;
    }
    if (fromFile >= 0) {  // KIF: the square it came from
        if (!fromFile || !fromRank) return Parsed::Bad;
        move = {fromFile, fromRank, toFile, toRank, kind, promote};
        return Parsed::Move;
    }
    if (words.drop && HandIndexOf(kind) >= 0) {
        move = {0, 0, toFile, toRank, kind, false};
        return Parsed::Move;
    }
    const std::vector<Move> fit = MovesMatching(board, toFile, toRank, kind, promote, words);
    if (fit.size() != 1) return Parsed::Bad;
    move = fit.front();
    return Parsed::Move;
}

// The lines of a text, decoded one at a time into one buffer as they are walked (as
// ForEachLine splits them), so that memory stays near the text's size whatever its lines.
class DecodedLines {
public:
    // No record has a line this long; the rest of a longer line is not decoded.
    static constexpr size_t kLongestLine = size_t{1} << 20;

    explicit DecodedLines(std::string_view bytes) : bytes_(bytes), encoding_(DetectEncoding(bytes)) {}

    class iterator {
    public:
        iterator(const DecodedLines& lines, size_t start) : lines_(&lines), start_(start) { Load(); }
        const Text& operator*() const { return text_; }
        iterator& operator++() {
            start_ = next_;
            Load();
            return *this;
        }
        bool operator!=(const iterator& other) const { return start_ != other.start_; }
        // True when the line was longer than kLongestLine: the text ends at the last blank
        // or move marker before the cut.
        bool cut() const { return cut_; }

    private:
        void Load() {
            const std::string_view bytes = lines_->bytes_;
            cut_ = false;
            if (start_ >= bytes.size()) {
                start_ = bytes.size();
                return;
            }
            const size_t end = LineEndFrom(bytes, start_);
            if (end == bytes.size()) {
                next_ = end;
            } else {
                next_ = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
            }
            cut_ = end - start_ > kLongestLine;
            if (end == start_) {
                text_.clear();
                return;
            }
            DecodeTextInto(bytes.substr(start_, std::min(end - start_, kLongestLine)), lines_->encoding_, text_);
            if (cut_) {
                const size_t keep = text_.find_last_of(U" \t　▲△☗☖");
                text_.resize(keep == Text::npos ? 0 : keep);
            }
        }
        const DecodedLines* lines_;
        size_t start_, next_ = 0;
        Text text_;
        bool cut_ = false;
    };
    iterator begin() const { return iterator(*this, 0); }
    iterator end() const { return iterator(*this, bytes_.size()); }

private:
    std::string_view bytes_;
    TextEncoding encoding_;
};

// The start of a KIF or KI2 record: its diagram or 手合割, and who moves first.
bool KifStart(std::string_view bytes, std::string_view path, const DecodedLines& lines, Builder& b, bool anyMoves) {
    std::optional<Position> pos = ReadKifPosition(bytes, path);
    bool handicap = false, diagram = false;
    Text handicapName;
    Side toMove = Side::Sente;
    for (const Text& line : lines) {
        if (line.empty()) continue;
        const TextView t = TrimFront(line);
        if (t.substr(0, 3) == U"後手番" || t.substr(0, 3) == U"上手番") toMove = Side::Gote;
        if (t.find(U"+---------------------------+") != TextView::npos) diagram = true;
        if (t.substr(0, 3) == U"手合割" && t.find(U"平手") == TextView::npos) handicap = true;
        if (t.substr(0, 3) == U"手合割" && handicapName.empty())
            handicapName = TrimFront(t.substr(std::min<size_t>(4, t.size())));
    }
    auto emptyBoard = [](const Position& p) {
        return std::all_of(p.Ban.begin(), p.Ban.end(),
                           [](const auto& c) { return std::all_of(c.begin(), c.end(), [](int code) { return code == 0; }); });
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
        if (!anyMoves) return false;
        pos = ReadKifPosition("手合割：平手\n", path);  // a record of moves alone: the standard start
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

std::optional<GameRecord> ReadKif(std::string_view bytes, std::string_view path) {
    const DecodedLines lines(bytes);
    size_t moveLines = 0;
    for (const Text& line : lines)
        if (IsKifMoveLine(line)) ++moveLines;
    const bool anyMoves = moveLines > 0;
    Builder b;
    if (!KifStart(bytes, path, lines, b, anyMoves)) return std::nullopt;
    b.record.moves.reserve(moveLines);
    int lineNo = 0;
    for (const Text& line : lines) {
        TextView t = TrimFront(line);
        ++lineNo;
        if (t.substr(0, 2) == U"変化") break;  // the first variation ends the main line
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
    return std::move(b.record);
}

std::optional<GameRecord> ReadKi2(std::string_view bytes, std::string_view path) {
    const DecodedLines lines(bytes);
    auto isMarker = [](char32_t c) { return c == U'▲' || c == U'△' || c == U'☗' || c == U'☖'; };
    size_t markers = 0;  // at least the number of moves
    for (const Text& line : lines) {
        const TextView t = TrimFront(line);
        if (!t.empty() && t[0] != U'*' && t[0] != U'#' && isMarker(t[0]))
            markers += static_cast<size_t>(std::count_if(t.begin(), t.end(), isMarker));
    }
    const bool anyMoves = markers > 0;
    Builder b;
    if (!KifStart(bytes, path, lines, b, anyMoves)) return std::nullopt;
    b.record.moves.reserve(markers);
    Text joined;  // one move without its blanks, reused
    int lineNo = 0;
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        const TextView t = TrimFront(*line);
        ++lineNo;
        if (t.substr(0, 2) == U"変化") break;
        if (t.empty() || !isMarker(t[0])) continue;
        if (!b.noStart.empty()) {
            b.Stop(lineNo, b.noStart);
            break;
        }
        bool stop = false;
        for (size_t i = 0; i < t.size() && !stop;) {
            size_t end = i + 1;
            while (end < t.size() && !isMarker(t[end]) && !IsBlank(t[end])) ++end;
            const TextView token = t.substr(i, end - i);
            // "同　歩": the full-width space after 同 belongs to the move.
            size_t next = end;
            TextView written = token;
            if (token.size() == 2 && token[1] == U'同') {
                while (next < t.size() && IsBlank(t[next])) ++next;
                size_t tail = next;
                while (tail < t.size() && !isMarker(t[tail]) && !IsBlank(t[tail])) ++tail;
                written = t.substr(i, tail - i);
                next = tail;
            }
            Move move;
            std::string special;
            joined.assign(written);
            joined.erase(std::remove_if(joined.begin() + 1, joined.end(), IsBlank), joined.end());
            const Parsed parsed = ParseWrittenMove(joined, b.board, b.Last(), move, special);
            if (parsed == Parsed::Special) {
                b.record.end = special;
                stop = true;
            } else if (parsed == Parsed::Bad) {
                b.Stop(lineNo, "読めない指し手です: " + Utf8(written));
                stop = true;
            } else if (!b.Play(move, lineNo, Utf8(written))) {
                stop = true;
            }
            i = next;
            while (i < t.size() && IsBlank(t[i])) ++i;
        }
        if (stop) break;
        if (line.cut()) {
            b.Stop(lineNo, "行が長すぎるため、この先は読みません");
            break;
        }
    }
    return std::move(b.record);
}

// --- CSA ----------------------------------------------------------------------------------

int KindOfCsa(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, int>, 14> names = {{{"OU", OU},
                                                                                {"HI", HI},
                                                                                {"RY", RY},
                                                                                {"KA", KA},
                                                                                {"UM", UM},
                                                                                {"KI", KI},
                                                                                {"GI", GI},
                                                                                {"NG", NG},
                                                                                {"KE", KE},
                                                                                {"NK", NK},
                                                                                {"KY", KY},
                                                                                {"NY", NY},
                                                                                {"FU", FU},
                                                                                {"TO", TO}}};
    for (auto [n, k] : names)
        if (n == name) return k;
    return -1;
}

std::optional<GameRecord> ReadCsa(std::string_view bytes, std::string_view path) {
    Builder b;
    size_t moveLines = 0;  // room for the moves, one a line as they are mostly written
    ForEachLine(bytes, [&](std::string_view line) { moveLines += line.size() >= 7 && (line[0] == '+' || line[0] == '-'); });
    b.record.moves.reserve(moveLines);
    Board setup;
    setup.SetToMove(Side::Sente);
    bool started = false, anyPosition = false;
    int lineNo = 0;
    bool stop = false;
    auto start = [&] {
        if (started) return;
        Position pos = setup.ToPosition(BoardNumberFromPath(path));
        b.Start(pos, setup.toMove());
        b.board = setup;
        b.record.startBoard = setup;
        started = true;
    };
    ForEachLine(bytes, [&](std::string_view line) {
        ++lineNo;
        if (stop) return;
        if (!line.empty() && line[0] == '\'') return;  // a comment
        size_t from = 0;
        while (from <= line.size() && !stop) {
            size_t comma = line.find(',', from);
            if (comma == std::string_view::npos) comma = line.size();
            std::string_view st = line.substr(from, comma - from);
            from = comma + 1;
            while (!st.empty() && (st.back() == ' ' || st.back() == '\t')) st.remove_suffix(1);
            if (st.empty()) continue;
            if (st == "PI" || st.substr(0, 2) == "PI") {
                setup = Board::Start();
                for (size_t i = 2; i + 4 <= st.size(); i += 4) {
                    const int f = st[i] - '0', r = st[i + 1] - '0';
                    if (f >= 1 && f <= 9 && r >= 1 && r <= 9) setup.Set(f, r, 0);
                }
                anyPosition = true;
            } else if (st.size() >= 2 && st[0] == 'P' && st[1] >= '1' && st[1] <= '9') {
                const int rank = st[1] - '0';
                for (int c = 0; c < 9; ++c) {
                    const size_t at = 2 + 3 * static_cast<size_t>(c);
                    if (at + 3 > st.size()) break;
                    const std::string_view cell = st.substr(at, 3);
                    const int kind = KindOfCsa(cell.substr(1));
                    setup.Set(9 - c, rank,
                              kind < 0 || (cell[0] != '+' && cell[0] != '-')
                                  ? 0
                                  : CodeFor(cell[0] == '+' ? Side::Sente : Side::Gote, kind));
                }
                anyPosition = true;
            } else if (st.size() >= 2 && st[0] == 'P' && (st[1] == '+' || st[1] == '-')) {
                const Side side = st[1] == '+' ? Side::Sente : Side::Gote;
                for (size_t i = 2; i + 4 <= st.size(); i += 4) {
                    const int f = st[i] - '0', r = st[i + 1] - '0';
                    const std::string_view name = st.substr(i + 2, 2);
                    if (f == 0 && r == 0 && name == "AL") {
                        // Every piece not yet placed goes to this hand.
                        constexpr std::array<int, kHandKindCount> full = {2, 2, 4, 4, 4, 4, 18};
                        std::array<int, kHandKindCount> used{};
                        for (int ff = 1; ff <= 9; ++ff)
                            for (int rr = 1; rr <= 9; ++rr)
                                if (const int code = setup.At(ff, rr); code && KindOfCode(code) != OU)
                                    ++used[HandIndexOf(KindOfCode(code))];
                        for (int h = 0; h < kHandKindCount; ++h)
                            used[h] += setup.Hand(Side::Sente, h) + setup.Hand(Side::Gote, h);
                        for (int h = 0; h < kHandKindCount; ++h)
                            setup.SetHand(side, h, setup.Hand(side, h) + std::max(0, full[h] - used[h]));
                        continue;
                    }
                    const int kind = KindOfCsa(name);
                    if (kind < 0) continue;
                    if (f == 0 && r == 0) {
                        if (HandIndexOf(kind) >= 0)
                            setup.SetHand(side, HandIndexOf(kind), setup.Hand(side, HandIndexOf(kind)) + 1);
                    } else if (f >= 1 && f <= 9 && r >= 1 && r <= 9) {
                        setup.Set(f, r, CodeFor(side, kind));
                    }
                }
                anyPosition = true;
            } else if (st == "+" || st == "-") {
                setup.SetToMove(st == "+" ? Side::Sente : Side::Gote);
                anyPosition = true;
                start();
            } else if ((st[0] == '+' || st[0] == '-') && st.size() >= 7) {
                if (!started) {
                    if (!anyPosition) setup = Board::Start();
                    setup.SetToMove(st[0] == '+' ? Side::Sente : Side::Gote);
                    start();
                }
                const int ff = st[1] - '0', fr = st[2] - '0', tf = st[3] - '0', tr = st[4] - '0';
                const int after = KindOfCsa(st.substr(5, 2));
                const Side side = st[0] == '+' ? Side::Sente : Side::Gote;
                bool ok = after >= 0 && tf >= 1 && tf <= 9 && tr >= 1 && tr <= 9 && side == b.board.toMove();
                Move move;
                if (ok && ff == 0 && fr == 0) {
                    move = {0, 0, tf, tr, after, false};
                } else if (ok && ff >= 1 && ff <= 9 && fr >= 1 && fr <= 9 && b.board.At(ff, fr) != 0) {
                    const int before = KindOfCode(b.board.At(ff, fr));
                    move = {ff, fr, tf, tr, before, before != after};
                    // The code names the piece that moves, or its promoted form when it promotes.
                    ok = after == before || (CanPromote(before) && after == Promoted(before));
                } else {
                    ok = false;
                }
                if (!ok) {
                    b.Stop(lineNo, "読めない指し手です: " + std::string(st));
                    stop = true;
                } else if (!b.Play(move, lineNo, st)) {
                    stop = true;
                }
            } else if (st[0] == '%') {
                if (!started && anyPosition) start();
                b.record.end = std::string(st.substr(1));
                stop = true;
            }
        }
    });
    if (!started && anyPosition) start();
    if (!started) return std::nullopt;
    return std::move(b.record);
}

// --- JKF ----------------------------------------------------------------------------------

// Read as a stream of JSON events (a document tree of a long game would take many times the
// text's size); every field that is used is checked for its type and range.
struct JkfMove {  // one entry of "moves" as written
    int8_t fromX = 0, fromY = 0, toX = 0, toY = 0, piece = -1;
    bool isMove = false, special = false, hasFrom = false, hasTo = false, same = false, promote = false;
    uint32_t index = 0;  // its place in "moves"
    uint32_t line = 0;
};

// The bytes of the text, counting the line ends that the parser has read past.
struct LineCountingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    const char* at = nullptr;
    size_t* lines = nullptr;
    reference operator*() const { return *at; }
    LineCountingIterator& operator++() {
        if (*at == '\n') ++*lines;
        ++at;
        return *this;
    }
    LineCountingIterator operator++(int) {
        LineCountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const LineCountingIterator& other) const { return at == other.at; }
    bool operator!=(const LineCountingIterator& other) const { return at != other.at; }
};

class JkfEvents : public nlohmann::json_sax<nlohmann::json> {
public:
    enum class Slot {
        Ignore,
        Root,
        Initial,
        Preset,
        Data,
        Color,
        Board,
        Column,
        Cell,
        CellColor,
        CellKind,
        Hands,
        Hand,
        HandCount,
        Moves,
        Entry,
        Move,
        Special,
        From,
        To,
        X,
        Y,
        Piece,
        Same,
        Promote
    };

    explicit JkfEvents(const size_t& lines) : lines_(lines) {}

    // What the text gave.
    std::string preset = "HIRATE";
    bool hasData = false;
    Board setup;
    std::vector<JkfMove> moves;
    std::string special;
    std::string startError;  // a field of the start position that cannot be read
    std::string moveError;  // the same for the entry of `moves` after the last one kept
    size_t moveErrorLine = 0;
    size_t syntaxLine = 0;  // the line of a JSON syntax error, 0 when there is none

    bool null() override { return Scalar(Type::Null, 0, false, nullptr, "null"); }
    bool boolean(bool value) override { return Scalar(Type::Boolean, 0, value, nullptr, value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override {
        return Scalar(Type::Integer, value, false, nullptr, std::to_string(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        // Beyond any range a field takes: kept out of range, shown as written.
        return Scalar(Type::Integer, value > 1000 ? 1000 : static_cast<int64_t>(value), false, nullptr, std::to_string(value));
    }
    bool number_float(number_float_t, const string_t& written) override {
        return Scalar(Type::Float, 0, false, nullptr, written);
    }
    bool string(string_t& value) override { return Scalar(Type::String, 0, false, &value, "\"" + value.substr(0, 40) + "\""); }
    bool binary(binary_t&) override { return Scalar(Type::Null, 0, false, nullptr, "binary"); }
    bool start_object(std::size_t) override { return Open(false); }
    bool start_array(std::size_t) override { return Open(true); }
    bool key(string_t& name) override {
        levels_.back().key = name;
        return true;
    }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        syntaxLine = lines_ + 1;
        return false;
    }

private:
    enum class Type { Null, Boolean, Integer, Float, String, Object, Array };
    struct Level {
        Slot slot;
        bool array;
        size_t index = 0;
        std::string key;
    };

    // The slot of the value that comes next, from where it stands.
    Slot Next() const {
        if (levels_.empty()) return Slot::Root;
        const Level& in = levels_.back();
        const std::string& k = in.key;
        switch (in.slot) {
            case Slot::Root: return k == "initial" ? Slot::Initial : k == "moves" ? Slot::Moves : Slot::Ignore;
            case Slot::Initial: return k == "preset" ? Slot::Preset : k == "data" ? Slot::Data : Slot::Ignore;
            case Slot::Data:
                return k == "color" ? Slot::Color : k == "board" ? Slot::Board : k == "hands" ? Slot::Hands : Slot::Ignore;
            case Slot::Board: return in.index < 9 ? Slot::Column : Slot::Ignore;
            case Slot::Column: return in.index < 9 ? Slot::Cell : Slot::Ignore;
            case Slot::Cell: return k == "color" ? Slot::CellColor : k == "kind" ? Slot::CellKind : Slot::Ignore;
            case Slot::Hands: return in.index < 2 ? Slot::Hand : Slot::Ignore;
            case Slot::Hand: return Slot::HandCount;
            case Slot::Moves: return collecting_ ? Slot::Entry : Slot::Ignore;
            case Slot::Entry: return k == "move" ? Slot::Move : k == "special" ? Slot::Special : Slot::Ignore;
            case Slot::Move:
                return k == "from"      ? Slot::From
                       : k == "to"      ? Slot::To
                       : k == "piece"   ? Slot::Piece
                       : k == "same"    ? Slot::Same
                       : k == "promote" ? Slot::Promote
                                        : Slot::Ignore;
            case Slot::From:
            case Slot::To: return k == "x" ? Slot::X : k == "y" ? Slot::Y : Slot::Ignore;
            default: return Slot::Ignore;
        }
    }

    // Where the next value stands, as a JSON path: "moves[3].move.to.x".
    std::string Where() const {
        std::string path;
        for (const Level& level : levels_) {
            if (level.array)
                path += "[" + std::to_string(level.index) + "]";
            else
                path += (path.empty() ? "" : ".") + level.key;
        }
        return path;
    }

    static const char* TypeName(Slot slot) {
        switch (slot) {
            case Slot::Root:
            case Slot::Initial:
            case Slot::Data:
            case Slot::Cell:
            case Slot::Hand:
            case Slot::Entry:
            case Slot::Move:
            case Slot::From:
            case Slot::To: return "オブジェクト";
            case Slot::Board:
            case Slot::Column:
            case Slot::Hands:
            case Slot::Moves: return "配列";
            case Slot::Preset:
            case Slot::CellKind:
            case Slot::Special:
            case Slot::Piece: return "文字列";
            case Slot::Same:
            case Slot::Promote: return "true か false の値";
            case Slot::Color:
            case Slot::CellColor: return "0 か 1 の整数";
            case Slot::HandCount: return "0 から 18 の整数";
            case Slot::X:
            case Slot::Y: return "1 から 9 の整数";
            default: return "";
        }
    }

    static bool Fits(Slot slot, Type type) {
        switch (slot) {
            case Slot::Root:
            case Slot::Initial:
            case Slot::Data:
            case Slot::Cell:
            case Slot::Hand:
            case Slot::Entry:
            case Slot::Move:
            case Slot::To: return type == Type::Object;
            case Slot::From: return type == Type::Object || type == Type::Null;  // null: a drop
            case Slot::Board:
            case Slot::Column:
            case Slot::Hands:
            case Slot::Moves: return type == Type::Array;
            case Slot::Preset:
            case Slot::CellKind:
            case Slot::Special:
            case Slot::Piece: return type == Type::String;
            case Slot::Same:
            case Slot::Promote: return type == Type::Boolean;
            case Slot::Color:
            case Slot::CellColor:
            case Slot::HandCount:
            case Slot::X:
            case Slot::Y: return type == Type::Integer;
            default: return true;
        }
    }

    // A field that cannot be read: the start position is lost, or the main line ends before
    // the entry it is in.
    bool Refuse(const std::string& why) {
        const std::string text = "JKF の " + Where() + " が" + why;
        if (!levels_.empty() && levels_.front().slot == Slot::Root && levels_.front().key == "moves") {
            if (moveError.empty() && collecting_) {
                moveError = text;
                moveErrorLine = lines_ + 1;
                if (levels_.size() >= 2 && !moves.empty() && moves.back().index == levels_[1].index) {
                    moveErrorLine = moves.back().line;
                    moves.pop_back();
                }
                collecting_ = false;
            }
            return true;
        }
        if (startError.empty()) startError = text;
        return true;
    }

    bool Check(Slot slot, Type type, const std::string& shown) {
        if (slot == Slot::Ignore || Fits(slot, type)) return true;
        Refuse(" " + std::string(TypeName(slot)) + "ではありません" + (shown.empty() ? "" : "（" + shown + "）"));
        return false;
    }

    bool Open(bool array) {
        const Slot slot = Next();
        if (levels_.empty() && array) {
            startError = "JKF の最上位がオブジェクトではありません";
            levels_.push_back({Slot::Ignore, array, 0, {}});
            return true;
        }
        const bool fits = Check(slot, array ? Type::Array : Type::Object, array ? "配列" : "オブジェクト");
        levels_.push_back({fits ? slot : Slot::Ignore, array, 0, {}});
        if (fits && slot == Slot::Cell) {
            cellColor_ = 0;
            cellKind_ = -1;
        }
        if (fits && slot == Slot::Entry) {
            JkfMove entry;
            entry.index = static_cast<uint32_t>(levels_[levels_.size() - 2].index);
            entry.line = static_cast<uint32_t>(std::min<size_t>(lines_ + 1, UINT32_MAX));
            moves.push_back(entry);
        }
        if (fits && slot == Slot::Data) hasData = true;
        if (fits && slot == Slot::Move && collecting_) moves.back().isMove = true;
        if (fits && slot == Slot::From && collecting_) moves.back().hasFrom = true;
        if (fits && slot == Slot::To && collecting_) moves.back().hasTo = true;
        return true;
    }

    bool Close() {
        const Level closed = levels_.back();
        levels_.pop_back();
        if (closed.slot == Slot::Cell && cellKind_ >= 0 && levels_.size() >= 2) {
            const int x = static_cast<int>(levels_[levels_.size() - 2].index), y = static_cast<int>(levels_.back().index);
            setup.Set(x + 1, y + 1, CodeFor(cellColor_ == 0 ? Side::Sente : Side::Gote, cellKind_));
        }
        if (closed.slot == Slot::Entry && collecting_ && !moves.empty()) {
            const JkfMove& entry = moves.back();
            if (entry.special)
                collecting_ = false;  // the main line ends here
            else if (!entry.isMove)
                moves.pop_back();  // comments and the like
        }
        Advance();
        return true;
    }

    void Advance() {
        if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
    }

    bool Scalar(Type type, int64_t number, bool flag, const std::string* text, const std::string& shown) {
        const Slot slot = Next();
        if (levels_.empty()) {
            startError = "JKF の最上位がオブジェクトではありません";
            return true;
        }
        if (!Check(slot, type, shown)) {
            Advance();
            return true;
        }
        auto inRange = [&](int64_t low, int64_t high) {
            if (number >= low && number <= high) return true;
            Refuse(" " + std::string(TypeName(slot)) + "ではありません（" + shown + "）");
            return false;
        };
        JkfMove* entry = collecting_ && !moves.empty() ? &moves.back() : nullptr;
        const bool fromSide = levels_.back().slot == Slot::From;
        switch (slot) {
            case Slot::Preset: preset = *text; break;
            case Slot::Color:
                if (inRange(0, 1)) setup.SetToMove(number == 0 ? Side::Sente : Side::Gote);
                break;
            case Slot::CellColor:
                if (inRange(0, 1)) cellColor_ = static_cast<int>(number);
                break;
            case Slot::CellKind: {
                const int kind = KindOfCsa(*text);
                if (kind < 0)
                    Refuse(" 駒の名前ではありません（" + shown + "）");
                else
                    cellKind_ = kind;
                break;
            }
            case Slot::HandCount: {
                const int kind = KindOfCsa(levels_.back().key);
                if (kind < 0 || HandIndexOf(kind) < 0)
                    Refuse(" 持駒の名前ではありません");
                else if (inRange(0, 18)) {
                    const Side side = levels_[levels_.size() - 2].index == 0 ? Side::Sente : Side::Gote;
                    setup.SetHand(side, HandIndexOf(kind), static_cast<int>(number));
                }
                break;
            }
            case Slot::Special:
                if (entry) {
                    entry->special = true;
                    special = *text;
                }
                break;
            case Slot::Piece:
                if (!entry) break;
                if (const int kind = KindOfCsa(*text); kind >= 0)
                    entry->piece = static_cast<int8_t>(kind);
                else
                    Refuse(" 駒の名前ではありません（" + shown + "）");
                break;
            case Slot::Same:
                if (entry) entry->same = flag;
                break;
            case Slot::Promote:
                if (entry) entry->promote = flag;
                break;
            case Slot::From:  // null
                if (entry) entry->hasFrom = false;
                break;
            case Slot::X:
            case Slot::Y:
                if (entry && inRange(1, 9)) {
                    int8_t& field =
                        fromSide ? (slot == Slot::X ? entry->fromX : entry->fromY) : (slot == Slot::X ? entry->toX : entry->toY);
                    field = static_cast<int8_t>(number);
                }
                break;
            default: break;
        }
        Advance();
        return true;
    }

    const size_t& lines_;
    std::vector<Level> levels_;
    bool collecting_ = true;
    int cellColor_ = 0, cellKind_ = -1;  // the cell being read; placed when it closes
};

std::optional<GameRecord> ReadJkf(std::string_view bytes, std::string_view path, std::string& why) {
    size_t lines = 0;
    JkfEvents events(lines);
    const LineCountingIterator first{bytes.data(), &lines}, last{bytes.data() + bytes.size(), &lines};
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(first, last, &events);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed) {
        why = events.syntaxLine ? "JKF の " + std::to_string(events.syntaxLine) + "行目で JSON の書き方が誤っています"
                                : "JKF として読めません";
        return std::nullopt;
    }
    if (!events.startError.empty()) {
        why = events.startError;
        return std::nullopt;
    }
    Builder b;
    static const std::vector<std::pair<std::string_view, std::string_view>> presets = {
        {"HIRATE", "平手"},    {"KY", "香落ち"},      {"KY_R", "右香落ち"},  {"KA", "角落ち"},
        {"HI", "飛車落ち"},    {"HIKY", "飛香落ち"},  {"2", "二枚落ち"},     {"3", "三枚落ち"},
        {"4", "四枚落ち"},     {"5", "五枚落ち"},     {"5_L", "左五枚落ち"}, {"6", "六枚落ち"},
        {"7_L", "左七枚落ち"}, {"7_R", "右七枚落ち"}, {"8", "八枚落ち"},     {"10", "十枚落ち"}};
    const std::string& preset = events.preset;
    const auto named = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.first == preset; });
    if (named != presets.end()) {
        const std::optional<Position> pos = ReadKifPosition("手合割：" + std::string(named->second) + "\n", path);
        b.Start(*pos, preset == "HIRATE" ? Side::Sente : Side::Gote);
    } else {
        if (!events.hasData) {
            why = "JKF の initial.data がありません（initial.preset が「" + preset + "」）";
            return std::nullopt;
        }
        const Board& setup = events.setup;
        b.Start(setup.ToPosition(BoardNumberFromPath(path)), setup.toMove());
        b.board = setup;
        b.record.startBoard = setup;
    }
    b.record.moves.reserve(events.moves.size());
    for (const JkfMove& entry : events.moves) {
        const std::string where = "moves[" + std::to_string(entry.index) + "]";
        const int line = static_cast<int>(std::min<uint32_t>(entry.line, INT32_MAX));
        if (entry.special) {
            b.record.end = events.special;
            break;
        }
        std::string missing;
        if (entry.piece < 0)
            missing = where + ".move.piece";
        else if (!entry.hasTo && !(entry.same && b.Last()))
            missing = where + ".move.to";
        else if (entry.hasTo && (!entry.toX || !entry.toY))
            missing = where + ".move.to の " + (entry.toX ? "y" : "x");
        else if (entry.hasFrom && (!entry.fromX || !entry.fromY))
            missing = where + ".move.from の " + (entry.fromX ? "y" : "x");
        if (!missing.empty()) {
            b.Stop(line, "JKF の " + missing + " がありません");
            return std::move(b.record);
        }
        const int tx = entry.hasTo ? entry.toX : b.Last()->toFile, ty = entry.hasTo ? entry.toY : b.Last()->toRank;
        const Move move = entry.hasFrom ? Move{entry.fromX, entry.fromY, tx, ty, entry.piece, entry.promote}
                                        : Move{0, 0, tx, ty, entry.piece, false};
        if (!b.Play(move, line, "moves の " + std::to_string(entry.index) + " 番目")) return std::move(b.record);
    }
    if (!events.moveError.empty() && b.record.end.empty()) {
        // The entry after the last one kept could not be read.
        b.Stop(static_cast<int>(std::min<size_t>(events.moveErrorLine, INT32_MAX)), events.moveError);
    }
    return std::move(b.record);
}

// --- USI / SFEN ---------------------------------------------------------------------------

// What is wrong with SFEN words that ParseSfen refuses (Japanese), naming the part.
std::string SfenFault(const std::vector<std::string_view>& sfen) {
    if (sfen.empty()) return "SFEN がありません";
    if (!ParseSfen(std::string(sfen[0]) + " b -")) return "SFEN の盤面「" + std::string(sfen[0].substr(0, 40)) + "」が読めません";
    if (sfen.size() < 2) return "SFEN に手番がありません（盤面の後に b か w）";
    if (sfen[1] != "b" && sfen[1] != "w")
        return "SFEN の手番「" + std::string(sfen[1].substr(0, 20)) + "」が b でも w でもありません";
    if (sfen.size() < 3) return "SFEN に持駒がありません（持駒がなければ -）";
    if (!ParseSfen(std::string(sfen[0]) + " b " + std::string(sfen[2])))
        return "SFEN の持駒「" + std::string(sfen[2].substr(0, 40)) + "」が読めません";
    if (sfen.size() >= 4) return "SFEN の手数「" + std::string(sfen[3].substr(0, 20)) + "」が 1 以上の整数ではありません";
    return "SFEN が読めません";
}

std::optional<GameRecord> ReadUsi(std::string_view bytes, std::string_view path, std::string& why) {
    // The first line that says something.
    std::string_view text;
    int lineNo = 0, at = 0;
    ForEachLine(bytes, [&](std::string_view line) {
        ++at;
        if (!text.empty()) return;
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] != '#') {
            text = line.substr(first);
            lineNo = at;
        }
    });
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Its words one at a time (a list of them would take several times the text).
    size_t cursor = 0;
    auto nextWord = [&]() -> std::string_view {
        while (cursor < text.size() && (text[cursor] == ' ' || text[cursor] == '\t')) ++cursor;
        const size_t end = std::min(text.find_first_of(" \t", cursor), text.size());
        const std::string_view word = text.substr(cursor, end - cursor);
        cursor = end;
        return word;
    };
    std::string_view word = nextWord();
    if (word == "position") word = nextWord();
    std::optional<Board> board;
    if (word == "startpos") {
        board = Board::Start();
        word = nextWord();
    } else {
        if (word == "sfen") word = nextWord();
        std::vector<std::string_view> sfen;
        while (!word.empty() && word != "moves" && sfen.size() < 4) {
            sfen.push_back(word);
            word = nextWord();
        }
        std::string joined;
        for (const std::string_view w : sfen) {
            if (!joined.empty()) joined += ' ';
            joined += w;
        }
        board = ParseSfen(joined);
        if (!board) {
            why = SfenFault(sfen);
            return std::nullopt;
        }
        if (!word.empty() && word != "moves") {
            why = "SFEN の後の「" + std::string(word.substr(0, 20)) + "」が読めません（指し手は moves の後に書きます）";
            return std::nullopt;
        }
    }
    Builder b;
    b.Start(board->ToPosition(BoardNumberFromPath(path)), board->toMove());
    b.board = *board;
    b.record.startBoard = *board;
    if (word == "moves") {
        b.record.moves.reserve(
            static_cast<size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(cursor), text.end(), ' ')) + 1);
        for (word = nextWord(); !word.empty(); word = nextWord()) {
            const std::optional<Move> move = ParseUsiMove(word, b.board);
            if (!move) {
                if (word == "resign" || word == "win" || word == "draw") {
                    b.record.end = std::string(word);
                    break;
                }
                b.Stop(lineNo, "読めない指し手です: " + std::string(word.substr(0, 40)));
                break;
            }
            if (!b.Play(*move, lineNo, word)) break;
        }
    } else if (!word.empty()) {
        why = "「" + std::string(word.substr(0, 20)) + "」が読めません（position の後は startpos か sfen）";
        return std::nullopt;
    }
    return std::move(b.record);
}

// --- How the game ended -------------------------------------------------------------------

// The special move as KIF/KI2 (投了 …), CSA and JKF (TORYO …) or USI (resign …) write it.
// `loser` is set for the CSA/JKF moves that name the side that lost (%+ILLEGAL_ACTION).
GameEnd EndingOfSpecial(std::string_view end, std::optional<Side>& loser) {
    if (!end.empty() && (end[0] == '+' || end[0] == '-') && end.substr(1) == "ILLEGAL_ACTION") {
        loser = end[0] == '+' ? Side::Sente : Side::Gote;
        return GameEnd::IllegalLoss;
    }
    static constexpr std::pair<std::string_view, GameEnd> names[] = {{"投了", GameEnd::Resign},
                                                                     {"TORYO", GameEnd::Resign},
                                                                     {"resign", GameEnd::Resign},
                                                                     {"詰み", GameEnd::Mate},
                                                                     {"詰", GameEnd::Mate},
                                                                     {"TSUMI", GameEnd::Mate},
                                                                     {"切れ負け", GameEnd::TimeUp},
                                                                     {"時間切れ", GameEnd::TimeUp},
                                                                     {"TIME_UP", GameEnd::TimeUp},
                                                                     {"反則負け", GameEnd::IllegalLoss},
                                                                     {"ILLEGAL_MOVE", GameEnd::IllegalLoss},
                                                                     {"反則勝ち", GameEnd::IllegalWin},
                                                                     {"入玉勝ち", GameEnd::EnteringWin},
                                                                     {"KACHI", GameEnd::EnteringWin},
                                                                     {"win", GameEnd::EnteringWin},
                                                                     {"千日手", GameEnd::Repetition},
                                                                     {"SENNICHITE", GameEnd::Repetition},
                                                                     {"持将棋", GameEnd::Jishogi},
                                                                     {"JISHOGI", GameEnd::Jishogi},
                                                                     {"中断", GameEnd::Interrupted},
                                                                     {"CHUDAN", GameEnd::Interrupted},
                                                                     {"不詰", GameEnd::NoMate},
                                                                     {"FUZUMI", GameEnd::NoMate}};
    for (const auto& [name, ending] : names)
        if (name == end) return ending;
    return end.empty() ? GameEnd::None : GameEnd::Other;
}

// A KI2 (or KIF) summary line: "まで36手で先手の勝ち", "まで25手で時間切れにより先手の勝ち",
// "まで115手で詰み", "まで13手で中断", "まで2手で先手の反則負け" …
bool EndingOfSummary(TextView line, GameEnd& ending, std::optional<Side>& winner) {
    line = TrimFront(line);
    if (line.substr(0, 2) != U"まで") return false;
    const size_t te = line.find(U"手で");  // "まで36手で…"; "まで先手の勝ち" has no count
    const TextView rest = te == TextView::npos ? line.substr(2) : line.substr(te + 2);
    auto has = [&](TextView word) { return rest.find(word) != TextView::npos; };
    std::optional<Side> named;
    for (const auto& [word, side] :
         {std::pair<TextView, Side>{U"先手", Side::Sente}, {U"下手", Side::Sente}, {U"後手", Side::Gote}, {U"上手", Side::Gote}})
        if (has(word)) named = side;
    auto other = [](Side s) { return s == Side::Sente ? Side::Gote : Side::Sente; };
    if (has(U"千日手"))
        ending = GameEnd::Repetition;
    else if (has(U"持将棋"))
        ending = GameEnd::Jishogi;
    else if (has(U"中断"))
        ending = GameEnd::Interrupted;
    else if (has(U"不詰"))
        ending = GameEnd::NoMate;
    else if (named && has(U"負け")) {
        ending = has(U"反則") ? GameEnd::IllegalLoss : has(U"切れ") ? GameEnd::TimeUp : GameEnd::Resign;
        winner = other(*named);
    } else if (named && has(U"勝")) {
        ending = has(U"反則勝") ? GameEnd::IllegalWin
                 : has(U"反則") ? GameEnd::IllegalLoss
                 : has(U"切れ") ? GameEnd::TimeUp
                 : has(U"入玉") ? GameEnd::EnteringWin
                                : GameEnd::Resign;
        winner = named;
    } else if (has(U"詰"))
        ending = GameEnd::Mate;
    else
        ending = GameEnd::Other;
    return true;
}

// Sets `ending` and `winner` from the special move a reader found or, where there is none, from
// a summary line of the main line (KIF and KI2).
std::optional<GameRecord> WithEnding(std::optional<GameRecord> record, std::string_view bytes, bool summary = false) {
    if (!record) return record;
    std::optional<Side> loser;
    record->ending = EndingOfSpecial(record->end, loser);
    if (record->ending == GameEnd::None && summary && record->stop.empty()) {
        std::optional<Side> winner;
        for (const Text& line : DecodedLines(bytes)) {
            if (TrimFront(line).substr(0, 2) == U"変化") break;  // the summaries of variations
            if (EndingOfSummary(line, record->ending, winner)) break;
        }
        record->winner = winner;
    }
    const Side toMove = record->SideToMoveAtEnd();
    const Side waiting = toMove == Side::Sente ? Side::Gote : Side::Sente;
    if (!record->winner) {
        switch (record->ending) {
            case GameEnd::Resign:
            case GameEnd::Mate:
            case GameEnd::TimeUp:
            case GameEnd::IllegalLoss:
                record->winner = loser ? (*loser == Side::Sente ? Side::Gote : Side::Sente) : waiting;
                break;
            case GameEnd::IllegalWin:
            case GameEnd::EnteringWin: record->winner = toMove; break;
            default: break;
        }
    }
    return record;
}

}  // namespace

namespace {
std::optional<GameRecord> ReadRecordAs(std::string_view bytes, std::string_view path, RecordFormat format, std::string& why);
}  // namespace

std::optional<RecordFormat> FormatOfPath(std::string_view path) {
    const std::string name =
        Lower(path.substr(path.find_last_of("/\\") == std::string_view::npos ? 0 : path.find_last_of("/\\") + 1));
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string ext = name.substr(dot + 1);
    if (ext == "kif" || ext == "kifu" || ext == "bod") return RecordFormat::Kif;
    if (ext == "ki2" || ext == "ki2u") return RecordFormat::Ki2;
    if (ext == "csa") return RecordFormat::Csa;
    if (ext == "jkf" || ext == "json") return RecordFormat::Jkf;
    if (ext == "usi" || ext == "sfen") return RecordFormat::Usi;
    return std::nullopt;
}

RecordFormat DetectFormat(std::string_view bytes) {
    if (HasUtf16Bom(bytes)) return DetectFormat(Utf16ToUtf8(bytes));
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return RecordFormat::Kif;
    const std::string_view text = bytes.substr(first);
    if (text[0] == '{') return RecordFormat::Jkf;
    if (text.substr(0, 8) == "position" || text.substr(0, 8) == "startpos" || text.substr(0, 4) == "sfen")
        return RecordFormat::Usi;
    {
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        if (ParseSfen(text.substr(0, end)) || ParseSfen(text.substr(0, std::min(end, text.find(" moves")))))
            return RecordFormat::Usi;
        // A board in SFEN letters with something missing after it: the SFEN reader says what.
        const std::string_view board = text.substr(0, std::min(end, text.find_first_of(" \t")));
        if (std::count(board.begin(), board.end(), '/') == 8 &&
            board.find_first_not_of("/+123456789KRBGSNLPkrbgsnlp") == std::string_view::npos)
            return RecordFormat::Usi;
    }
    bool csa = false, kifMoves = false, ki2Moves = false;
    const TextEncoding encoding = DetectEncoding(bytes);
    Text line;  // reused from line to line
    ForEachLine(bytes, [&](std::string_view raw) {
        if (raw.substr(0, 2) == "V2" || raw.substr(0, 2) == "PI" ||
            (raw.size() >= 3 && raw[0] == 'P' && raw[1] >= '1' && raw[1] <= '9') ||
            (raw.size() >= 7 && (raw[0] == '+' || raw[0] == '-') && raw[1] >= '0' && raw[1] <= '9'))
            csa = true;
        if (kifMoves) return;  // nothing later changes the answer
        DecodeTextInto(raw.substr(0, 256), encoding, line);
        const TextView t = TrimFront(line);
        if (t.empty()) return;
        if (t[0] == U'▲' || t[0] == U'△' || t[0] == U'☗' || t[0] == U'☖') ki2Moves = true;
        if (IsKifMoveLine(t)) kifMoves = true;
    });
    if (kifMoves) return RecordFormat::Kif;
    if (ki2Moves) return RecordFormat::Ki2;
    if (csa) return RecordFormat::Csa;
    return RecordFormat::Kif;
}

RecordFormat FormatOf(std::string_view path, std::string_view bytes) {
    if (const auto format = FormatOfPath(path)) return *format;
    return DetectFormat(bytes);
}

Result<GameRecord> ReadGameRecord(std::string_view bytes, std::string_view path, RecordFormat format) {
    if (HasUtf16Bom(bytes)) return ReadGameRecord(Utf16ToUtf8(bytes), path, format);
    std::string why;
    std::optional<GameRecord> record = ReadRecordAs(bytes, path, format, why);
    if (record) return std::move(*record);
    if (why.empty() && LooksLikeUtf16(bytes))
        why =
            "UTF-16 のファイルのようですが、先頭に BOM がないため読めません（BOM 付きの UTF-16、UTF-8 か Shift_JIS "
            "で保存してください）";
    return Error{ErrorKind::NoPosition, std::string(path), 0, std::move(why)};
}

std::optional<GameRecord> ReadGameRecord(std::string_view bytes, std::string_view path, RecordFormat format, std::string& why) {
    Result<GameRecord> record = ReadGameRecord(bytes, path, format);
    if (!record) {
        why = record.error().detail;
        return std::nullopt;
    }
    why.clear();
    return std::move(*record);
}

namespace {
std::optional<GameRecord> ReadRecordAs(std::string_view bytes, std::string_view path, RecordFormat format, std::string& why) {
    switch (format) {
        case RecordFormat::Kif: return WithEnding(ReadKif(bytes, path), bytes, true);
        case RecordFormat::Ki2: return WithEnding(ReadKi2(bytes, path), bytes, true);
        case RecordFormat::Csa: return WithEnding(ReadCsa(bytes, path), bytes);
        case RecordFormat::Jkf: return WithEnding(ReadJkf(bytes, path, why), bytes);
        case RecordFormat::Usi: return WithEnding(ReadUsi(bytes, path, why), bytes);
    }
    return std::nullopt;
}
}  // namespace

Side GameRecord::SideToMoveAtEnd() const {
    const bool flipped = moves.size() % 2 == 1;
    return (startBoard.toMove() == Side::Sente) != flipped ? Side::Sente : Side::Gote;
}

Board GameRecord::BoardAfter(size_t n) const {
    Board board = startBoard;
    for (size_t i = 0; i < n && i < moves.size(); ++i) board.Apply(moves[i]);
    return board;
}

Position GameRecord::PositionAfter(size_t n) const {
    if (n == 0) return start;
    return BoardAfter(n).ToPosition(start.number);
}

std::string GameRecord::MoveTextAt(size_t i) const {
    if (i >= moves.size()) return {};
    return MoveText(BoardAfter(i), moves[i], i > 0 ? &moves[i - 1] : nullptr);
}

}  // namespace vorn
