#include "records/kif_reader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <istream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "io/text_decode.h"
#include "records/record_reading.h"
#include "shogi/start_positions.h"

namespace vorn {
namespace {

using record_reading::HandCountNote;
using record_reading::Notes;
using record_reading::Text;
using record_reading::TextView;

constexpr char32_t kFullSpace = U'　';

// The kanji of a board square, in kind-index order, with the other spellings programs write.
constexpr std::array<char32_t, kKindCount> kSquareKanji = {U'玉', U'飛', U'龍', U'角', U'馬', U'金', U'銀',
                                                           U'全', U'桂', U'圭', U'香', U'杏', U'歩', U'と'};

std::optional<Kind> SquareKind(char32_t ch) {
    if (ch == U'王') return Kind::OU;
    if (ch == U'竜') return Kind::RY;
    for (const Kind k : kKinds)
        if (kSquareKanji[static_cast<size_t>(k)] == ch) return k;
    return std::nullopt;
}

constexpr std::array<char32_t, kHandKindCount> kHandKanji = {U'飛', U'角', U'金', U'銀', U'桂', U'香', U'歩'};

int NumeralValue(char32_t ch) { return RankOfKanji(ch); }

// A kind whose written count the hand could not take as written.
struct HandNote {
    HandKind kind;
    int written;  // the count the line writes
    int taken;  // the count the hand holds after the line
    bool clamped;  // taken is the largest count (飛三, 角四), not the count the kind had
};

// Reads one player's hand from the text after its keyword, to the end of the line. A kind
// that the text does not name keeps the count it had, and each kind is read on its own. A count
// beyond the set: 飛 and 角 written 三 or 四 take the largest count, 2; any other count the
// numeral tables give none for (香五, 歩十九, 歩二十) leaves the kind as it was. Each is noted.
void ReadHand(TextView text, Hand& hand, std::vector<HandNote>& notes) {
    auto at = [&](size_t i) -> char32_t { return i < text.size() ? text[i] : U'\0'; };
    for (const HandKind h : kHandKindsInOrder) {
        const size_t pos = text.find(kHandKanji[static_cast<size_t>(h)]);
        if (pos == TextView::npos) continue;
        // 香, 香四, 歩十, 歩十八, 歩二十.
        int count;
        if (at(pos + 1) == U'十') {
            count = 10 + NumeralValue(at(pos + 2));
        } else if (const int n = NumeralValue(at(pos + 1))) {
            count = at(pos + 2) == U'十' ? n * 10 + NumeralValue(at(pos + 3)) : n;
        } else {
            count = 1;
        }
        if (count <= MochiMax(h)) {
            hand[h] = count;
            continue;
        }
        const bool clamped = (h == HandHI || h == HandKA) && count <= 4;
        if (clamped) hand[h] = MochiMax(h);
        notes.push_back({h, count, hand[h], clamped});
    }
}

// Reads one diagram row: after the left border, every cell is a marker character ('v' for
// the second player) and a piece character.
void ReadRow(TextView line, int row, Position& pos) {
    size_t bar = line.find(U'|');
    if (bar == TextView::npos) bar = line.find(U'｜');
    if (bar == TextView::npos) return;
    for (int c = 0; c < 9; ++c) {
        const size_t i = bar + 1 + 2 * static_cast<size_t>(c);
        if (i >= line.size()) break;
        const char32_t first = line[i];
        const char32_t second = i + 1 < line.size() ? line[i + 1] : U'\0';
        std::optional<Kind> kind = SquareKind(second);
        Side side = first == U'v' ? Side::Gote : Side::Sente;
        if (!kind) {
            kind = SquareKind(first);
            side = Side::Sente;
        }
        if (kind) pos.Set(Square::FromColumnRow(c, row), Piece::From(side, *kind));
    }
}

TextView Trim(TextView s) {
    auto blank = [](char32_t ch) { return ch == U' ' || ch == U'\t' || ch == kFullSpace; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The standard start a 手合割 line names.
const StartPosition* HandicapOfLine(TextView line) {
    static const Text keyword = U32("手合割");
    line = Trim(line);
    if (line.substr(0, keyword.size()) != keyword) return nullptr;
    line.remove_prefix(keyword.size());
    if (line.empty() || (line.front() != U'：' && line.front() != U':')) return nullptr;
    return StartPositionOfKifName(Trim(line.substr(1)));
}

struct HandKeyword {
    Text text;
    Side side;
};

const std::vector<HandKeyword>& HandKeywords() {
    static const std::vector<HandKeyword> keywords = {
        {U"先手の持駒", Side::Sente},   {U"下手の持駒", Side::Sente},  {U"先手の持ち駒", Side::Sente},
        {U"下手の持ち駒", Side::Sente}, {U"後手の持駒", Side::Gote},   {U"上手の持駒", Side::Gote},
        {U"後手の持ち駒", Side::Gote},  {U"上手の持ち駒", Side::Gote},
    };
    return keywords;
}

const Text kFrame = U"+---------------------------+";

// Whether a line (UTF-8) holds 持 (E6 8C 81), 手合割 (E6 89 8B …) or a frame (+---…+): outside a
// diagram, no other line tells the diagram reader anything.
bool Tells(std::string_view raw) {
    for (size_t i = raw.find('\xE6'); i != std::string_view::npos; i = raw.find('\xE6', i + 1))
        if (raw.substr(i, 3) == "持" || raw.substr(i, 9) == "手合割") return true;
    return raw.find("+---------------------------+") != std::string_view::npos;
}

}  // namespace

int BoardNumberFromPath(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    if (name.size() < 3) return 0;
    int number = 0;
    for (char ch : name.substr(name.size() - 3)) {
        if (ch < '0' || ch > '9') return 0;
        number = number * 10 + (ch - '0');
    }
    return number;
}

namespace record_reading {

Result<Position> ReadKifDiagram(const DecodedText& text, std::string_view path,
                                const std::function<void(std::string_view line)>& each, std::string* note) {
    Position pos;
    pos.number = BoardNumberFromPath(path);

    // Line by line, each widened into one reused buffer: memory stays near the input's size.
    bool found = false;
    bool diagramRead = false;
    int diagramRow = -1;  // the next row of the diagram being read, -1 outside it
    const StartPosition* handicap = nullptr;
    Text line;
    int lineNo = 0;
    Notes notes;
    ForEachLine(text.text(), [&](std::string_view raw) {
        ++lineNo;
        if (raw.empty()) {
            line.clear();
            if (each) each({});
            if (diagramRow < 0) return;  // nothing to find in it
        } else {
            // Outside a diagram, only a line that names a hand (持), a 手合割 or holds a frame
            // tells this reader anything.
            const bool told = diagramRow >= 0 || Tells(raw);
            // No diagram or hand line is this long: the rest of a longer line is not read.
            if (told) text.WidenLine(raw, DecodedLines::kLongestLine, line);
            if (each) {
                std::string_view kept;
                const bool cut = raw.size() + 3 > DecodedLines::kLongestLine && text.CutLine(raw, DecodedLines::kLongestLine, kept);
                each(cut ? DecodedLines::KeepToLastBreak(kept) : text.LineText(raw));
            }
            if (!told) return;
        }
        if (diagramRow >= 0) {
            if (line.find(kFrame) != Text::npos || diagramRow == 9) {
                diagramRow = -1;  // the closing frame, or a diagram cut short
            } else {
                ReadRow(line, diagramRow++, pos);
                return;
            }
        }
        for (const auto& kw : HandKeywords()) {
            const size_t at = line.find(kw.text);
            if (at != Text::npos) {
                found = true;
                std::vector<HandNote> read;
                ReadHand(TextView(line).substr(at + kw.text.size()), kw.side == Side::Sente ? pos.sente : pos.gote, read);
                for (const HandNote& n : read)
                    notes.Add([&] {
                        return HandCountNote(std::to_string(lineNo) + "行目の" + EncodeUtf8(kw.text), n.kind, n.written, n.taken,
                                             n.clamped);
                    });
            }
        }
        if (!handicap) handicap = HandicapOfLine(line);
        if (!diagramRead && line.find(kFrame) != Text::npos) {
            diagramRead = true;
            diagramRow = 0;
        }
    });
    if (!diagramRead && handicap) pos.Ban = StartBoard(*handicap, pos.number).Ban;
    if (!found && !diagramRead && !handicap) return Error{ErrorKind::NoPosition, std::string(path), 0, {}};
    if (note) *note = notes.Text();
    return pos;
}

}  // namespace record_reading

Result<Position> ReadKifPosition(const DecodedText& text, std::string_view path, std::string* note) {
    return record_reading::ReadKifDiagram(text, path, {}, note);
}

Position ReadKifBoard(const DecodedText& text, std::string_view path) {
    if (Result<Position> pos = ReadKifPosition(text, path)) return *pos;
    Position empty;
    empty.number = BoardNumberFromPath(path);
    return empty;
}

Result<Position> ReadKifPosition(std::string_view bytes, std::string_view path, std::string* note) {
    return ReadKifPosition(DecodeInput(std::string(bytes)), path, note);
}

Position ReadKifBoard(std::string_view bytes, std::string_view path) { return ReadKifBoard(DecodeInput(std::string(bytes)), path); }

Position ReadKifBoard(std::istream& in, std::string_view path) {
    return ReadKifBoard(DecodeInput(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}), path);
}

}  // namespace vorn
