// JKF records (JSON): read as a stream of events.
#include "records/record_reading.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "records/kif_reader.h"
#include "shogi/start_positions.h"

namespace vorn::record_reading {

namespace {

// Read as a stream of JSON events (a document tree of a long game would take many times the
// text's size); every field that is used is checked for its type and range.
struct JkfMove {  // one entry of "moves" as written
    int8_t fromX = 0, fromY = 0, toX = 0, toY = 0, piece = -1;
    bool isMove = false, special = false, hasFrom = false, hasTo = false, same = false, promote = false;
    uint32_t index = 0;  // its place in "moves"
    uint32_t line = 0;
};

// What the JSON parser reads of the text. A JSON parser builds each string and number whole
// before it hands it on (twice: its value and its text for messages), so a token of megabytes
// would take several times its size; no field of a record is that long, and what is kept of a
// longer one is the start a message quotes. So the parser is given, of a string longer than
// kLongToken, its first kLongToken bytes or so, then the rest from the first byte it would refuse
// (or the closing quote); of a longer number, a short number of the same value to the precision
// of a double (or, when it is refused, the part that is refused). Line ends are never left out:
// the parser counts the same lines, and the same bytes once `skipped` is added.
class JsonFeed {
public:
    static constexpr size_t kLongToken = 4096;

    explicit JsonFeed(std::string_view bytes) : bytes_(bytes) {}

    bool AtEnd() const { return sub_.empty() && at_ >= bytes_.size(); }
    char Current() const { return sub_.empty() ? bytes_[at_] : sub_[subAt_]; }
    void Advance() {
        if (!sub_.empty()) {
            if (++subAt_ == sub_.size()) {
                sub_.clear();
                subAt_ = 0;
                at_ = resumeAt_;
                mode_ = Mode::Outside;
            }
            return;
        }
        const auto c = static_cast<uint8_t>(bytes_[at_]);
        if (c == '\n') ++lines;
        const size_t from = at_++;
        switch (mode_) {
            case Mode::Outside:
                if (c == '"') {
                    mode_ = Mode::String;
                    in_ = In::Plain;
                    stringFrom_ = at_;
                    highPending_ = jumped_ = false;
                } else if (c == '-' || (c >= '0' && c <= '9')) {
                    Number(from);
                }
                break;
            case Mode::Number:
                if (at_ >= numberEnd_) mode_ = Mode::Outside;
                break;
            case Mode::String: String(c); break;
        }
    }

    // The written number (as a message quotes it) of a long number the parser was given as
    // `given`; false when `given` is not one.
    bool LongNumber(const std::string& given, std::string& excerpt) {
        const auto same = [&](const std::string& ours) {  // the parser writes the locale's decimal point
            if (ours.size() != given.size()) return false;
            for (size_t i = 0; i < ours.size(); ++i)
                if (ours[i] != given[i] && ours[i] != '.') return false;
            return true;
        };
        for (Shortened& s : numbers_)
            if (!s.given.empty() && same(s.given)) {
                excerpt = std::move(s.excerpt);
                s.given.clear();
                return true;
            }
        return false;
    }

    size_t lines = 0;  // line ends read past
    size_t skipped = 0;  // bytes of the text read past that the parser was not given, less those given instead

private:
    enum class Mode { Outside, String, Number };
    enum class In { Plain, Escape, Hex, Utf8 };  // where in a character of a string the parser stands

    void String(uint8_t c) {
        bool whole = false;  // the parser has read a whole character of the string
        switch (in_) {
            case In::Plain:
                if (c == '"') {
                    mode_ = Mode::Outside;
                    return;
                }
                if (c == '\\') {
                    in_ = In::Escape;
                } else if (c >= 0xC0) {
                    in_ = In::Utf8;
                    left_ = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
                } else {
                    whole = true;
                }
                break;
            case In::Escape:
                if (c == 'u') {
                    in_ = In::Hex;
                    left_ = 4;
                    code_ = 0;
                } else {
                    in_ = In::Plain;
                    whole = true;
                }
                break;
            case In::Hex:
                code_ = code_ << 4 | HexValue(c);
                if (--left_ == 0) {
                    in_ = In::Plain;
                    // The first half of a surrogate pair: the parser reads the second with it.
                    whole = !(code_ >= 0xD800 && code_ <= 0xDBFF) || highPending_;
                    highPending_ = !whole;
                }
                break;
            case In::Utf8:
                if (--left_ == 0) {
                    in_ = In::Plain;
                    whole = true;
                }
                break;
        }
        if (whole) highPending_ = false;
        if (!whole || jumped_ || at_ - stringFrom_ < kLongToken) return;
        jumped_ = true;
        const size_t to = StringRunEnd(at_);
        skipped += to - at_;
        at_ = to;
    }

    static unsigned HexValue(uint8_t c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
    }
    // The four hex digits at i as a code point; -1 when they are not four hex digits.
    long Hex4(size_t i) const {
        if (bytes_.size() - i < 4) return -1;
        long code = 0;
        for (size_t k = i; k < i + 4; ++k) {
            const auto c = static_cast<uint8_t>(bytes_[k]);
            if (!std::isxdigit(c)) return -1;
            code = code << 4 | static_cast<long>(HexValue(c));
        }
        return code;
    }

    // The end of the characters from i on that a JSON parser takes inside a string: the closing
    // quote, or the first byte it refuses (a control character, a wrong escape or a byte that is
    // no UTF-8), or the end of the text.
    size_t StringRunEnd(size_t i) const {
        const auto byte = [&](size_t k) { return k < bytes_.size() ? static_cast<uint8_t>(bytes_[k]) : uint8_t{0}; };
        while (i < bytes_.size()) {
            const uint8_t c = byte(i);
            if (c == '"' || c < 0x20) return i;
            if (c == '\\') {
                const uint8_t e = byte(i + 1);
                if (e == 'u') {
                    const long code = Hex4(i + 2);
                    if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) return i;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        const long low = byte(i + 6) == '\\' && byte(i + 7) == 'u' ? Hex4(i + 8) : -1;
                        if (low < 0xDC00 || low > 0xDFFF) return i;
                        i += 12;
                    } else {
                        i += 6;
                    }
                } else if (e != 0 && std::strchr("\"\\/bfnrt", e)) {
                    i += 2;
                } else {
                    return i;
                }
            } else if (c < 0x80) {
                ++i;
            } else {
                // As the parser checks UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
                const size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
                if (len == 0) return i;
                const uint8_t low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80, high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
                if (byte(i + 1) < low || byte(i + 1) > high) return i;
                for (size_t k = 2; k < len; ++k)
                    if ((byte(i + k) & 0xC0) != 0x80) return i;
                i += len;
            }
        }
        return i;
    }

    // A number starts at `from`, the byte the parser has just read: read as the parser reads
    // it; when it is long, the parser is given a short one for the rest of it.
    void Number(size_t from) {
        const auto byte = [&](size_t k) { return k < bytes_.size() ? static_cast<uint8_t>(bytes_[k]) : uint8_t{0}; };
        const auto digits = [&](size_t k) {
            while (k < bytes_.size() && byte(k) >= '0' && byte(k) <= '9') ++k;
            return k;
        };
        size_t i = from + (byte(from) == '-');
        const size_t intFrom = i;
        // The state the parser refuses a byte in, if it does: after '-', '.', 'e' or the exponent's sign.
        const char* refusedAfter = nullptr;
        size_t intEnd = i, fracFrom = i, fracEnd = i, expFrom = i, expEnd = i;
        bool negativeExp = false;
        if (byte(i) == '0') {
            intEnd = ++i;
        } else if (byte(i) >= '1' && byte(i) <= '9') {
            intEnd = i = digits(i);
        } else {
            refusedAfter = "";
        }
        if (!refusedAfter && byte(i) == '.') {
            fracFrom = ++i;
            fracEnd = i = digits(i);
            if (fracEnd == fracFrom) refusedAfter = ".";
        } else {
            fracFrom = fracEnd = i;
        }
        if (!refusedAfter && (byte(i) == 'e' || byte(i) == 'E')) {
            const char e = static_cast<char>(byte(i++));
            std::string written(1, e);
            if (byte(i) == '+' || byte(i) == '-') {
                negativeExp = byte(i) == '-';
                written += static_cast<char>(byte(i++));
            }
            expFrom = i;
            expEnd = i = digits(i);
            if (expEnd == expFrom) {
                refusedWritten_ = std::move(written);
                refusedAfter = refusedWritten_.c_str();
            }
        } else {
            expFrom = expEnd = i;
        }
        numberEnd_ = i;
        mode_ = at_ < numberEnd_ ? Mode::Number : Mode::Outside;
        if (numberEnd_ - from <= kLongToken) return;
        std::string given;
        if (refusedAfter) {
            // Refused at the byte after it: what comes before only has to be a number as far.
            given = std::string(byte(from) == '-' ? "1" : "") + refusedAfter;
        } else {
            // Its significant digits, as many as a double can need and one more that stands for
            // any that were not zero after them, and its power of ten.
            std::string significant;
            int64_t power = static_cast<int64_t>(intEnd - intFrom);  // of the point, before the exponent
            bool more = false;
            for (size_t k = intFrom; k < fracEnd; ++k) {
                if (k == intEnd) k = fracFrom;
                if (k >= fracEnd) break;
                const char d = bytes_[k];
                if (significant.empty() && d == '0') {
                    --power;
                    continue;
                }
                if (significant.size() < 800)
                    significant += d;
                else if (d != '0')
                    more = true;
                if (more) break;
            }
            if (more) significant += '1';
            int64_t exponent = 0;
            for (size_t k = expFrom; k < expEnd; ++k) exponent = std::min<int64_t>(exponent * 10 + (bytes_[k] - '0'), int64_t{1} << 40);
            power += negativeExp ? -exponent : exponent;
            if (significant.empty())
                given = byte(from) == '-' ? "0.0" : ".0";
            else if (byte(from) == '-' || byte(from) == '0')
                given = std::string(byte(from) == '-' ? "0." : ".") + significant + "e" + std::to_string(power);
            else
                given = "." + (significant.size() > 1 ? significant.substr(1) : "0") + "e" + std::to_string(power - 1);
            Shortened& slot = numbers_[next_++ % numbers_.size()];
            slot.given = std::string(1, static_cast<char>(byte(from))) + given;
            // Written with the decimal point the parser writes numbers with (the locale's).
            slot.excerpt = Excerpt(bytes_.substr(from, std::min<size_t>(numberEnd_ - from, 4 * kQuotedChars)));
            std::replace(slot.excerpt.begin(), slot.excerpt.end(), '.', *std::localeconv()->decimal_point);
        }
        skipped += numberEnd_ - at_ - given.size();
        sub_ = std::move(given);
        subAt_ = 0;
        resumeAt_ = numberEnd_;
    }

    std::string_view bytes_;
    size_t at_ = 0;
    Mode mode_ = Mode::Outside;
    // A string being read.
    In in_ = In::Plain;
    size_t stringFrom_ = 0;
    int left_ = 0;
    unsigned code_ = 0;
    bool highPending_ = false, jumped_ = false;
    // A number being read, and what the parser is given instead of a long one.
    size_t numberEnd_ = 0, resumeAt_ = 0;
    std::string sub_, refusedWritten_;
    size_t subAt_ = 0;
    struct Shortened {
        std::string given, excerpt;
    };
    std::array<Shortened, 2> numbers_;
    size_t next_ = 0;
};

// The feed as an iterator, as the parser reads its input.
struct FeedIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;
    JsonFeed* feed = nullptr;  // nullptr: the end
    char operator*() const { return feed->Current(); }
    FeedIterator& operator++() {
        feed->Advance();
        return *this;
    }
    FeedIterator operator++(int) {
        FeedIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const FeedIterator& other) const {
        return (feed == nullptr || feed->AtEnd()) == (other.feed == nullptr || other.feed->AtEnd());
    }
    bool operator!=(const FeedIterator& other) const { return !(*this == other); }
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

    explicit JkfEvents(JsonFeed& feed) : feed_(feed), lines_(feed.lines) {}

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
    size_t syntaxAt = 0;  // how far the parser had read then
    size_t deepLine = 0;  // the line where the nesting went deeper than kDeepest, 0 when it did not

    // A record needs a few levels (a variation of a variation takes three more); deeper
    // nesting is refused where it starts, before anything is kept for it.
    static constexpr size_t kDeepest = 256;

    bool null() override { return Scalar(Type::Null, 0, false, nullptr, "null"); }
    bool boolean(bool value) override { return Scalar(Type::Boolean, 0, value, nullptr, value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override {
        return Scalar(Type::Integer, value, false, nullptr, std::to_string(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        // Beyond any range a field takes: kept out of range, shown as written.
        return Scalar(Type::Integer, value > 1000 ? 1000 : static_cast<int64_t>(value), false, nullptr, Excerpt(std::to_string(value)));
    }
    bool number_float(number_float_t, const string_t& written) override {
        std::string shown;
        if (!feed_.LongNumber(written, shown)) shown = Excerpt(written);
        return Scalar(Type::Float, 0, false, nullptr, shown);
    }
    bool string(string_t& value) override {
        std::string shown(1, '"');
        shown += Excerpt(value);
        shown += '"';
        return Scalar(Type::String, 0, false, &value, shown);
    }
    bool binary(binary_t&) override { return Scalar(Type::Null, 0, false, nullptr, "binary"); }
    bool start_object(std::size_t) override { return Open(false); }
    bool start_array(std::size_t) override { return Open(true); }
    bool key(string_t& name) override {
        // No key the reader knows is long: a longer one is kept as a message would quote it.
        levels_.back().key = name.size() > kQuotedChars ? Excerpt(name) : std::move(name);
        return true;
    }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        syntaxLine = lines_ + 1;
        syntaxAt = position + feed_.skipped;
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
            // Appended piece by piece: "[" + a string trips GCC 12's -Wrestrict.
            if (level.array) {
                path += '[';
                path += std::to_string(level.index);
                path += ']';
            } else {
                if (!path.empty()) path += '.';
                path += level.key;
            }
        }
        return path;
    }

    // What a slot must hold, and how a message names it.
    struct Expected {
        Type type;
        const char* name;
    };
    static Expected ExpectedOf(Slot slot) {
        switch (slot) {
            case Slot::Board:
            case Slot::Column:
            case Slot::Hands:
            case Slot::Moves: return {Type::Array, "配列"};
            case Slot::Preset:
            case Slot::CellKind:
            case Slot::Special:
            case Slot::Piece: return {Type::String, "文字列"};
            case Slot::Same:
            case Slot::Promote: return {Type::Boolean, "true か false の値"};
            case Slot::Color:
            case Slot::CellColor: return {Type::Integer, "0 か 1 の整数"};
            case Slot::HandCount: return {Type::Integer, "0 から 18 の整数"};
            case Slot::X:
            case Slot::Y: return {Type::Integer, "1 から 9 の整数"};
            default: return {Type::Object, "オブジェクト"};  // Root, Initial, Data, Cell, Hand, Entry, Move, From, To
        }
    }
    static const char* TypeName(Slot slot) { return slot == Slot::Ignore ? "" : ExpectedOf(slot).name; }
    // The same, with the range of the hand count being read (歩 18, 香 桂 銀 金 4, 角 飛 2).
    std::string ExpectedName(Slot slot) const {
        if (slot == Slot::HandCount)
            if (const std::optional<HandKind> h = HandOfKey()) return "0 から " + std::to_string(MochiMax(*h)) + " の整数";
        return TypeName(slot);
    }
    // The hand kind a key of a hand names ("FU", "KY" …), if any.
    std::optional<HandKind> HandOfKey() const {
        const std::optional<Kind> kind = KindOfCsa(levels_.back().key);
        return kind ? HandKindOf(*kind) : std::nullopt;
    }
    static bool Fits(Slot slot, Type type) {
        if (slot == Slot::Ignore) return true;
        if (slot == Slot::From && type == Type::Null) return true;  // null: a drop
        return type == ExpectedOf(slot).type;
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
        Refuse(" " + ExpectedName(slot) + "ではありません" + (shown.empty() ? "" : "（" + shown + "）"));
        return false;
    }

    bool Open(bool array) {
        if (levels_.size() >= kDeepest) {
            deepLine = lines_ + 1;
            return false;
        }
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
            setup.Set(Square::At(x + 1, y + 1),
                      Piece::From(cellColor_ == 0 ? Side::Sente : Side::Gote, static_cast<Kind>(cellKind_)));
        }
        if (closed.slot == Slot::Entry && collecting_ && !moves.empty()) {
            const JkfMove& entry = moves.back();
            if (entry.special)
                collecting_ = false;  // the main line ends here
            else if (!entry.isMove)
                moves.pop_back();  // comments and the like
            else if (Incomplete(entry, moves.size() > 1))
                collecting_ = false;  // the main line ends at a move that lacks a field: nothing after it is kept
        }
        Advance();
        return true;
    }

public:
    // A move entry that lacks a field ReadJkf needs (`afterMove`: a move comes before it, which
    // `same` can name).
    static bool Incomplete(const JkfMove& entry, bool afterMove) {
        return entry.piece < 0 || (!entry.hasTo && !(entry.same && afterMove)) || (entry.hasTo && (!entry.toX || !entry.toY)) ||
               (entry.hasFrom && (!entry.fromX || !entry.fromY));
    }

private:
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
            Refuse(" " + ExpectedName(slot) + "ではありません（" + shown + "）");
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
                const std::optional<Kind> kind = KindOfCsa(*text);
                if (!kind)
                    Refuse(" 駒の名前ではありません（" + shown + "）");
                else
                    cellKind_ = IndexOf(*kind);
                break;
            }
            case Slot::HandCount: {
                const std::optional<HandKind> h = HandOfKey();
                if (!h)
                    Refuse(" 持駒の名前ではありません");
                else if (inRange(0, MochiMax(*h))) {
                    const Side side = levels_[levels_.size() - 2].index == 0 ? Side::Sente : Side::Gote;
                    setup.SetHand(side, *h, static_cast<int>(number));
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
                if (const std::optional<Kind> kind = KindOfCsa(*text))
                    entry->piece = static_cast<int8_t>(*kind);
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

    JsonFeed& feed_;
    const size_t& lines_;
    std::vector<Level> levels_;
    bool collecting_ = true;
    int cellColor_ = 0, cellKind_ = -1;  // the cell being read; placed when it closes
};

}  // namespace

Result<GameRecord> ReadJkf(const DecodedText& text, std::string_view path) {
    // JSON is UTF-8: text that was not is read as far as it was, and refused where it stopped
    // being UTF-8 (a JSON parser refuses the bytes there).
    const std::string_view bytes = text.text().substr(0, text.notUtf8At());
    JsonFeed feed(bytes);
    JkfEvents events(feed);
    const FeedIterator first{&feed}, last{};
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(first, last, &events);
    } catch (const std::bad_alloc&) {
        throw;  // not a fault of the text: the loader says that memory ran out
    } catch (const std::exception&) {
        parsed = false;
    }
    // Read to where the text stopped being UTF-8: refused on the line where a JSON parser of the
    // bytes would have refused them.
    if (text.notUtf8At() != std::string_view::npos && !events.deepLine && (parsed || events.syntaxAt >= bytes.size())) {
        parsed = false;
        events.syntaxLine = text.notUtf8Line();
    }
    if (!parsed && events.deepLine) {
        return NoStart(path, "JKF の " + std::to_string(events.deepLine) + "行目で配列とオブジェクトの入れ子が深すぎます（" +
                                 std::to_string(JkfEvents::kDeepest) + " 段まで）");
    }
    if (!parsed) {
        return NoStart(path, events.syntaxLine ? "JKF の " + std::to_string(events.syntaxLine) + "行目で JSON の書き方が誤っています"
                                               : "JKF として読めません");
    }
    if (!events.startError.empty()) return NoStart(path, events.startError);
    Builder b;
    const std::string& preset = events.preset;
    if (const StartPosition* named = StartPositionOfJkfPreset(preset)) {
        b.Start(StartBoard(*named, BoardNumberFromPath(path)), named->handicap() ? Side::Gote : Side::Sente);
    } else {
        if (!events.hasData) return NoStart(path, "JKF の initial.data がありません（initial.preset が「" + Excerpt(preset) + "」）");
        const Board& setup = events.setup;
        b.Start(setup.ToPosition(BoardNumberFromPath(path)), setup.toMove());
        b.board = setup;
        b.record.startBoard = setup;
    }
    b.record.moves.reserve(events.moves.size());
    bool stopped = false;  // a move that cannot be played, or a field missing
    for (const JkfMove& entry : events.moves) {
        const std::string where = "moves[" + std::to_string(entry.index) + "]";
        const int line = static_cast<int>(std::min<uint32_t>(entry.line, INT32_MAX));
        if (entry.special) {
            b.record.end = Excerpt(events.special);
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
            stopped = true;
            break;
        }
        const Square to = entry.hasTo ? Square::At(entry.toX, entry.toY) : b.Last()->to;
        const Kind piece = static_cast<Kind>(entry.piece);
        const Move move =
            entry.hasFrom ? Move{Square::At(entry.fromX, entry.fromY), to, piece, entry.promote} : Move::Drop(to, piece);
        if (!b.Play(move, line, "moves の " + std::to_string(entry.index) + " 番目")) {
            stopped = true;
            break;
        }
    }
    if (!stopped && !events.moveError.empty() && b.record.end.empty()) {
        // The entry after the last one kept could not be read.
        b.Stop(static_cast<int>(std::min<size_t>(events.moveErrorLine, INT32_MAX)), events.moveError);
    }
    SetEnding(b.record);
    return std::move(b.record);
}

}  // namespace vorn::record_reading
