#include "tactile/braille_record.h"

#include <algorithm>
#include <array>

#include "io/text_decode.h"

namespace vorn {
namespace {

void (*g_moveTextHook)() = nullptr;

struct Handicap {
    std::u32string_view name;
    std::vector<std::pair<int, int>> removed;  // (file, rank) emptied on the second player's side
};

// Built once, on the first call. The names are views of string literals, so the name StartOf hands
// out stays valid for the life of the program.
const std::vector<Handicap>& Handicaps() {
    static const std::vector<Handicap> list = [] {
        const std::vector<std::pair<int, int>> two = {{8, 2}, {2, 2}};
        // Takes `base` by value, so each longer handicap extends a copy and the shorter list stays
        // as it was: two squares, then 4, 6, 8 and, for 十枚落ち, 10.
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

// Compares the side to move, all 81 squares and both hands. A handicap board with the wrong side
// to move is therefore not the same set-up.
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

// Widths are counted in the cells CellsOfText gives, not in characters of the ink form, as the two
// counts can differ.
int CellCount(std::u32string_view text) { return static_cast<int>(CellsOfText(text).size()); }

// A move as the first of a line (and in a caption): never ドー alone, its square first, as print
// writes ▲３三同金 after a page turn.
std::u32string AtLineStart(const std::u32string& reading, const Move& move) {
    const std::u32string_view same = ReadingOf(U"同");
    if (!std::u32string_view(reading).starts_with(same)) return reading;
    // The square goes in front and the word for 同 stays: a recapture on ５三 gives 5 × 10 + 3 = 53,
    // then the reading as it was.
    return Number(move.to.file() * 10 + move.to.rank()) + reading;
}

// The line that begins with move `number`.
std::u32string MoveLineStart(int number, const std::u32string& atLineStart) { return Number(number) + U" " + atLineStart; }

// The caption of diagram `number` taken after a move: ズ2 76フマデ.
std::u32string Caption(int number, const std::u32string& atLineStart) {
    return Reading(U"図") + Number(number) + U" " + atLineStart + Reading(U"まで");
}

// The moves that get a diagram, in order: those asked for within the main line, and move 0 for a
// start that is neither the standard one nor a handicap.
std::vector<int> DiagramMoves(const GameRecord& record, const BrailleOptions& options, StartKind start) {
    // Asked for {40, 7, 7, 200} in a record of 120 moves with a start of kind Other, this gives
    // {0, 7, 40}: 200 is dropped, 0 added and the second 7 merged. The callers compare just the
    // next entry with the current move, so an unsorted or repeated entry would block those after
    // it.
    const int played = static_cast<int>(record.moves.size());
    std::vector<int> diagrams;
    for (const int m : options.diagrams)
        if (m >= 0 && m <= played) diagrams.push_back(m);
    if (start == StartKind::Other) diagrams.push_back(0);
    std::sort(diagrams.begin(), diagrams.end());
    diagrams.erase(std::unique(diagrams.begin(), diagrams.end()), diagrams.end());
    return diagrams;
}

// The words of a line of user text (title, names), separated by blanks.
std::vector<std::u32string> WordsOf(const std::u32string& text) {
    std::vector<std::u32string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(U' ', at);
        if (end == std::u32string::npos) end = text.size();
        // Several blanks in a row give an empty stretch here, which is skipped, so no empty word
        // comes out.
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Shared by the layout and the width check, which must agree on it. At the least width, 16, a
// title word has 10 cells left.
constexpr int kTitleIndent = 6;

// Lines of text as they are laid out, before they are cut into pages.
class Lines {
public:
    // The width must be above zero, or the cutting loop in Add would take nothing off and not end.
    // BuildBrailleDocument passes its clamped width.
    explicit Lines(int width) : width_(width) {}

    // A line of words separated by blanks, after `firstIndent` blank cells, wrapped at blanks
    // where it would pass the width; continuation lines start with `indent` blank cells.
    void Words(const std::u32string& text, int firstIndent = 0, int indent = 0) {
        std::u32string line(static_cast<size_t>(firstIndent), U' ');
        bool empty = true;
        for (const std::u32string& word : WordsOf(text)) {
            if (empty) {
                // The first word is placed without a width test, since breaking before it would
                // gain nothing; Add cuts it if it is too long.
                line += word;
            } else if (Width(line) + 1 + Width(word) > width_) {
                // The 1 is the blank between words: at width 32, a line of 20 cells takes a word
                // of 11 (32 in all) but not one of 12 (33).
                Add(line);
                line = std::u32string(static_cast<size_t>(indent), U' ') + word;
            } else {
                line += U" " + word;
            }
            empty = false;
        }
        // Text without words still adds a line, left empty once Add has stripped its indent.
        Add(line);
    }
    // One line as it is.
    void Line(const std::u32string& text) { Add(text); }

    size_t count() const { return lines_.size(); }
    std::vector<BrailleLine>& lines() { return lines_; }
    int Width(const std::u32string& text) const { return CellCount(text); }

private:
    void Add(std::u32string text) {
        while (!text.empty() && text.back() == U' ') text.pop_back();
        BrailleCells cells = CellsOfText(text);
        // A word longer than a whole line (only at a width that CheckBrailleWidth refuses) goes
        // on over lines.
        while (static_cast<int>(cells.size()) > width_) {
            BrailleCells head(cells.begin(), cells.begin() + width_);
            cells.erase(cells.begin(), cells.begin() + width_);
            // The ink form goes whole with the first piece and the later pieces have none: 70
            // cells at width 32 become 32, 32 and 6, with the text beside the first.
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
        // SameSetUp compares the side to move, so without this a handicap start, where △ moves
        // first, would match no entry. The removed pieces go to neither hand.
        board.SetToMove(Side::Gote);
        if (SameSetUp(start, board)) return {StartKind::Handicap, h.name};
    }
    // The defaults of RecordStart: kind Other and an empty name.
    return {};
}

bool HandicapSides(const Board& start) {
    const StartKind kind = StartOf(start).kind;
    return kind == StartKind::Handicap || (kind == StartKind::Other && start.toMove() == Side::Gote);
}

// Reads from the front, each step taking off what it has read: side mark, square or 同, piece, then
// the rest. `t` is a view into `text`, which must outlive it.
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
        // File and rank are accepted as full-width or ASCII digits, the rank also as a kanji: ７六
        // gives 7 × 10 + 6 = 76.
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
        // The pair has to begin with 成 and have a reading of its own, so a plain piece followed by
        // a relative word, such as 銀左, is not taken for one name.
        out += Reading(t.substr(0, 2));
        t.remove_prefix(2);
    } else if (!t.empty()) {
        out += Reading(t.substr(0, 1));
        t.remove_prefix(1);
    }
    // Relative words and the action, in their order.
    while (!t.empty()) {
        // Tested before the single characters, or 不 and 成 would be looked up apart.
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
    // A negative move counts as the start. The cap applies to the board number alone: past
    // kMaxBoardNumber the position is still the one after `move`.
    Position pos = record.BoardAfter(static_cast<size_t>(std::max(0, move))).ToPosition(std::clamp(move, 0, kMaxBoardNumber));
    return pos;
}

Result<void> CheckBrailleWidth(const GameRecord& record, const BrailleOptions& options) {
    return BuildCheckedBrailleDocument(record, options).fits;
}

BrailleDocument BuildBrailleDocument(const GameRecord& record, const BrailleOptions& options) {
    return std::move(BuildCheckedBrailleDocument(record, options).doc);
}

CheckedBrailleDocument BuildCheckedBrailleDocument(const GameRecord& record, const BrailleOptions& options) {
    CheckedBrailleDocument checked;
    BrailleDocument& doc = checked.doc;
    doc.width = std::clamp(options.width, kMinBrailleWidth, kMaxBrailleWidth);
    doc.lines = std::clamp(options.lines, kMinBrailleLines, kMaxBrailleLines);
    doc.title = options.title.empty() ? Reading(U"棋譜") : options.title;
    const int played = static_cast<int>(record.moves.size());
    const RecordStart start = StartOf(record.startBoard);
    const bool handicap = HandicapSides(record.startBoard);
    const std::vector<int> diagrams = DiagramMoves(record, options, start.kind);

    Lines lines(doc.width);
    const size_t perPage = static_cast<size_t>(doc.lines - 1);  // below the page line
    // The longest thing that must stand on one line, and how a refusal names it (made only for a
    // new longest).
    int need = 0;
    std::string what;
    auto consider = [&](int cells, auto name) {
        if (cells > need) {
            need = cells;
            what = name();
        }
    };
    size_t next = 0;  // the next diagram
    // The diagram taken after `move`, if any: its line, ズ1 at move 0, or its caption after a move
    // (`atLineStart`: that move as it begins a line; `text`: as print writes it).
    auto reference = [&](int move, const std::u32string& atLineStart, const std::string& text) {
        if (next >= diagrams.size() || diagrams[next] != move) return;
        const int number = static_cast<int>(next) + 1;
        doc.diagrams.push_back({number, move, lines.count() / perPage});
        if (move == 0) {
            lines.Line(Reading(U"図") + Number(number));
        } else {
            const std::u32string caption = Caption(number, atLineStart);
            consider(CellCount(caption), [&] { return "「第" + std::to_string(number) + "図は" + text + "まで」"; });
            lines.Line(caption);
        }
        ++next;
    };

    // Title: six blank cells, as a heading.
    for (const std::u32string& word : WordsOf(options.title))
        consider(kTitleIndent + CellCount(word), [&] { return "題名の「" + EncodeUtf8(word) + "」"; });
    lines.Words(doc.title, kTitleIndent, kTitleIndent);
    // Players.
    for (const bool first : {true, false}) {
        const char* side = first ? (handicap ? "下手" : "先手") : (handicap ? "上手" : "後手");
        for (const std::u32string& word : WordsOf(first ? options.sente : options.gote))
            consider(CellCount(word), [&] { return std::string(side) + "の名前の「" + EncodeUtf8(word) + "」"; });
    }
    if (!options.sente.empty()) lines.Words(Reading(handicap ? U"下手" : U"先手") + U" " + options.sente);
    if (!options.gote.empty()) lines.Words(Reading(handicap ? U"上手" : U"後手") + U" " + options.gote);
    // Start: its name, or for another start the line of its diagram.
    if (start.kind != StartKind::Other) lines.Words(Reading(start.name));
    reference(0, {}, {});
    // Moves: each move's text is made once, for its word and for the check of the width (each
    // move as the first of a line, each caption).
    std::u32string line;
    Board board = record.startBoard;
    for (int i = 0; i < played; ++i) {
        const Move& move = record.moves[static_cast<size_t>(i)];
        const std::string text = MoveText(board, move, i > 0 ? &record.moves[static_cast<size_t>(i) - 1] : nullptr);
        if (g_moveTextHook) g_moveTextHook();
        const std::u32string word = MoveReading(text);
        board.Apply(move);
        const std::u32string atLineStart = AtLineStart(word, move);
        const int number = i + 1;
        std::u32string lineStart = MoveLineStart(number, atLineStart);
        consider(CellCount(lineStart), [&] { return "「" + std::to_string(number) + "手目 " + text + "」"; });
        if (line.empty()) {
            line = std::move(lineStart);
        } else if (lines.Width(line) + 1 + lines.Width(word) > doc.width) {
            lines.Line(line);
            line = std::move(lineStart);
        } else {
            line += U" " + word;
        }
        if (next < diagrams.size() && diagrams[next] == number) {
            lines.Line(line);
            line.clear();
            reference(number, atLineStart, text);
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

    // Pages: the page line, its number ending in cell W, then L − 1 lines of text.
    std::vector<BrailleLine>& text = lines.lines();
    const size_t pageCount = std::max<size_t>(1, (text.size() + perPage - 1) / perPage);
    for (size_t p = 0; p < pageCount; ++p) {
        std::vector<BrailleLine> page;
        page.reserve(static_cast<size_t>(doc.lines));
        const std::u32string number = Number(static_cast<long>(p) + 1);
        BrailleLine pageLine;
        pageLine.text = std::u32string(static_cast<size_t>(doc.width - CellCount(number)), U' ') + number;
        pageLine.cells = CellsOfText(pageLine.text);
        page.push_back(std::move(pageLine));
        for (size_t l = 0; l < perPage; ++l) {
            const size_t at = p * perPage + l;
            page.push_back(at < text.size() ? std::move(text[at]) : BrailleLine{});
        }
        doc.pages.push_back(std::move(page));
    }
    if (need > doc.width)
        checked.fits = Error{ErrorKind::Usage, {}, 0,
                             what + "は 1 行 " + std::to_string(doc.width) + " マスに入りません（" + std::to_string(need) +
                                 " マス以上にしてください）"};
    return checked;
}

void SetMoveTextHookForTesting(void (*hook)()) { g_moveTextHook = hook; }

}  // namespace vorn
