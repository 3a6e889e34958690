// A position in words, as a screen reader speaks it.
#include <gtest/gtest.h>

#include "shogi/position_text.h"

using namespace vorn;

TEST(PositionText, SquaresAndTheWholePosition) {
    Position pos;
    pos.Ban[9 - 5][8] = Piece::From(Side::Sente, Kind::OU);  // 玉 ５九
    pos.Ban[9 - 4][8] = Piece::From(Side::Sente, Kind::KI);  // 金 ４九
    pos.Ban[9 - 5][0] = Piece::From(Side::Gote, Kind::OU);  // 玉 ５一
    pos.Ban[9 - 5][4] = Piece::From(Side::Gote, Kind::UM);  // 馬 ５五
    pos.sente[HandFU] = 12;
    pos.sente[HandKA] = 1;
    EXPECT_EQ(DescribeSquare(pos, Square::At(5, 5)), "５五 後手 馬");
    EXPECT_EQ(DescribeSquare(pos, Square::At(1, 1)), "１一 空き");
    EXPECT_EQ(DescribePosition(pos), "先手 玉 ５九, 金 ４九; 先手の持駒 角 一, 歩 十二; 後手 玉 ５一, 馬 ５五; 後手の持駒 なし");
    EXPECT_EQ(KanjiNumber(18), "十八");
    EXPECT_EQ(KanjiNumber(10), "十");
}
