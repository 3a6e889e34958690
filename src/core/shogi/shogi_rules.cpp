/*
 * Plays and tests shogi moves on a Board and converts boards and moves to and from SFEN and USI
 * text. Moves are found in two stages: PieceMoves and the drop loop list what movement alone
 * allows, then LeavesKingSafe and IsPawnDropMate try a candidate with Make, look at the result and
 * take it back with Unmake. The stages share ban_, hands_, toMove_ and king_, which have to agree;
 * king_ is a cache that spares InCheck a search of the board. Const methods run their trials on a
 * copy. The parsers check form and not the rules, so a parsed move still needs IsLegal before
 * Apply.
 */
#include "shogi/shogi_rules.h"

#include <algorithm>

namespace vorn {
namespace {

// The eight neighbour steps, for the first player (rank 一 ahead): (file, rank) offsets.
constexpr int kDf[8] = {0, 1, -1, 1, -1, 0, 1, -1};
// A step's place in these arrays is its bit number in the masks below: 0 ahead, 1 and 2 diagonally
// ahead, 3 and 4 sideways, 5 straight back, 6 and 7 diagonally back. Reordering the arrays means
// rewriting the masks.
constexpr int kDr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// How one kind moves, seen from the first player. PieceMoves looks at `steps` first, so a
// direction set in both masks would be cut to a single step; the table keeps the two apart.
struct KindMoves {
    uint8_t steps;  // bit d: one step in direction d
    uint8_t slides;  // bit d: any distance in direction d
    bool knight;
};

// Gold has bits 0 to 5, which leaves out diagonally back. Silver has bits 0, 1, 2, 6 and 7, which
// leaves out the sides and straight back.
constexpr uint8_t kGold = 0b00111111, kSilver = 0b11000111, kAll = 0xFF;
constexpr uint8_t kOrth = 0b00111001, kDiag = 0b11000110;

// Indexed by IndexOf(kind), so the rows must stay in the order of Kind. 龍 and 馬 keep the slides of
// 飛 and 角 and add the single steps those lack.
constexpr std::array<KindMoves, kKindCount> kMoves = {{
    {kAll, 0, false},  // 玉
    {0, kOrth, false},  // 飛
    {kDiag, kOrth, false},  // 龍
    {0, kDiag, false},  // 角
    {kOrth, kDiag, false},  // 馬
    {kGold, 0, false},  // 金
    {kSilver, 0, false},  // 銀
    {kGold, 0, false},  // 全
    {0, 0, true},  // 桂
    {kGold, 0, false},  // 圭
    {0, 1, false},  // 香
    {kGold, 0, false},  // 杏
    {1, 0, false},  // 歩
    {kGold, 0, false},  // と
}};

// The factor for rank offsets: the tables count ahead as rank -1, so -1 turns them round for the
// second player. Files need no such factor because each mask is the same to the left and to the
// right.
int Forward(Side side) { return side == Side::Sente ? 1 : -1; }
bool OnBoard(int file, int rank) { return file >= 1 && file <= 9 && rank >= 1 && rank <= 9; }
bool InZone(Side side, int rank) { return side == Side::Sente ? rank <= 3 : rank >= 7; }
// Ranks from the mover's far edge: 1 is the last rank.
int RankFromFar(Side side, int rank) { return side == Side::Sente ? rank : 10 - rank; }
// Whether the piece could never move again from `toRank`. A Gote knight reaching rank 8 is at 10 -
// 8 = 2 from its far edge and must promote; a Gote lance there still has rank 9 ahead and need
// not.
bool MustPromote(Side side, Kind kind, int toRank) {
    const int far = RankFromFar(side, toRank);
    return ((kind == Kind::FU || kind == Kind::KY) && far == 1) || (kind == Kind::KE && far <= 2);
}

}  // namespace

Board::Board() = default;

Board Board::Start() {
    Board b;
    // The row reads the same from both ends, so one array serves both sides.
    constexpr Kind back[9] = {Kind::KY, Kind::KE, Kind::GI, Kind::KI, Kind::OU,
                              Kind::KI, Kind::GI, Kind::KE, Kind::KY};  // files 9..1
    for (int i = 0; i < 9; ++i) {
        const int file = 9 - i;
        b.Set(Square::At(file, 1), Piece::From(Side::Gote, back[i]));
        b.Set(Square::At(file, 3), Piece::From(Side::Gote, Kind::FU));
        b.Set(Square::At(file, 7), Piece::From(Side::Sente, Kind::FU));
        b.Set(Square::At(file, 9), Piece::From(Side::Sente, back[i]));
    }
    b.Set(Square::At(8, 2), Piece::From(Side::Gote, Kind::HI));
    b.Set(Square::At(2, 2), Piece::From(Side::Gote, Kind::KA));
    b.Set(Square::At(8, 8), Piece::From(Side::Sente, Kind::KA));
    b.Set(Square::At(2, 8), Piece::From(Side::Sente, Kind::HI));
    return b;
}

Board Board::FromPosition(const Position& pos, Side toMove) {
    Board b;
    b.ban_ = pos.Ban;
    b.hands_ = {pos.sente, pos.gote};
    b.toMove_ = toMove;
    // The board was copied whole, past Set, so the king squares have to be found here. c * 9 + r
    // is the flat index that Index gives.
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 9; ++r)
            if (const Piece piece = b.ban_[c][r]; !piece.IsEmpty() && piece.kind() == Kind::OU)
                b.king_[IndexOf(piece.side())] = c * 9 + r;
    return b;
}

void Board::Set(Square sq, Piece piece) {
    const int i = Index(sq.file(), sq.rank());
    // Forget a king that stood on this square, or InCheck would go on testing a square without
    // one. This comes before the new piece is registered, so setting a king on its own square
    // again keeps it known.
    for (int s = 0; s < 2; ++s)
        if (king_[s] == i) king_[s] = -1;
    Cell(sq.file(), sq.rank()) = piece;
    if (!piece.IsEmpty() && piece.kind() == Kind::OU) king_[IndexOf(piece.side())] = i;
}

Position Board::ToPosition(int number) const {
    Position pos;
    pos.Ban = ban_;
    // The side to move is not written to the result, so going back through FromPosition needs it
    // given again.
    for (const HandKind h : kHandKindsInOrder) {
        pos.sente[h] = std::clamp(hands_[0][h], 0, MochiMax(h));
        pos.gote[h] = std::clamp(hands_[1][h], 0, MochiMax(h));
    }
    pos.number = number;
    return pos;
}

// Works backwards from the square: subtracting a step gives the place where an attacker would have
// to stand. What is on the square itself does not matter, and an attacker that is pinned still
// counts, since it gives check all the same.
bool Board::Attacked(int file, int rank, Side by) const {
    const int fwd = Forward(by);
    // A piece one step away (or a knight's jump) that moves onto the square.
    for (int d = 0; d < 8; ++d) {
        const int f = file - kDf[d], r = rank - kDr[d] * fwd;
        if (!OnBoard(f, r)) continue;
        const Piece piece = Cell(f, r);
        if (piece.IsEmpty() || piece.side() != by) continue;
        const KindMoves& m = kMoves[IndexOf(piece.kind())];
        // At distance one a slide reaches as well as a step, so both masks count.
        if ((m.steps | m.slides) & (1 << d)) return true;
    }
    for (int df : {1, -1}) {
        const int f = file - df, r = rank + 2 * fwd;
        if (!OnBoard(f, r)) continue;
        if (Cell(f, r) == Piece::From(by, Kind::KE)) return true;
    }
    // Sliders further away.
    for (int d = 0; d < 8; ++d) {
        int f = file - kDf[d], r = rank - kDr[d] * fwd;
        if (!OnBoard(f, r) || !Cell(f, r).IsEmpty()) continue;  // the neighbour was seen above
        // Starts two squares away and stops at the first piece, which either attacks or blocks.
        // For 5五 and a Gote lance on 5一, direction 0 looks at 5四 above, then at 5三, 5二 and 5一
        // here.
        for (f -= kDf[d], r -= kDr[d] * fwd; OnBoard(f, r); f -= kDf[d], r -= kDr[d] * fwd) {
            const Piece piece = Cell(f, r);
            if (piece.IsEmpty()) continue;
            if (piece.side() == by && (kMoves[IndexOf(piece.kind())].slides & (1 << d))) return true;
            break;
        }
    }
    return false;
}

// Turns the flat index back into file and rank: 44 is file 9 - 4 = 5 and rank 8 + 1 = 9. A side
// without a king is never in check, so boards with one king or none can be played too.
bool Board::InCheck(Side side) const {
    const int k = king_[IndexOf(side)];
    return k >= 0 && Attacked(9 - k / 9, k % 9 + 1, Opponent(side));
}

// Appends to `out` without clearing it. The list may hold moves that leave the mover's king in
// check, and pawn drops that give mate.
void Board::PseudoMoves(std::vector<Move>& out) const {
    const Side side = toMove_;
    for (int file = 1; file <= 9; ++file)
        for (int rank = 1; rank <= 9; ++rank) {
            const Piece piece = Cell(file, rank);
            if (!piece.IsEmpty() && piece.side() == side) PieceMoves(file, rank, out);
        }
    // Drops: not where the piece could never move again, and no second pawn on a file.
    const vorn::Hand& hand = hands_[static_cast<size_t>(IndexOf(side))];
    // Slot 0 stays unused so that files index directly. Only unpromoted pawns are marked: a と does
    // not stop a pawn drop on its file.
    std::array<bool, 10> pawnOnFile{};
    for (int file = 1; file <= 9; ++file)
        for (int rank = 1; rank <= 9; ++rank)
            if (Cell(file, rank) == Piece::From(side, Kind::FU)) pawnOnFile[file] = true;
    for (const HandKind h : kHandKindsInOrder) {
        if (hand[h] <= 0) continue;
        const Kind kind = KindOf(h);
        for (int file = 1; file <= 9; ++file) {
            if (kind == Kind::FU && pawnOnFile[file]) continue;
            for (int rank = 1; rank <= 9; ++rank)
                if (Cell(file, rank).IsEmpty() && !MustPromote(side, kind, rank))
                    out.push_back(Move::Drop(Square::At(file, rank), kind));
        }
    }
}

// The drop rules stand here for one square and in PseudoMoves for the whole board, so a change to
// them belongs in both. `to` must be on the board, since At does not check it.
bool Board::CanDrop(Kind kind, Square to) const {
    const Side side = toMove_;
    const std::optional<HandKind> h = HandKindOf(kind);
    if (!h || Hand(side, *h) <= 0 || !At(to).IsEmpty() || MustPromote(side, kind, to.rank())) return false;
    if (kind == Kind::FU)
        for (int r = 1; r <= 9; ++r)
            if (Cell(to.file(), r) == Piece::From(side, Kind::FU)) return false;
    return true;
}

void Board::PieceMoves(int file, int rank, std::vector<Move>& out) const {
    const Side side = toMove_;
    const int fwd = Forward(side);
    // Adds the promoting and the plain form where each is allowed, and returns whether a slide may
    // go on: yes after an empty square, no after a capture or at an own piece. Starting or ending
    // in the zone is enough to promote, so a Sente silver going from rank 3 to rank 4 gives two
    // moves.
    auto add = [&](int ff, int fr, int tf, int tr, Kind kind) {
        const Piece target = Cell(tf, tr);
        if (!target.IsEmpty() && target.side() == side) return false;
        const Square from = Square::At(ff, fr), to = Square::At(tf, tr);
        if (CanPromote(kind) && (InZone(side, fr) || InZone(side, tr))) {
            out.push_back({from, to, kind, true});
            // The plain form is left out where the piece would be stuck: a Sente pawn going from
            // rank 2 to rank 1 gives the promoting move alone.
            if (MustPromote(side, kind, tr)) return target.IsEmpty();
        }
        out.push_back({from, to, kind, false});
        return target.IsEmpty();
    };
    const Kind kind = Cell(file, rank).kind();
    const KindMoves& m = kMoves[IndexOf(kind)];
    for (int d = 0; d < 8; ++d) {
        const int df = kDf[d], dr = kDr[d] * fwd;
        if (m.steps & (1 << d)) {
            if (OnBoard(file + df, rank + dr)) add(file, rank, file + df, rank + dr, kind);
        } else if (m.slides & (1 << d)) {
            for (int f = file + df, r = rank + dr; OnBoard(f, r); f += df, r += dr)
                if (!add(file, rank, f, r, kind)) break;
        }
    }
    // The squares jumped over are not looked at. From 8九 a Sente knight aims at 9七 and 7七.
    if (m.knight)
        for (int df : {1, -1})
            if (OnBoard(file + df, rank - 2 * fwd)) add(file, rank, file + df, rank - 2 * fwd, kind);
}

// Plays the move without testing it. The record holds what the move itself cannot tell: the
// captured piece and the mover's king square. Unmake needs the same move, and nested moves must be
// taken back last first.
Board::Undo Board::Make(const Move& move) {
    const int s = IndexOf(toMove_);
    Undo undo{Piece(), king_[s]};
    Piece& to = Cell(move.to.file(), move.to.rank());
    if (move.IsDrop()) {
        --hands_[s][*HandKindOf(move.kind)];
    } else {
        // `to` refers to the board cell itself, so the captured piece must be saved before the
        // mover is written over it.
        undo.captured = to;
        if (!undo.captured.IsEmpty()) {
            const Kind captured = undo.captured.kind();
            // HandKindOf gives nothing for a king, so a king must not reach the dereference below.
            // Such captures do turn up among pseudo moves when the side that is not to move stands
            // in check.
            if (captured == Kind::OU)
                king_[1 - s] = -1;
            else
                ++hands_[s][*HandKindOf(captured)];
        }
        Cell(move.from.file(), move.from.rank()) = Piece();
    }
    to = Piece::From(toMove_, move.promote ? Promoted(move.kind) : move.kind);
    if (move.kind == Kind::OU) king_[s] = Index(move.to.file(), move.to.rank());
    toMove_ = Opponent(toMove_);
    return undo;
}

void Board::Unmake(const Move& move, const Undo& undo) {
    // Passing the turn back first makes `s` the mover again, as it was in Make.
    toMove_ = Opponent(toMove_);
    const int s = IndexOf(toMove_);
    Piece& to = Cell(move.to.file(), move.to.rank());
    if (move.IsDrop()) {
        ++hands_[s][*HandKindOf(move.kind)];
        to = Piece();
    } else {
        // move.kind is the kind before the move, so writing it back also undoes a promotion.
        Cell(move.from.file(), move.from.rank()) = Piece::From(toMove_, move.kind);
        to = undo.captured;
        if (!undo.captured.IsEmpty()) {
            const Kind captured = undo.captured.kind();
            // A captured king stood on the target square, so the record needs no field for it.
            if (captured == Kind::OU)
                king_[1 - s] = Index(move.to.file(), move.to.rank());
            else
                --hands_[s][*HandKindOf(captured)];
        }
    }
    king_[s] = undo.kingBefore;
}

// One trial covers pins, checks left unanswered and king steps onto attacked squares. Because the
// move is really made, a slider also sees through the square that a king has just left. `side` is
// noted beforehand because Make passes the turn.
bool Board::LeavesKingSafe(const Move& move) {
    const Side side = toMove_;
    const Undo undo = Make(move);
    const bool safe = !InCheck(side);
    Unmake(move, undo);
    return safe;
}

bool Board::IsPawnDropMate(const Move& move) {
    if (!move.IsDrop() || move.kind != Kind::FU) return false;
    const Side them = Opponent(toMove_);
    const int k = king_[IndexOf(them)];
    // A dropped pawn gives check only to a king directly ahead of it: for a Sente drop on 5二 that
    // is 5一, rank 2 - 1. Other drops leave here, before the costly search of replies.
    if (k < 0 || k != Index(move.to.file(), move.to.rank() - Forward(toMove_))) return false;
    const Undo undo = Make(move);
    bool escapes = false;
    std::vector<Move> replies;
    // Make has passed the turn, so these are the defender's replies and LeavesKingSafe tests the
    // defender's king. They need no pawn-drop test of their own: the check comes from the next
    // square, so no drop can block it.
    PseudoMoves(replies);
    for (const Move& reply : replies)
        if (LeavesKingSafe(reply)) {
            escapes = true;
            break;
        }
    Unmake(move, undo);
    return !escapes;
}

std::vector<Move> Board::LegalMoves() const {
    Board work = *this;
    std::vector<Move> pseudo, legal;
    pseudo.reserve(256);
    work.PseudoMoves(pseudo);
    // IsPawnDropMate does not ask whether the mover's own king is left in check, so both tests are
    // needed. The cheaper one runs first.
    for (const Move& m : pseudo)
        if (work.LeavesKingSafe(m) && !work.IsPawnDropMate(m)) legal.push_back(m);
    return legal;
}

bool Board::IsLegal(const Move& move) const {
    // Among the moves the piece makes at all, then safe for the king and no pawn-drop mate.
    if (!move.to.IsValid() || !KindAt(IndexOf(move.kind))) return false;
    if (move.IsDrop()) {
        // IsDrop looks at the file alone, so the rank must be 0 too for the origin to be no
        // square.
        if (move.from.rank() != 0 || move.promote || !CanDrop(move.kind, move.to)) return false;
    } else {
        // PieceMoves relies on a piece of the side to move standing on `from`, so this test has to
        // come first.
        if (!move.from.IsValid() || At(move.from) != Piece::From(toMove_, move.kind)) return false;
        std::vector<Move> pseudo;
        pseudo.reserve(32);
        PieceMoves(move.from.file(), move.from.rank(), pseudo);
        // The comparison includes the promotion flag, so a pawn move to the last rank without
        // promotion is refused here.
        if (std::find(pseudo.begin(), pseudo.end(), move) == pseudo.end()) return false;
    }
    Board work = *this;
    return work.LeavesKingSafe(move) && !work.IsPawnDropMate(move);
}

std::vector<Move> Board::LegalMovesTo(Square to, Kind kind) const {
    std::vector<Move> found = PseudoMovesTo(to, kind);
    Board work = *this;
    // Each trial puts `work` back as it was, so one copy serves all the candidates.
    std::erase_if(found, [&](const Move& m) { return !work.LeavesKingSafe(m) || work.IsPawnDropMate(m); });
    return found;
}

std::vector<Move> Board::PseudoMovesTo(Square to, Kind kind) const {
    std::vector<Move> found;
    if (!to.IsValid() || !KindAt(IndexOf(kind))) return found;
    std::vector<Move> pseudo;
    pseudo.reserve(32);
    for (int f = 1; f <= 9; ++f)
        for (int r = 1; r <= 9; ++r)
            if (Cell(f, r) == Piece::From(toMove_, kind)) {
                // PieceMoves appends, so without this the moves of an earlier piece would be found
                // again.
                pseudo.clear();
                PieceMoves(f, r, pseudo);
                for (const Move& m : pseudo)
                    if (m.to == to) found.push_back(m);
            }
    if (CanDrop(kind, to)) found.push_back(Move::Drop(to, kind));
    return found;
}

// The undo record is dropped and nothing is tested, so the caller makes sure beforehand that the
// move is legal.
void Board::Apply(const Move& move) { Make(move); }

// Tries the moves on the caller's own board, which is as before on return.
uint64_t Perft(Board& board, int depth) {
    if (depth == 0) return 1;
    std::vector<Move> pseudo;
    pseudo.reserve(256);
    board.PseudoMoves(pseudo);
    uint64_t nodes = 0;
    for (const Move& m : pseudo) {
        if (!board.LeavesKingSafe(m) || board.IsPawnDropMate(m)) continue;
        // A legal move at the last ply is one leaf, so it is counted without being played. The
        // total is the same as going down to depth 0, which returns 1.
        if (depth == 1) {
            ++nodes;
            continue;
        }
        const Board::Undo undo = board.Make(m);
        nodes += Perft(board, depth - 1);
        board.Unmake(m, undo);
    }
    return nodes;
}

// --- SFEN and USI ----------------------------------------------------------------------------

namespace {
constexpr std::string_view kSfenLetters = "KRxBxGSxNxLxPx";  // by kind index; x: promoted forms

// The letter's place in the string is the kind's index: S at 6 is 銀, and with `promoted` it
// becomes 7, 全. The filler x is refused, and so is a promoted K or G.
std::optional<Kind> KindOfSfenLetter(char upper, bool promoted) {
    const size_t i = kSfenLetters.find(upper);
    if (i == std::string_view::npos || upper == 'x') return std::nullopt;
    const Kind kind = static_cast<Kind>(i);
    if (!promoted) return kind;
    if (!CanPromote(kind)) return std::nullopt;
    return Promoted(kind);
}

// Looks up the unpromoted kind, so the filler is never returned; ToSfen writes the plus sign
// itself.
char SfenLetter(Kind kind) { return kSfenLetters[static_cast<size_t>(Unpromoted(kind))]; }
}  // namespace

std::optional<Board> ParseSfen(std::string_view sfen) {
    // Cuts the next word off the front of `sfen`. Once the text is used up it returns empty words,
    // which is how missing fields show.
    auto next = [&]() {
        while (!sfen.empty() && sfen.front() == ' ') sfen.remove_prefix(1);
        const size_t end = std::min(sfen.find(' '), sfen.size());
        const std::string_view word = sfen.substr(0, end);
        sfen.remove_prefix(end);
        return word;
    };
    const std::string_view boardText = next(), sideText = next(), handText = next();
    if (boardText.empty() || sideText.empty() || handText.empty()) return std::nullopt;
    Board b;
    int rank = 1, file = 9;
    bool promoted = false;
    for (const char ch : boardText) {
        if (ch == '/') {
            // `file` counts down and is 0 when a rank is full. "1r5b1" takes it from 9 to 8, 7, 2,
            // 1 and 0. A rank that is too short fails here, and one that is too long fails at the
            // digit or piece that goes too far.
            if (file != 0 || promoted) return std::nullopt;
            ++rank;
            file = 9;
        } else if (ch == '+') {
            promoted = true;
        } else if (ch >= '1' && ch <= '9') {
            file -= ch - '0';
            if (file < 0 || promoted) return std::nullopt;
        } else {
            const bool upper = ch >= 'A' && ch <= 'Z';
            const std::optional<Kind> kind = KindOfSfenLetter(static_cast<char>(upper ? ch : ch - 'a' + 'A'), promoted);
            if (!kind || file < 1 || rank > 9) return std::nullopt;
            b.Set(Square::At(file--, rank), Piece::From(upper ? Side::Sente : Side::Gote, *kind));
            promoted = false;
        }
    }
    if (rank != 9 || file != 0) return std::nullopt;
    if (sideText == "b")
        b.SetToMove(Side::Sente);
    else if (sideText == "w")
        b.SetToMove(Side::Gote);
    else
        return std::nullopt;
    if (handText != "-") {
        int count = 0;
        for (const char ch : handText) {
            if (ch >= '0' && ch <= '9') {
                // Capping after each digit keeps a long run of digits from overflowing.
                count = std::min(count * 10 + (ch - '0'), 99);
                continue;
            }
            const bool upper = ch >= 'A' && ch <= 'Z';
            const std::optional<Kind> kind = KindOfSfenLetter(static_cast<char>(upper ? ch : ch - 'a' + 'A'), false);
            const std::optional<HandKind> h = kind ? HandKindOf(*kind) : std::nullopt;
            if (!h) return std::nullopt;
            const Side side = upper ? Side::Sente : Side::Gote;
            // A letter without a number means one piece. Counts add up when a letter comes again,
            // so "2PP" gives three pawns.
            b.SetHand(side, *h, b.Hand(side, *h) + (count == 0 ? 1 : count));
            count = 0;
        }
        if (count != 0) return std::nullopt;
    }
    const std::string_view number = next();
    // The move number may be absent. When present it must be all digits, but Board has no field
    // for it and its value is dropped. A further word after it makes the text invalid.
    if (!number.empty() && number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    if (!next().empty()) return std::nullopt;
    return b;
}

std::string ToSfen(const Board& board, int moveNumber) {
    std::string out;
    for (int rank = 1; rank <= 9; ++rank) {
        int empty = 0;
        for (int file = 9; file >= 1; --file) {
            const Piece piece = board.At(Square::At(file, rank));
            if (piece.IsEmpty()) {
                ++empty;
                continue;
            }
            // A run of empty squares is written when a piece or the end of the rank closes it.
            // Rank 2 of the start position comes out as "1r5b1".
            if (empty) out += static_cast<char>('0' + empty);
            empty = 0;
            const Kind kind = piece.kind();
            if (kind != Unpromoted(kind)) out += '+';
            const char letter = SfenLetter(kind);
            out += piece.side() == Side::Sente ? letter : static_cast<char>(letter - 'A' + 'a');
        }
        if (empty) out += static_cast<char>('0' + empty);
        if (rank < 9) out += '/';
    }
    out += board.toMove() == Side::Sente ? " b " : " w ";
    std::string hands;
    for (const Side side : {Side::Sente, Side::Gote})
        for (const HandKind h : kHandKindsInOrder) {  // R B G S N L P, the order the notation uses
            const int n = board.Hand(side, h);
            if (n <= 0) continue;
            // A single piece gets no number, which ParseSfen reads back as one.
            if (n > 1) hands += std::to_string(n);
            const char letter = SfenLetter(KindOf(h));
            hands += side == Side::Sente ? letter : static_cast<char>(letter - 'A' + 'a');
        }
    out += hands.empty() ? "-" : hands;
    out += ' ';
    out += std::to_string(moveNumber);
    return out;
}

std::optional<Move> ParseUsiMove(std::string_view text, const Board& board) {
    // Both helpers give 0 for a character out of range. IsValid refuses 0, so bad characters are
    // caught together with bad squares.
    auto fileOf = [](char ch) { return ch >= '1' && ch <= '9' ? ch - '0' : 0; };
    auto rankOf = [](char ch) { return ch >= 'a' && ch <= 'i' ? ch - 'a' + 1 : 0; };
    if (text.size() == 4 && text[1] == '*') {
        const std::optional<Kind> kind = KindOfSfenLetter(text[0], false);
        if (!kind || !HandKindOf(*kind)) return std::nullopt;
        const Square to = Square::At(fileOf(text[2]), rankOf(text[3]));
        if (!to.IsValid()) return std::nullopt;
        return Move::Drop(to, *kind);
    }
    if (text.size() != 4 && !(text.size() == 5 && text[4] == '+')) return std::nullopt;
    const Square from = Square::At(fileOf(text[0]), rankOf(text[1]));
    const Square to = Square::At(fileOf(text[2]), rankOf(text[3]));
    if (!from.IsValid() || !to.IsValid()) return std::nullopt;
    // The text does not name the kind of a moved piece, so the board supplies it. Whose piece it
    // is and whether it may go there are left to IsLegal.
    const Piece piece = board.At(from);
    if (piece.IsEmpty()) return std::nullopt;
    return Move(from, to, piece.kind(), text.size() == 5);
}

std::string ToUsiMove(const Move& move) {
    std::string out;
    if (move.IsDrop()) {
        out += SfenLetter(move.kind);
        out += '*';
    } else {
        out += static_cast<char>('0' + move.from.file());
        // Rank 1 is a, so a move from 7七 to 7六 gives "7g7f".
        out += static_cast<char>('a' + move.from.rank() - 1);
    }
    out += static_cast<char>('0' + move.to.file());
    out += static_cast<char>('a' + move.to.rank() - 1);
    if (move.promote) out += '+';
    return out;
}

}  // namespace vorn
