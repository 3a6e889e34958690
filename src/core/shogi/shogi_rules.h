// The rules of shogi that game records need: moves, applying them, the legal moves of a
// position (pins, checks, the drop rules), and the SFEN notation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shogi/position.h"

namespace vorn {

// A move: from a square, or a drop (from no square). Files and ranks are as players name them.
// Six bytes: a record of millions of moves keeps them within a small multiple of its text.
struct Move {
    constexpr Move() = default;
    constexpr Move(Square from_, Square to_, Kind kind_, bool promote_) : from(from_), to(to_), kind(kind_), promote(promote_) {}
    static constexpr Move Drop(Square to, Kind kind) { return Move(Square(), to, kind, false); }
    Square from;  // no square for a drop
    Square to;
    Kind kind = Kind::OU;  // the kind moved or dropped, as it stood before the move
    bool promote = false;
    constexpr bool IsDrop() const { return from.IsNone(); }
    bool operator==(const Move&) const = default;
};
static_assert(sizeof(Move) == 6, "a record of millions of moves keeps them small");

// A position with the side to move, for playing a game record through. Its squares are stored
// as Position stores them (Ban[column][row]).
class Board {
public:
    Board();  // empty, first player to move
    static Board Start();
    // The board and hands of `pos` with `toMove` to move.
    static Board FromPosition(const Position& pos, Side toMove);

    Piece At(Square sq) const { return PieceOn(ban_, sq); }
    void Set(Square sq, Piece piece);
    Side toMove() const { return toMove_; }
    void SetToMove(Side side) { toMove_ = side; }
    int Hand(Side side, HandKind h) const { return hands_[static_cast<size_t>(IndexOf(side))][h]; }
    void SetHand(Side side, HandKind h, int count) { hands_[static_cast<size_t>(IndexOf(side))][h] = count; }

    std::vector<Move> LegalMoves() const;
    // The legal moves to `to` by pieces of `kind` (as they stand), drops included.
    std::vector<Move> LegalMovesTo(Square to, Kind kind) const;
    // The same by the pieces' movement alone: a pinned piece's moves and moves that leave the
    // king in check included (the candidates that written moves tell apart).
    std::vector<Move> PseudoMovesTo(Square to, Kind kind) const;
    bool IsLegal(const Move& move) const;
    bool InCheck(Side side) const;
    // Plays a legal move: a capture goes to the mover's hand unpromoted.
    void Apply(const Move& move);

    // The position for the picture: board and hands (clamped to the selectors), and `number`.
    Position ToPosition(int number) const;
    bool operator==(const Board&) const = default;

private:
    friend uint64_t Perft(Board& board, int depth);
    // Inside the move generator squares are raw (file, rank) pairs and king squares the flat
    // index column * 9 + row of Ban.
    Piece Cell(int file, int rank) const { return ban_[static_cast<size_t>(9 - file)][static_cast<size_t>(rank - 1)]; }
    Piece& Cell(int file, int rank) { return ban_[static_cast<size_t>(9 - file)][static_cast<size_t>(rank - 1)]; }
    static int Index(int file, int rank) { return (9 - file) * 9 + (rank - 1); }
    struct Undo {
        Piece captured;
        int kingBefore;
    };
    Undo Make(const Move& move);
    void Unmake(const Move& move, const Undo& undo);
    bool Attacked(int file, int rank, Side by) const;
    void PseudoMoves(std::vector<Move>& out) const;
    // The moves of the piece on (file, rank), a piece of the side to move, checks aside.
    void PieceMoves(int file, int rank, std::vector<Move>& out) const;
    // Whether the side to move may drop a piece of `kind` on `to`: in hand, an empty square,
    // one it can move on from, no second pawn on the file.
    bool CanDrop(Kind kind, Square to) const;
    bool LeavesKingSafe(const Move& move);
    bool IsPawnDropMate(const Move& move);

    BanType ban_{};
    std::array<vorn::Hand, 2> hands_{};
    Side toMove_ = Side::Sente;
    std::array<int, 2> king_{-1, -1};  // flat index of each king, -1 when absent
};

// The number of leaf nodes of the legal-move tree `depth` plies deep.
uint64_t Perft(Board& board, int depth);

// SFEN: "board side hands [move number]". nullopt for text that is not one.
std::optional<Board> ParseSfen(std::string_view sfen);
std::string ToSfen(const Board& board, int moveNumber = 1);
// USI move notation: "7g7f", "7g7f+", "P*5e"; nullopt for text that is not one.
std::optional<Move> ParseUsiMove(std::string_view text, const Board& board);
std::string ToUsiMove(const Move& move);

// The words a written move adds to tell it from other moves of the same kind to the same
// square: 右 左 直 (which piece), 上 引 寄 (how it moves), 打 (a drop).
struct RelativeWords {
    bool right = false, left = false, straight = false, up = false, back = false, sideways = false, drop = false;
};
// The legal moves of `board` to `to` by a piece of `kind` (as it stands), promoting or
// not, that the words fit. Without 打 a move on the board is meant when there is one.
std::vector<Move> MovesMatching(const Board& board, Square to, Kind kind, bool promote, const RelativeWords& words);

// A move written for people, KI2 style: "▲７六歩", "△同　歩成" (`previous`: the move before,
// for 同), with the relative words of the Japan Shogi Association's rules: the motion (上 寄 引)
// first, the place (右 左 直) where the motion does not tell the pieces apart, 打 for a drop
// that a piece on the board could be taken for; the candidates are all pieces of the kind that
// reach the square by their movement, a pinned one included, so that every KI2 reader finds it.
std::string MoveText(const Board& before, const Move& move, const Move* previous);

}  // namespace vorn
