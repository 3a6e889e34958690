#include "tactile/braille_record.h"

#include <algorithm>
#include <array>

#include "io/text_decode.h"

namespace vorn {
namespace {

struct Handicap {
    std::u32string_view name;
    std::vector<std::pair<int, int>> removed;  // (file, rank) emptied on the second player's side
};

const std::vector<Handicap>& Handicaps() {
    static const std::vector<Handicap> list = [] {
        const std::vector<std::pair<int, int>> two = {{8, 2}, {2, 2}};
        auto plus = [](std::vector<std::pair<int, int>> base, std::initializer_list<std::pair<int, int>> more) {
            base.insert(base.end(), more);
            return base;
        };
        const auto four = plus(two, {{1, 1}, {9, 1}});
        const auto six = plus(four, {{8, 1}, {2, 1}});
        const auto eight = plus(six, {{7, 1}, {3, 1}});
        return std::vector<Handicap>{
            {U"香落ち", {{1, 1}}},
            {U"右香落ち", {{9, 1}}},
            {U"角落ち", {{2, 2}}},
            {U"飛車落ち", {{8, 2}}},
            {U"飛香落ち", {{8, 2}, {1, 1}}},
            {U"二枚落ち", two},
            {U"四枚落ち", four},
            {U"六枚落ち", six},
            {U"八枚落ち", eight},
            {U"十枚落ち", plus(eight, {{6, 1}, {4, 1}})},
        };
    }();
    return list;
}

bool SameSetUp(const Board& a, const Board& b) {
    if (a.toMove() != b.toMove()) return false;
    for (int f = 1; f <= 9; ++f)
        for (int r = 1; r <= 9; ++r)
            if (a.At(Square::At(f, r)) != b.At(Square::At(f, r))) return false;
    for (const Side s : kSides)
        for (const HandKind h : kHandKindsInOrder)
            if (a.Hand(s, h) != b.Hand(s, h)) return false;
    return true;
}

std::u32string Reading(std::u32string_view word) { return std::u32string(ReadingOf(word)); }

std::u32string Number(long n) {
    const std::string digits = std::to_string(n);
    return std::u32string(digits.begin(), digits.end());
}

// Lines of text as they are laid out, before they are cut into pages.
class Lines {
public:
    explicit Lines(int width) : width_(width) {}

    // A line of words separated by blanks, after `firstIndent` blank cells, wrapped at blanks
    // where it would pass the width; continuation lines start with `indent` blank cells.
    void Words(const std::u32string& text, int firstIndent = 0, int indent = 0) {
        std::u32string line(static_cast<size_t>(firstIndent), U' ');
        bool empty = true;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find(U' ', at);
            if (end == std::u32string::npos) end = text.size();
            const std::u32string word = text.substr(at, end - at);
            at = end + 1;
            if (word.empty()) continue;
            if (empty) {
                line += word;
            } else if (Width(line) + 1 + Width(word) > width_) {
                Add(line);
                line = std::u32string(static_cast<size_t>(indent), U' ') + word;
            } else {
                line += U" " + word;
            }
            empty = false;
        }
        Add(line);
    }
    // One line as it is (the title's indent kept).
    void Line(const std::u32string& text) { Add(text); }

    size_t count() const { return lines_.size(); }
    std::vector<BrailleLine>& lines() { return lines_; }
    int Width(const std::u32string& text) const { return static_cast<int>(CellsOfText(text).size()); }

private:
    void Add(std::u32string text) {
        while (!text.empty() && text.back() == U' ') text.pop_back();
        BrailleCells cells = CellsOfText(text);
        // A word longer than a whole line (only at the narrowest widths) goes on over lines.
        while (static_cast<int>(cells.size()) > width_) {
            BrailleCells head(cells.begin(), cells.begin() + width_);
            cells.erase(cells.begin(), cells.begin() + width_);
            lines_.push_back({std::move(head), text});
            text.clear();
        }
        lines_.push_back({std::move(cells), std::move(text)});
    }

    int width_;
    std::vector<BrailleLine> lines_;
};

}  // namespace

RecordStart StartOf(const Board& start) {
    if (SameSetUp(start, Board::Start())) return {StartKind::Standard, U"平手"};
    for (const Handicap& h : Handicaps()) {
        Board board = Board::Start();
        for (auto [f, r] : h.removed) board.Set(Square::At(f, r), Piece());
        board.SetToMove(Side::Gote);
        if (SameSetUp(start, board)) return {StartKind::Handicap, h.name};
    }
    return {};
}

std::u32string MoveReading(std::string_view moveText) {
    const std::u32string text = U32(moveText);
    std::u32string_view t(text);
    auto blanks = [&] {
        while (!t.empty() && (t.front() == U' ' || t.front() == U'　')) t.remove_prefix(1);
    };
    blanks();
    if (!t.empty() && std::u32string_view(U"▲△☗☖▼▽").find(t.front()) != std::u32string_view::npos) t.remove_prefix(1);
    std::u32string out;
    if (!t.empty() && t.front() == U'同') {
        out += Reading(U"同");
        t.remove_prefix(1);
        blanks();
    } else if (t.size() >= 2) {
        const char32_t f = t[0], r = t[1];
        const int file = f >= U'１' && f <= U'９' ? static_cast<int>(f - U'０')
                         : f >= U'1' && f <= U'9' ? static_cast<int>(f - U'0')
                                                  : 0;
        const int rank = RankOfKanji(r)             ? RankOfKanji(r)
                         : r >= U'１' && r <= U'９' ? static_cast<int>(r - U'０')
                         : r >= U'1' && r <= U'9'   ? static_cast<int>(r - U'0')
                                                    : 0;
        out += Number(file * 10 + rank);
        t.remove_prefix(2);
    }
    // The piece: the two-character names first.
    if (t.size() >= 2 && !ReadingOf(t.substr(0, 2)).empty() && t[0] == U'成') {
        out += Reading(t.substr(0, 2));
        t.remove_prefix(2);
    } else if (!t.empty()) {
        out += Reading(t.substr(0, 1));
        t.remove_prefix(1);
    }
    // Relative words and the action, in their order.
    while (!t.empty()) {
        if (t.substr(0, 2) == U"不成") {
            out += Reading(U"不成");
            t.remove_prefix(2);
            continue;
        }
        out += Reading(t.substr(0, 1));
        t.remove_prefix(1);
    }
    return out;
}

std::string TooManyDiagramsText(size_t asked) {
    return "図は " + std::to_string(kMaxBrailleDiagrams) + " 枚までです（指定された図: " + std::to_string(asked) + " 枚）";
}

Position DiagramPosition(const GameRecord& record, int move) {
    Position pos = record.BoardAfter(static_cast<size_t>(std::max(0, move))).ToPosition(std::clamp(move, 0, kMaxBoardNumber));
    return pos;
}

BrailleDocument BuildBrailleDocument(const GameRecord& record, const BrailleOptions& options) {
    BrailleDocument doc;
    doc.width = std::clamp(options.width, kMinBrailleWidth, kMaxBrailleWidth);
    doc.lines = std::clamp(options.lines, kMinBrailleLines, kMaxBrailleLines);
    doc.title = options.title.empty() ? Reading(U"棋譜") : options.title;
    const int played = static_cast<int>(record.moves.size());
    const RecordStart start = StartOf(record.startBoard);
    const bool handicap = start.kind == StartKind::Handicap;

    std::vector<int> diagrams;
    for (const int m : options.diagrams)
        if (m >= 0 && m <= played) diagrams.push_back(m);
    if (start.kind == StartKind::Other) diagrams.push_back(0);
    std::sort(diagrams.begin(), diagrams.end());
    diagrams.erase(std::unique(diagrams.begin(), diagrams.end()), diagrams.end());

    Lines lines(doc.width);
    const size_t perPage = static_cast<size_t>(doc.lines - 1);
    size_t next = 0;  // the next diagram
    auto reference = [&](int move) {
        if (next >= diagrams.size() || diagrams[next] != move) return false;
        doc.diagrams.push_back({static_cast<int>(next) + 1, move, lines.count() / perPage});
        lines.Words(Reading(U"図") + Number(static_cast<long>(next) + 1));
        ++next;
        return true;
    };

    // Title: six blank cells, as a heading.
    lines.Words(doc.title, 6, 6);
    // Players.
    if (!options.sente.empty()) lines.Words(Reading(handicap ? U"下手" : U"先手") + U" " + options.sente);
    if (!options.gote.empty()) lines.Words(Reading(handicap ? U"上手" : U"後手") + U" " + options.gote);
    // Start.
    if (start.kind == StartKind::Other) {
        reference(0);
    } else {
        lines.Words(Reading(start.name));
        reference(0);
    }
    // Moves.
    std::u32string line;
    Board board = record.startBoard;
    for (int i = 0; i < played; ++i) {
        const Move& move = record.moves[static_cast<size_t>(i)];
        const std::u32string word =
            MoveReading(MoveText(board, move, i > 0 ? &record.moves[static_cast<size_t>(i) - 1] : nullptr));
        board.Apply(move);
        const std::u32string fresh = Number(i + 1) + U" " + word;
        if (line.empty()) {
            line = fresh;
        } else if (lines.Width(line) + 1 + lines.Width(word) > doc.width) {
            lines.Line(line);
            line = fresh;
        } else {
            line += U" " + word;
        }
        if (next < diagrams.size() && diagrams[next] == i + 1) {
            lines.Line(line);
            line.clear();
            reference(i + 1);
        }
    }
    if (!line.empty()) lines.Line(line);
    // End.
    std::u32string end = Reading(U"まで") + U" " + Number(played) + Reading(U"手");
    if (record.ending != GameEnd::None) {
        end += Reading(U"で") + U" ";
        switch (record.ending) {
            case GameEnd::Repetition: end += Reading(U"千日手"); break;
            case GameEnd::Jishogi: end += Reading(U"持将棋"); break;
            case GameEnd::NoMate: end += Reading(U"不詰"); break;
            case GameEnd::Resign:
            case GameEnd::Mate:
            case GameEnd::TimeUp:
            case GameEnd::IllegalLoss:
            case GameEnd::IllegalWin:
            case GameEnd::EnteringWin:
                if (record.winner) {
                    const bool sente = *record.winner == Side::Sente;
                    end += Reading(handicap ? (sente ? U"下手" : U"上手") : (sente ? U"先手" : U"後手")) + Reading(U"の") + U" " +
                           Reading(U"勝ち");
                    break;
                }
                [[fallthrough]];
            default: end += Reading(U"中断"); break;
        }
    }
    lines.Words(end);

    // Pages: L − 1 lines of text, then the page number ending in cell W.
    std::vector<BrailleLine>& text = lines.lines();
    const size_t pageCount = std::max<size_t>(1, (text.size() + perPage - 1) / perPage);
    for (size_t p = 0; p < pageCount; ++p) {
        std::vector<BrailleLine> page;
        page.reserve(static_cast<size_t>(doc.lines));
        for (size_t l = 0; l < perPage; ++l) {
            const size_t at = p * perPage + l;
            page.push_back(at < text.size() ? std::move(text[at]) : BrailleLine{});
        }
        const std::u32string number = Number(static_cast<long>(p) + 1);
        const BrailleCells numberCells = CellsOfText(number);
        BrailleLine last;
        last.text = std::u32string(static_cast<size_t>(doc.width) - numberCells.size(), U' ') + number;
        last.cells = CellsOfText(last.text);
        page.push_back(std::move(last));
        doc.pages.push_back(std::move(page));
    }
    return doc;
}

}  // namespace vorn
