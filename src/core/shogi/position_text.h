// A position in words, for screen readers: one square, or the whole position.
#pragma once

#include <string>

#include "shogi/position.h"

namespace vorn {

// "５五" for file 5, rank 5.
std::string SquareName(Square sq);
// "５五 先手 角" or "５五 空き".
std::string DescribeSquare(const Position& pos, Square sq);
// "先手 玉 ５九, 金 ４九; 先手の持駒 歩 二; 後手 玉 ５一; 後手の持駒 なし": each side's pieces by
// kind (玉 飛 龍 角 馬 金 銀 全 桂 圭 香 杏 歩 と), each kind from rank 一 and file 9 on, then its hand.
std::string DescribePosition(const Position& pos);

}  // namespace vorn
