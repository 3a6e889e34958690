#include "records/kif_reader.h"

#include <algorithm>
#include <array>
#include <istream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "io/text_decode.h"
#include "records/record_reading.h"

namespace vorn {
namespace {

using Text = std::u32string;
using TextView = std::u32string_view;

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

// Reads one player's hand from the text after its keyword, to the end of the line. A kind
// that the text does not name keeps the count it had. Nothing is changed when a kind has more
// than the set holds (香五, 歩十九): that kind is `over`, with the count written.
bool ReadHand(TextView text, Hand& hand, HandKind& over, int& overCount) {
    auto at = [&](size_t i) -> char32_t { return i < text.size() ? text[i] : U'\0'; };
    Hand read = hand;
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
        if (count > MochiMax(h)) {
            over = h;
            overCount = count;
            return false;
        }
        read[h] = count;
    }
    hand = read;
    return true;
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

// Standard starts by 手合割 name: the squares (file, rank) emptied on the second player's side.
struct Handicap {
    std::u32string_view name;
    std::vector<std::pair<int, int>> removed;
};

const std::vector<Handicap>& Handicaps() {
    static const std::vector<Handicap> table = [] {
        const std::vector<std::pair<int, int>> nimai = {{8, 2}, {2, 2}};
        auto plus = [](std::vector<std::pair<int, int>> base, std::initializer_list<std::pair<int, int>> more) {
            base.insert(base.end(), more);
            return base;
        };
        const auto yonmai = plus(nimai, {{1, 1}, {9, 1}});
        const auto rokumai = plus(yonmai, {{8, 1}, {2, 1}});
        const auto hachimai = plus(rokumai, {{7, 1}, {3, 1}});
        return std::vector<Handicap>{
            {U"平手", {}},
            {U"香落ち", {{1, 1}}},
            {U"右香落ち", {{9, 1}}},
            {U"角落ち", {{2, 2}}},
            {U"飛車落ち", {{8, 2}}},
            {U"飛香落ち", {{8, 2}, {1, 1}}},
            {U"二枚落ち", nimai},
            {U"三枚落ち", plus(nimai, {{1, 1}})},
            {U"四枚落ち", yonmai},
            {U"五枚落ち", plus(yonmai, {{8, 1}})},
            {U"左五枚落ち", plus(yonmai, {{2, 1}})},
            {U"六枚落ち", rokumai},
            {U"左七枚落ち", plus(rokumai, {{3, 1}})},
            {U"右七枚落ち", plus(rokumai, {{7, 1}})},
            {U"八枚落ち", hachimai},
            {U"十枚落ち", plus(hachimai, {{6, 1}, {4, 1}})},
        };
    }();
    return table;
}

void SetStartPosition(const Handicap& handicap, Position& pos) {
    pos.ClearBoard();
    // Back rank from file 9 to file 1: 香 桂 銀 金 玉 金 銀 桂 香.
    constexpr std::array<Kind, 9> backRank = {Kind::KY, Kind::KE, Kind::GI, Kind::KI, Kind::OU,
                                              Kind::KI, Kind::GI, Kind::KE, Kind::KY};
    for (int c = 0; c < 9; ++c) {
        pos.Ban[c][0] = Piece::From(Side::Gote, backRank[c]);
        pos.Ban[c][2] = Piece::From(Side::Gote, Kind::FU);
        pos.Ban[c][6] = Piece::From(Side::Sente, Kind::FU);
        pos.Ban[c][8] = Piece::From(Side::Sente, backRank[c]);
    }
    pos.Set(Square::At(8, 2), Piece::From(Side::Gote, Kind::HI));
    pos.Set(Square::At(2, 2), Piece::From(Side::Gote, Kind::KA));
    pos.Set(Square::At(8, 8), Piece::From(Side::Sente, Kind::KA));
    pos.Set(Square::At(2, 8), Piece::From(Side::Sente, Kind::HI));
    for (auto [file, rank] : handicap.removed) pos.Set(Square::At(file, rank), Piece());
}

TextView Trim(TextView s) {
    auto blank = [](char32_t ch) { return ch == U' ' || ch == U'\t' || ch == kFullSpace; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

const Handicap* HandicapOfLine(TextView line) {
    static const Text keyword = U32("手合割");
    line = Trim(line);
    if (line.substr(0, keyword.size()) != keyword) return nullptr;
    line.remove_prefix(keyword.size());
    if (line.empty() || (line.front() != U'：' && line.front() != U':')) return nullptr;
    line = Trim(line.substr(1));
    for (const auto& h : Handicaps())
        if (h.name == line) return &h;
    return nullptr;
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

std::optional<Position> ReadKifPosition(std::string_view bytes, std::string_view path) {
    std::string why;
    return ReadKifPosition(bytes, path, why);
}

std::optional<Position> ReadKifPosition(std::string_view bytes, std::string_view path, std::string& why) {
    if (HasUtf16Bom(bytes)) return ReadKifPosition(Utf16ToUtf8(bytes), path, why);
    Position pos;
    pos.number = BoardNumberFromPath(path);
    const TextEncoding encoding = DetectEncoding(bytes);

    // Line by line, each decoded into one reused buffer: memory stays near the input's size.
    bool found = false;
    bool diagramRead = false;
    int diagramRow = -1;  // the next row of the diagram being read, -1 outside it
    const Handicap* handicap = nullptr;
    Text line;
    int lineNo = 0;
    ForEachLine(bytes, [&](std::string_view raw) {
        ++lineNo;
        if (!why.empty()) return;
        // No diagram or hand line is this long: the rest of a longer line is not decoded.
        if (raw.empty() && diagramRow < 0) return;  // nothing to find in it
        DecodeTextInto(raw.substr(0, size_t{1} << 20), encoding, line);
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
                HandKind over{};
                int count = 0;
                if (!ReadHand(TextView(line).substr(at + kw.text.size()), kw.side == Side::Sente ? pos.sente : pos.gote, over,
                              count))
                    why = record_reading::HandCountFault(std::to_string(lineNo) + "行目の" + EncodeUtf8(kw.text), over, count);
            }
        }
        if (!handicap) handicap = HandicapOfLine(line);
        if (!diagramRead && line.find(kFrame) != Text::npos) {
            diagramRead = true;
            diagramRow = 0;
        }
    });
    if (!why.empty()) return std::nullopt;
    if (!diagramRead && handicap) SetStartPosition(*handicap, pos);
    if (!found && !diagramRead && !handicap) return std::nullopt;
    return pos;
}

Position ReadKifBoard(std::string_view bytes, std::string_view path) {
    if (auto pos = ReadKifPosition(bytes, path)) return *pos;
    Position empty;
    empty.number = BoardNumberFromPath(path);
    return empty;
}

Position ReadKifBoard(std::istream& in, std::string_view path) {
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ReadKifBoard(bytes, path);
}

}  // namespace vorn
