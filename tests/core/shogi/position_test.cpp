/*
 * Checks the position type from its parts upwards: piece codes and kinds, squares, and the whole
 * of board, hands and number. Each test builds its own Position, so nothing carries over between
 * tests. Where one position is reused, it is reset or repaired between checks, so that a single
 * change decides each result.
 */
#include <gtest/gtest.h>

#include "shogi/position.h"
#include "piece_codes.h"

using namespace vorn;

TEST(Position, EmptyMeansNoPieceNoHandAndNumberZero) {
    Position pos;
    EXPECT_TRUE(pos.IsEmpty());
    pos.number = 5;
    EXPECT_FALSE(pos.IsEmpty());
    pos = {};
    pos.gote[HandFU] = 1;
    EXPECT_FALSE(pos.IsEmpty());
    pos = {};
    pos.Ban[8][8] = PieceCode(1);
    EXPECT_FALSE(pos.IsEmpty());
    pos.Clear();
    EXPECT_TRUE(pos.IsEmpty());
}

TEST(Position, PieceCodes) {
    // Top-left square 9一: first player's king 1, second player's 101.
    EXPECT_EQ(Piece::From(Side::Sente, Kind::OU).code(), 1);
    EXPECT_EQ(Piece::From(Side::Gote, Kind::OU).code(), 101);
    EXPECT_EQ(Piece::From(Side::Gote, Kind::TO).code(), 114);
    EXPECT_EQ(PieceCode(114).kind(), Kind::TO);
    EXPECT_EQ(PieceCode(3).kind(), Kind::RY);
    EXPECT_EQ(PieceCode(101).side(), Side::Gote);
    EXPECT_EQ(PieceCode(14).side(), Side::Sente);
    EXPECT_TRUE(PieceCode(0).IsEmpty());
    // These sit at the edges of the two valid runs, 1 to 14 and 101 to 114; 0 is the empty square.
    for (int code : {-1, 15, 99, 100, 115, 200}) EXPECT_FALSE(Piece::FromCode(code)) << code;
    for (int code = 0; code <= 114; ++code)
        if (const auto piece = Piece::FromCode(code)) {
            EXPECT_EQ(piece->code(), code);
        }
    for (const Kind kind : kKinds) {
        const int index = IndexOf(kind);
        EXPECT_EQ(IsPromoted(kind), index == 2 || index == 4 || index == 7 || index == 9 || index == 11 || index == 13);
        // This must hold for kinds that do not promote and for those already promoted, so the loop
        // leaves none out.
        EXPECT_EQ(Unpromoted(Promoted(kind)), Unpromoted(kind));
        EXPECT_EQ(HandKindOf(kind).has_value(), kind != Kind::OU);
        if (kind != Kind::OU) {
            EXPECT_EQ(KindOf(*HandKindOf(kind)), Unpromoted(kind));
        }
        for (const Side side : kSides) {
            EXPECT_EQ(Piece::From(side, kind).side(), side);
            EXPECT_EQ(Piece::From(side, kind).kind(), kind);
        }
    }
    EXPECT_EQ(Opponent(Side::Sente), Side::Gote);
    EXPECT_EQ(Opponent(Side::Gote), Side::Sente);
}

TEST(Position, SquaresByFileAndRankAndByColumnAndRow) {
    // Column 0 is file 9, row 0 is rank 一.
    EXPECT_EQ(Square::At(9, 1), Square::FromColumnRow(0, 0));
    EXPECT_EQ(Square::At(1, 9), Square::FromColumnRow(8, 8));
    // The column is 9 - file and the row is rank - 1: 9 - 7 = 2 and 6 - 1 = 5.
    EXPECT_EQ(Square::At(7, 6).column(), 2);
    EXPECT_EQ(Square::At(7, 6).row(), 5);
    EXPECT_FALSE(Square().IsValid());
    EXPECT_FALSE(Square::At(0, 5).IsValid());
    Position pos;
    pos.Set(Square::At(2, 8), Piece::From(Side::Sente, Kind::HI));
    EXPECT_EQ(pos.Ban[7][7], Piece::From(Side::Sente, Kind::HI));
}

TEST(Position, ValidityFollowsTheSelectorRanges) {
    Position pos;
    // Both hands hold the maximum of every kind at once, more than one set contains, and the board
    // has no king. Validity therefore limits each value by itself, not the total.
    pos.sente = Hand{kMochiMax};
    pos.gote = Hand{kMochiMax};
    pos.number = 999;
    EXPECT_TRUE(pos.IsValid());
    pos.sente[HandFU] = 19;
    EXPECT_FALSE(pos.IsValid());
    // Back to the limit of 18, so that the third rook is the only fault left for the next check.
    pos.sente[HandFU] = 18;
    pos.gote[HandHI] = 3;
    EXPECT_FALSE(pos.IsValid());
    pos.gote[HandHI] = 2;
    pos.number = 1000;
    EXPECT_FALSE(pos.IsValid());
}
