// Tests write squares as the files write them: the numeric piece codes (0 empty, 1..14 the
// first player's kinds, 101..114 the second player's).
#pragma once

#include "shogi/types.h"

inline vorn::Piece PieceCode(int code) { return vorn::Piece::FromCode(code).value(); }
