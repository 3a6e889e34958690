// The one shogi position VORN works on: the board, both hands and the board number.
#pragma once

#include "shogi/names.h"
#include "shogi/types.h"

namespace vorn {

constexpr int kMaxBoardNumber = 999;

struct Position {
    using BanType = vorn::BanType;
    // Ban[column][row]; column 0 is file 9 (left on screen), row 0 is rank 一 (top).
    BanType Ban{};
    Hand sente{};  // 先手の持駒, hand order
    Hand gote{};  // 後手の持駒, hand order
    int number = 0;  // board number 0..999

    Piece At(Square sq) const { return PieceOn(Ban, sq); }
    void Set(Square sq, Piece piece) { Ban[static_cast<size_t>(sq.column())][static_cast<size_t>(sq.row())] = piece; }
    Hand& HandOf(Side side) { return side == Side::Sente ? sente : gote; }
    const Hand& HandOf(Side side) const { return side == Side::Sente ? sente : gote; }

    void ClearBoard() { Ban = {}; }
    void Clear() { *this = Position{}; }
    bool IsEmpty() const;
    // True when every count and the number lie within their ranges (every piece is valid by
    // construction).
    bool IsValid() const;
    bool operator==(const Position&) const = default;
};

}  // namespace vorn
