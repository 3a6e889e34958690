#include "shogi/position.h"

namespace vorn {

bool Position::IsEmpty() const {
    if (number != 0) return false;
    for (const auto& column : Ban)
        for (const Piece piece : column)
            if (!piece.IsEmpty()) return false;
    return sente.IsEmpty() && gote.IsEmpty();
}

bool Position::IsValid() const {
    if (number < 0 || number > kMaxBoardNumber) return false;
    for (const HandKind h : kHandKindsInOrder) {
        if (sente[h] < 0 || sente[h] > MochiMax(h)) return false;
        if (gote[h] < 0 || gote[h] > MochiMax(h)) return false;
    }
    return true;
}

}  // namespace vorn
