// What the record readers share: decoded lines, written moves as KIF and KI2 write them, the
// record being built, and how a game ended. Internal to the readers (records/*_record.cpp).
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/text_decode.h"
#include "records/decoded_text.h"
#include "records/game_record.h"
#include "shogi/names.h"
#include "shogi/shogi_rules.h"

namespace vorn::record_reading {

using Text = std::u32string;
using TextView = std::u32string_view;

inline std::string Utf8(TextView text) { return EncodeUtf8(text); }

inline bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'　'; }

inline TextView TrimFront(TextView s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

// Records keep going while the moves can be played; the first that cannot ends the main line.
struct Builder {
    GameRecord record;
    Board board;
    bool found = false;
    std::string noStart;  // why the moves have no start position to be played from, if so
    Text summary;  // the summary line ("まで36手で先手の勝ち") that ended the main line, if any

    void Start(const Position& pos, Side toMove) {
        record.start = pos;
        board = Board::FromPosition(pos, toMove);
        record.startBoard = board;
        found = true;
    }
    bool Play(const Move& move, int line, std::string_view written) {
        if (!board.IsLegal(move)) return Stop(line, "指せない手です: " + Excerpt(written));
        Apply(move);
        return true;
    }
    // A move already found legal.
    void Apply(const Move& move) {
        board.Apply(move);
        record.moves.push_back(move);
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

// The special moves (投了, 中断 …) as KIF and KI2 write them.
const std::vector<std::u32string_view>& SpecialMoves();
// A file digit (full-width or ASCII); 0 for any other character.
int FileDigit(char32_t c);
// A rank digit (kanji, full-width or ASCII); 0 for any other character.
int RankDigit(char32_t c);
// The kind a written piece name starts with; `used` is the characters it takes; nothing for none.
std::optional<Kind> KindOfName(TextView text, size_t& used);

enum class Parsed { Move, Special, Bad };

// One written move ("７六歩(77)", "同　銀右上", "５五角打", "投了"), to the legal move it names.
Parsed ParseWrittenMove(TextView text, const Board& board, const Move* previous, Move& move, std::string& special);

// The lines of a decoded text, widened one at a time into one buffer as they are walked (as
// ForEachLine splits them), so that memory stays near the text's size whatever its lines.
class DecodedLines {
public:
    // No record has a line this long (in the input's bytes); the rest of a longer line is not read.
    static constexpr size_t kLongestLine = size_t{1} << 20;
    // A line cut at kLongestLine ends at the last blank or move marker before the cut.
    static void KeepToLastBreak(Text& text) {
        const size_t keep = text.find_last_of(U" \t　▲△☗☖");
        text.resize(keep == Text::npos ? 0 : keep);
    }
    // The same of a line in UTF-8.
    static std::string_view KeepToLastBreak(std::string_view utf8) {
        for (size_t i = utf8.size(); i-- > 0;) {
            if (utf8[i] == ' ' || utf8[i] == '\t') return utf8.substr(0, i);
            const std::string_view at = utf8.substr(i, 3);
            if (at == "　" || at == "▲" || at == "△" || at == "☗" || at == "☖") return utf8.substr(0, i);
        }
        return utf8.substr(0, 0);
    }

    explicit DecodedLines(const DecodedText& text) : text_(&text), bytes_(text.text()) {}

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
            if (end == start_) {
                text_.clear();
                return;
            }
            cut_ = lines_->text_->WidenLine(bytes.substr(start_, end - start_), kLongestLine, text_);
            if (cut_) KeepToLastBreak(text_);
        }
        const DecodedLines* lines_;
        size_t start_, next_ = 0;
        Text text_;
        bool cut_ = false;
    };
    iterator begin() const { return iterator(*this, 0); }
    iterator end() const { return iterator(*this, bytes_.size()); }

private:
    const DecodedText* text_;
    std::string_view bytes_;
};

// The diagram reader's one pass over the lines (kif_reader.cpp): the position as
// ReadKifPosition reads it, with `each(line)` called for every line as DecodedLines gives it
// (in UTF-8), so that a KIF or KI2 reader learns what else it needs of the lines in the same pass.
// `note`, when given, is set to what the reader did with the hand counts it could not take as
// written (Notes::Text), empty when there were none.
Result<Position> ReadKifDiagram(const DecodedText& text, std::string_view path,
                                const std::function<void(std::string_view line)>& each, std::string* note = nullptr);

// The start of a KIF or KI2 record: its diagram or 手合割, and who moves first, in one pass
// over the lines that also calls `each` for every line (as DecodedLines gives it). `anyMoves`
// says, after that pass, whether the record has moves (a record of moves alone starts from
// the standard start). An Error of kind NoPosition when there is no start (detail empty) or
// when it cannot be read (the detail says why).
Result<bool> KifStart(const DecodedText& text, std::string_view path, const std::function<void(std::string_view line)>& each,
                      const std::function<bool()>& anyMoves, Builder& b);
// TrimFront of a line in UTF-8.
inline std::string_view TrimFrontUtf8(std::string_view s) {
    while (true) {
        if (!s.empty() && (s[0] == ' ' || s[0] == '\t'))
            s.remove_prefix(1);
        else if (s.substr(0, 3) == "　")
            s.remove_prefix(3);
        else
            return s;
    }
}
bool StartsWithMoveNumber(TextView t);
// "  12 ７六歩(77)", "  13 同　歩(76)", "  99 投了": a number, blanks, then a move.
bool IsKifMoveLine(TextView t);
bool IsKifMoveLine(std::string_view utf8);

// A CSA piece name (OU, HI …) to its kind; nothing for none.
std::optional<Kind> KindOfCsa(std::string_view name);

// A hand that holds more of a kind than the set has (歩 18, 香 桂 銀 金 4, 角 飛 2), as the
// readers refuse it: "<hand>の香が 0 から 4 枚ではありません（5 枚）"; `hand` names where it
// stands ("3行目の先手の持駒", "SFEN の後手の持駒").
std::string HandCountFault(std::string_view hand, HandKind h, int count);
// What a KIF hand line did with a count beyond the set, as the reader notes it: the fault as
// HandCountFault words it, then the count taken: "…（3 枚）。飛は 2 枚にしました" (clamped) or
// "…（19 枚）。歩は 0 枚のままです" (the count the kind had).
std::string HandCountNote(std::string_view hand, HandKind h, int written, int taken, bool clamped);

// The notes of one reading, in the order they were made: the first few in full, then how many
// more (a file of a million such lines makes no more text than one of three).
class Notes {
public:
    static constexpr size_t kKept = 3;
    // `make` is called only for a note that is kept.
    template <typename Make>
    void Add(Make&& make) {
        if (kept_.size() < kKept)
            kept_.push_back(make());
        else
            ++more_;
    }
    // The kept notes joined by "。", then "。ほかに N か所" when there were more; empty for none.
    std::string Text() const;

private:
    std::vector<std::string> kept_;
    size_t more_ = 0;
};

// The first kind of `side`'s hand on `board` that holds more than the set has, if any.
std::optional<HandKind> OverfullHand(const Board& board, Side side);
// "先手" or "後手".
inline std::string_view SideName(Side side) { return side == Side::Sente ? "先手" : "後手"; }

// A summary line ("まで36手で先手の勝ち") ends the moves of a KIF or KI2 main line: true when
// `t` is one. When the count it gives is not the number of moves read, the stop at `line` says so.
bool AtSummary(TextView t, Builder& b, int line);

// The readers, one a format (kif_record.cpp, ki2_record.cpp, csa_record.cpp, jkf_record.cpp,
// usi_record.cpp). Errors: NoPosition naming `path`, its detail the reason or empty.
Result<GameRecord> ReadKif(const DecodedText& text, std::string_view path);
Result<GameRecord> ReadKi2(const DecodedText& text, std::string_view path);
Result<GameRecord> ReadCsa(const DecodedText& text, std::string_view path);
Result<GameRecord> ReadJkf(const DecodedText& text, std::string_view path);
Result<GameRecord> ReadUsi(const DecodedText& text, std::string_view path);
// No start position in the text: `detail` says why, or is empty when there simply is none.
inline Error NoStart(std::string_view path, std::string detail = {}) {
    return Error{ErrorKind::NoPosition, std::string(path), 0, std::move(detail)};
}

// --- How the game ended -------------------------------------------------------------------

// The special move as KIF/KI2 (投了 …), CSA and JKF (TORYO …) or USI (resign …) write it.
// `loser` is set for the CSA/JKF moves that name the side that lost (%+ILLEGAL_ACTION).
GameEnd EndingOfSpecial(std::string_view end, std::optional<Side>& loser);
// A KI2 (or KIF) summary line: "まで36手で先手の勝ち", "まで25手で時間切れにより先手の勝ち",
// "まで115手で詰み", "まで13手で中断", "まで2手で先手の反則負け" …
bool EndingOfSummary(TextView line, GameEnd& ending, std::optional<Side>& winner);
// Sets `ending` and `winner` from the special move a reader found or, where there is none, from
// the summary line that ended the main line (KIF and KI2: Builder::summary).
void SetEnding(GameRecord& record, const Text* summary = nullptr);

}  // namespace vorn::record_reading
