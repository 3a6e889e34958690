/*
 * Puts a position into Japanese words, either one square or the whole board with both hands. The
 * whole-board text is built side by side: the board is searched kind by kind, then the hand is
 * read. Both forms take their side, kind and square names from the same helpers, so their wording
 * agrees.
 */
#include "shogi/position_text.h"

namespace vorn {

namespace {
const char* SideName(Side side) { return side == Side::Sente ? "先手" : "後手"; }
// The king is read 玉 (the board shows 王).
std::string KindName(Kind kind) { return kind == Kind::OU ? std::string("玉") : std::string(NameOf(kind)); }
}  // namespace

std::string SquareName(Square sq) {
    return std::string(kFullWidthDigits[static_cast<size_t>(sq.file())]) +
           std::string(kKanjiDigits[static_cast<size_t>(sq.rank())]);
}

std::string DescribeSquare(const Position& pos, Square sq) {
    const Piece piece = pos.At(sq);
    std::string out = SquareName(sq) + " ";
    // side() and kind() mean something only for a real piece, so an empty square has to return
    // first.
    if (piece.IsEmpty()) return out + "空き";
    return out + SideName(piece.side()) + " " + KindName(piece.kind());
}

std::string DescribePosition(const Position& pos) {
    std::string out;
    for (const Side side : kSides) {
        if (!out.empty()) out += "; ";
        out += SideName(side);
        bool any = false;
        // Searching the whole board again for each kind groups the pieces by kind without a sort.
        for (const Kind kind : kKinds)
            for (int rank = 1; rank <= 9; ++rank)
                for (int file = 9; file >= 1; --file) {
                    const Square sq = Square::At(file, rank);
                    if (pos.At(sq) != Piece::From(side, kind)) continue;
                    out += any ? ", " : " ";
                    out += KindName(kind) + " " + SquareName(sq);
                    any = true;
                }
        // A side with nothing on the board still gets a phrase, so a listener hears that it was
        // not left out.
        if (!any) out += " 盤上の駒なし";
        out += "; ";
        out += SideName(side);
        out += "の持駒";
        const Hand& hand = pos.HandOf(side);
        bool held = false;
        for (const HandKind h : kHandKindsInOrder) {
            if (hand[h] <= 0) continue;
            out += held ? ", " : " ";
            out += std::string(NameOf(h)) + " " + KanjiNumber(hand[h]);
            held = true;
        }
        if (!held) out += " なし";
    }
    return out;
}

}  // namespace vorn
