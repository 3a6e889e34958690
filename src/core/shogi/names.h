// The names of pieces and the numerals, written once: the board's piece names, the hand's, the
// names of written moves, and the kanji numerals of ranks and counts.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "shogi/types.h"

namespace vorn {

// Kind names in kind order (UTF-8): 王 飛 龍 角 馬 金 銀 全 桂 圭 香 杏 歩 と.
extern const std::array<std::string_view, kKindCount> KomaName;
inline std::string_view NameOf(Kind kind) { return KomaName[static_cast<size_t>(kind)]; }

// Hand kinds in hand order 飛 角 金 銀 桂 香 歩: names and the largest count each selector offers.
extern const std::array<std::string_view, kHandKindCount> MochiName;
inline std::string_view NameOf(HandKind h) { return MochiName[static_cast<size_t>(h)]; }
constexpr std::array<int, kHandKindCount> kMochiMax = {2, 2, 4, 4, 4, 4, 18};
constexpr int MochiMax(HandKind h) { return kMochiMax[static_cast<size_t>(h)]; }

// The piece names of written moves: 玉 飛 龍 角 馬 金 銀 成銀 桂 成桂 香 成香 歩 と, by kind.
extern const std::array<std::u32string_view, kKindCount> kMoveKindNames;

// The kanji digits 〇 一 … 九 (UTF-8 and as characters): a rank is kKanjiDigits[rank].
extern const std::array<std::string_view, 10> kKanjiDigits;
inline constexpr std::u32string_view kKanjiDigitChars = U"〇一二三四五六七八九";
// The full-width digits ０ … ９: a file is kFullWidthDigits[file].
extern const std::array<std::string_view, 10> kFullWidthDigits;

// 一 … 十八: counts as they are read (〇 for none).
std::string KanjiNumber(int n);
// The rank a kanji digit 一 … 九 names; 0 for any other character.
int RankOfKanji(char32_t c);

}  // namespace vorn
