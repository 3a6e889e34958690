#include "shogi/names.h"

namespace vorn {

const std::array<std::string_view, kKindCount> KomaName = {"王", "飛", "龍", "角", "馬", "金", "銀",
                                                           "全", "桂", "圭", "香", "杏", "歩", "と"};

const std::array<std::string_view, kHandKindCount> MochiName = {"飛", "角", "金", "銀", "桂", "香", "歩"};

const std::array<std::u32string_view, kKindCount> kMoveKindNames = {U"玉",   U"飛", U"龍",   U"角", U"馬",   U"金", U"銀",
                                                                    U"成銀", U"桂", U"成桂", U"香", U"成香", U"歩", U"と"};

const std::array<std::string_view, 10> kKanjiDigits = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

const std::array<std::string_view, 10> kFullWidthDigits = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};

std::string KanjiNumber(int n) {
    if (n <= 0) return std::string(kKanjiDigits[0]);
    if (n < 10) return std::string(kKanjiDigits[static_cast<size_t>(n)]);
    std::string out = n >= 20 ? std::string(kKanjiDigits[static_cast<size_t>(n / 10)]) : std::string();
    out += "十";
    if (n % 10) out += kKanjiDigits[static_cast<size_t>(n % 10)];
    return out;
}

int RankOfKanji(char32_t c) {
    const size_t k = kKanjiDigitChars.find(c);
    return k == std::u32string_view::npos || k == 0 ? 0 : static_cast<int>(k);
}

}  // namespace vorn
