#include "tactile/braille_cells.h"

#include <array>
#include <utility>

#include "io/text_decode.h"

namespace vorn {
namespace {

constexpr std::array<BrailleCell, 10> kDigits = {0x1A, 0x01, 0x03, 0x09, 0x19, 0x11, 0x0B, 0x1B, 0x13, 0x0A};

constexpr BrailleCell kDakuon = 0x10;  // 濁音符 5
constexpr BrailleCell kHandakuon = 0x20;  // 半濁音符 6
constexpr BrailleCell kYouon = 0x08;  // 拗音符 4
constexpr BrailleCell kYouDakuon = 0x18;  // 拗濁音符 4-5
constexpr BrailleCell kYouHandakuon = 0x28;  // 拗半濁音符 4-6
constexpr BrailleCell kLongVowel = 0x12;  // 長音符 2-5
constexpr BrailleCell kSokuon = 0x02;  // 促音符 2

// The vowels あ い う え お and what each row adds to them.
constexpr std::array<BrailleCell, 5> kVowels = {0x01, 0x03, 0x09, 0x0B, 0x0A};
struct Row {
    std::u32string_view kana;  // the five kana of the row in あいうえお order
    BrailleCell consonant;  // dots added to the vowel
    BrailleCell prefix;  // 0, 濁音符 or 半濁音符
};
constexpr std::array<Row, 13> kRows = {{
    {U"アイウエオ", 0x00, 0},
    {U"カキクケコ", 0x20, 0},
    {U"サシスセソ", 0x30, 0},
    {U"タチツテト", 0x14, 0},
    {U"ナニヌネノ", 0x04, 0},
    {U"ハヒフヘホ", 0x24, 0},
    {U"マミムメモ", 0x34, 0},
    {U"ラリルレロ", 0x10, 0},
    {U"ガギグゲゴ", 0x20, kDakuon},
    {U"ザジズゼゾ", 0x30, kDakuon},
    {U"ダヂヅデド", 0x14, kDakuon},
    {U"バビブベボ", 0x24, kDakuon},
    {U"パピプペポ", 0x24, kHandakuon},
}};
// Kana outside the rows.
constexpr std::array<std::pair<char32_t, BrailleCell>, 6> kOthers = {
    {{U'ヤ', 0x0C}, {U'ユ', 0x2C}, {U'ヨ', 0x1C}, {U'ワ', 0x04}, {U'ヲ', 0x14}, {U'ン', 0x34}}};

struct KanaCell {
    BrailleCell prefix = 0;  // 0 when none
    BrailleCell cell = 0;
    int row = -1, vowel = -1;
};

std::optional<KanaCell> LookUp(char32_t c) {
    if (c == U'ヴ') return KanaCell{kDakuon, kVowels[2], 0, 2};
    for (size_t r = 0; r < kRows.size(); ++r) {
        const size_t v = kRows[r].kana.find(c);
        if (v != std::u32string_view::npos)
            return KanaCell{kRows[r].prefix, static_cast<BrailleCell>(kVowels[v] | kRows[r].consonant), static_cast<int>(r),
                            static_cast<int>(v)};
    }
    for (auto [k, cell] : kOthers)
        if (k == c) return KanaCell{0, cell};
    return std::nullopt;
}

// The vowel index (あ う お → 0 2 4) of a small ャ ュ ョ; -1 for anything else.
int SmallYVowel(char32_t c) { return c == U'ャ' ? 0 : c == U'ュ' ? 2 : c == U'ョ' ? 4 : -1; }

// 拗音: a kana of the い column of a consonant row followed by a small ャ ュ ョ.
bool IsYouon(const KanaCell& k, char32_t next) { return k.row > 0 && k.vowel == 1 && SmallYVowel(next) >= 0; }

bool NeedsJoin(char32_t c) { return std::u32string_view(U"アイウエオラリルレロ").find(c) != std::u32string_view::npos; }

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The one table of readings: shogi words as they are read aloud, in katakana (表音式).
constexpr std::pair<std::u32string_view, std::u32string_view> kReadings[] = {
    // pieces, as they stood before the move
    {U"歩", U"フ"},
    {U"香", U"キョー"},
    {U"桂", U"ケイ"},
    {U"銀", U"ギン"},
    {U"金", U"キン"},
    {U"角", U"カク"},
    {U"飛", U"ヒシャ"},
    {U"玉", U"ギョク"},
    {U"王", U"ギョク"},
    {U"と", U"ト"},
    {U"成香", U"ナリキョー"},
    {U"成桂", U"ナリケイ"},
    {U"成銀", U"ナリギン"},
    {U"杏", U"ナリキョー"},
    {U"圭", U"ナリケイ"},
    {U"全", U"ナリギン"},
    {U"馬", U"ウマ"},
    {U"龍", U"リュー"},
    {U"竜", U"リュー"},
    // the square of the move before, the relative words and the actions
    {U"同", U"ドー"},
    {U"右", U"ミギ"},
    {U"左", U"ヒダリ"},
    {U"直", U"スグ"},
    {U"上", U"アガル"},
    {U"寄", U"ヨル"},
    {U"引", U"ヒク"},
    {U"成", U"ナリ"},
    {U"不成", U"ナラズ"},
    {U"打", U"ウツ"},
    // starts
    {U"平手", U"ヒラテ"},
    {U"香落ち", U"キョーオチ"},
    {U"右香落ち", U"ミギキョーオチ"},
    {U"角落ち", U"カクオチ"},
    {U"飛車落ち", U"ヒシャオチ"},
    {U"飛香落ち", U"ヒキョーオチ"},
    {U"二枚落ち", U"ニマイオチ"},
    {U"四枚落ち", U"ヨンマイオチ"},
    {U"六枚落ち", U"ロクマイオチ"},
    {U"八枚落ち", U"ハチマイオチ"},
    {U"十枚落ち", U"ジューマイオチ"},
    // the players, the document's words and the results
    {U"先手", U"センテ"},
    {U"後手", U"ゴテ"},
    {U"下手", U"シタテ"},
    {U"上手", U"ウワテ"},
    {U"棋譜", U"キフ"},
    {U"図", U"ズ"},
    {U"まで", U"マデ"},
    {U"手", U"テ"},
    {U"で", U"デ"},
    {U"の", U"ノ"},
    {U"勝ち", U"カチ"},
    {U"千日手", U"センニチテ"},
    {U"持将棋", U"ジショーギ"},
    {U"中断", U"チューダン"},
    {U"不詰", U"フヅメ"},
};

// North American Braille ASCII, by cell value.
constexpr std::string_view kAscii = " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)=";
static_assert(kAscii.size() == 64);

// Half-width katakana U+FF66..U+FF9D as full-width ones.
constexpr std::u32string_view kHalfWidth =
    U"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン";

}  // namespace

BrailleCell DigitCell(int digit) { return kDigits[static_cast<size_t>(digit % 10)]; }

BrailleCells CellsOfText(std::u32string_view text) {
    BrailleCells cells;
    cells.reserve(text.size() * 2);
    bool inNumber = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (IsDigit(c)) {
            if (!inNumber) cells.push_back(kNumberSignCell);
            cells.push_back(kDigits[c - U'0']);
            inNumber = true;
            continue;
        }
        const bool afterDigit = inNumber;
        inNumber = false;
        if (c == U' ') {
            cells.push_back(kBlankCell);
        } else if (c == U'ー') {
            cells.push_back(kLongVowel);
        } else if (c == U'ッ') {
            cells.push_back(kSokuon);
        } else if (const std::optional<KanaCell> k = LookUp(c)) {
            const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
            if (IsYouon(*k, next)) {
                const BrailleCell prefix = k->prefix == kDakuon ? kYouDakuon : k->prefix == kHandakuon ? kYouHandakuon : kYouon;
                cells.push_back(prefix);
                cells.push_back(static_cast<BrailleCell>(kVowels[static_cast<size_t>(SmallYVowel(next))] |
                                                         kRows[static_cast<size_t>(k->row)].consonant));
                ++i;
                continue;
            }
            if (afterDigit && k->prefix == 0 && NeedsJoin(c)) cells.push_back(kJoinCell);
            if (k->prefix) cells.push_back(k->prefix);
            cells.push_back(k->cell);
        }
    }
    return cells;
}

Result<std::u32string> CheckKanaText(std::string_view utf8) {
    const std::u32string in = U32(utf8);
    std::u32string out;
    auto refuse = [&](char32_t c) {
        // Small kana are kana too: say which of them the braille of a title or a name leaves out.
        const std::u32string_view smallYa = U"ゃゅょャュョｬｭｮ";
        const std::u32string_view smallOther = U"ぁぃぅぇぉゎゕゖァィゥェォヮヵヶｧｨｩｪｫ";
        std::string why = "（かな、数字、空白だけが使えます）";
        if (smallYa.find(c) != std::u32string_view::npos)
            why = "（小さい ゃ ゅ ょ は キャ シュ チョ のように い段のかなのあとにだけ書けます）";
        else if (smallOther.find(c) != std::u32string_view::npos)
            why = "（点字の題名と名前には小さい ぁ ぃ ぅ ぇ ぉ ゎ は書けません。"
                  "小さいかなは っ と、拗音の ゃ ゅ ょ だけが使えます）";
        return Error{ErrorKind::NotBraille, {}, 0, "「" + EncodeUtf8(std::u32string(1, c)) + "」は点字にできません" + why};
    };
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c == U' ' || c == U'　' || c == U'\t') {
            if (!out.empty() && out.back() != U' ') out += U' ';
            continue;
        }
        if (c >= U'０' && c <= U'９') c = U'0' + (c - U'０');
        if (c >= U'ぁ' && c <= U'ゖ') c += 0x60;  // hiragana → katakana
        if (c >= 0xFF66 && c <= 0xFF9D) {
            c = kHalfWidth[c - 0xFF66];
            if (i + 1 < in.size() && (in[i + 1] == 0xFF9E || in[i + 1] == 0xFF9F)) {
                const bool handaku = in[i + 1] == 0xFF9F;
                const char32_t voiced = c == U'ウ' && !handaku ? U'ヴ' : handaku ? c + 2 : c + 1;
                const std::optional<KanaCell> k = LookUp(voiced);
                const bool ok = k && (c == U'ウ' ? !handaku
                                      : handaku  ? std::u32string_view(U"ハヒフヘホ").find(c) != std::u32string_view::npos
                                                : std::u32string_view(U"カキクケコサシスセソタチツテトハヒフヘホ").find(c) !=
                                                      std::u32string_view::npos);
                if (!ok) return refuse(in[i + 1]);
                c = voiced;
                ++i;
            }
        }
        if (c == 0xFF70) c = U'ー';
        if (IsDigit(c) || c == U'ー' || c == U'ッ') {
            out += c;
            continue;
        }
        if (SmallYVowel(c) >= 0) {
            const std::optional<KanaCell> before = out.empty() ? std::nullopt : LookUp(out.back());
            if (!before || !IsYouon(*before, c) || (out.size() >= 2 && SmallYVowel(out[out.size() - 1]) >= 0))
                return refuse(in[i]);
            out += c;
            continue;
        }
        if (!LookUp(c)) return refuse(in[i]);
        out += c;
    }
    while (!out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

std::u32string_view ReadingOf(std::u32string_view word) {
    for (const auto& [w, reading] : kReadings)
        if (w == word) return reading;
    return {};
}

char32_t UnicodeOfCell(BrailleCell cell) { return U'\u2800' + (cell & 0x3F); }
char AsciiOfCell(BrailleCell cell) { return kAscii[cell & 0x3F]; }

std::string UnicodeBraille(const BrailleCells& cells) {
    std::string out;
    out.reserve(cells.size() * 3);
    for (const BrailleCell c : cells) {
        // U+2800..U+283F: E2 A0..A0 80..BF
        out += '\xE2';
        out += static_cast<char>(0xA0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace vorn
