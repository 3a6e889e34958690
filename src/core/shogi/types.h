// The vocabulary of the shogi core: sides, piece kinds, squares, pieces and hands. Every API of
// the core speaks in these types; only hot loops inside the rules use raw indexes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vorn {

// --- Sides --------------------------------------------------------------------------------

enum class Side : uint8_t { Sente = 0, Gote = 1 };

constexpr Side Opponent(Side side) { return side == Side::Sente ? Side::Gote : Side::Sente; }
// 0 for the first player, 1 for the second: the index of per-side tables.
constexpr int IndexOf(Side side) { return static_cast<int>(side); }
constexpr std::array<Side, 2> kSides = {Side::Sente, Side::Gote};

// --- Piece kinds --------------------------------------------------------------------------

// The fourteen kinds in the fixed order of the piece tables: 王 飛 龍 角 馬 金 銀 全 桂 圭 香 杏 歩 と.
// Each promoted kind follows its unpromoted one.
enum class Kind : int8_t { OU = 0, HI, RY, KA, UM, KI, GI, NG, KE, NK, KY, NY, FU, TO };
constexpr int kKindCount = 14;

constexpr std::array<Kind, kKindCount> kKinds = {Kind::OU, Kind::HI, Kind::RY, Kind::KA, Kind::UM, Kind::KI, Kind::GI,
                                                 Kind::NG, Kind::KE, Kind::NK, Kind::KY, Kind::NY, Kind::FU, Kind::TO};

// The index of `kind` in the piece tables (0..13).
constexpr int IndexOf(Kind kind) { return static_cast<int>(kind); }
// The kind at an index of the piece tables; nothing outside 0..13.
constexpr std::optional<Kind> KindAt(int index) {
    if (index < 0 || index >= kKindCount) return std::nullopt;
    return static_cast<Kind>(index);
}

constexpr bool CanPromote(Kind kind) {
    return kind == Kind::HI || kind == Kind::KA || kind == Kind::GI || kind == Kind::KE || kind == Kind::KY || kind == Kind::FU;
}
constexpr bool IsPromoted(Kind kind) {
    return kind == Kind::RY || kind == Kind::UM || kind == Kind::NG || kind == Kind::NK || kind == Kind::NY || kind == Kind::TO;
}
// HI → RY …; others unchanged.
constexpr Kind Promoted(Kind kind) { return CanPromote(kind) ? static_cast<Kind>(IndexOf(kind) + 1) : kind; }
// RY → HI …; others unchanged.
constexpr Kind Unpromoted(Kind kind) { return IsPromoted(kind) ? static_cast<Kind>(IndexOf(kind) - 1) : kind; }

// --- Kinds in hand ------------------------------------------------------------------------

// The kinds a hand holds, in hand order: 飛 角 金 銀 桂 香 歩.
enum HandKind : int8_t { HandHI = 0, HandKA, HandKI, HandGI, HandKE, HandKY, HandFU };
constexpr int kHandKindCount = 7;

constexpr std::array<HandKind, kHandKindCount> kHandKindsInOrder = {HandHI, HandKA, HandKI, HandGI, HandKE, HandKY, HandFU};
// The kind of each hand kind.
constexpr std::array<Kind, kHandKindCount> kHandKinds = {Kind::HI, Kind::KA, Kind::KI, Kind::GI, Kind::KE, Kind::KY, Kind::FU};
constexpr Kind KindOf(HandKind h) { return kHandKinds[static_cast<size_t>(h)]; }
// The hand kind a captured piece of `kind` becomes (promoted pieces go back unpromoted);
// nothing for 王.
constexpr std::optional<HandKind> HandKindOf(Kind kind) {
    // By kind: 王 none, 飛 龍 飛, 角 馬 角, 金, 銀 全 銀, 桂 圭 桂, 香 杏 香, 歩 と 歩.
    constexpr std::array<int8_t, kKindCount> table = {-1,     HandHI, HandHI, HandKA, HandKA, HandKI, HandGI,
                                                      HandGI, HandKE, HandKE, HandKY, HandKY, HandFU, HandFU};
    const int8_t h = table[static_cast<size_t>(IndexOf(kind))];
    if (h < 0) return std::nullopt;
    return static_cast<HandKind>(h);
}

// The counts of one side's hand, in hand order.
struct Hand {
    std::array<int, kHandKindCount> counts{};

    constexpr int& operator[](HandKind h) { return counts[static_cast<size_t>(h)]; }
    constexpr int operator[](HandKind h) const { return counts[static_cast<size_t>(h)]; }
    constexpr bool IsEmpty() const {
        for (const int n : counts)
            if (n != 0) return false;
        return true;
    }
    bool operator==(const Hand&) const = default;
};

// --- Squares ------------------------------------------------------------------------------

// A square as players name it: file 1..9 (file 1 on the first player's right), rank 1..9
// (rank 一 at the top, the second player's side). The board stores squares by column and row:
// column 0 is file 9 (left on screen), row 0 is rank 一. The default square is no square (a
// drop's origin).
class Square {
public:
    constexpr Square() = default;
    // The square of file `file`, rank `rank`; no check (IsValid says whether it is on the board).
    static constexpr Square At(int file, int rank) { return Square(file, rank); }
    static constexpr Square FromColumnRow(int column, int row) { return Square(9 - column, row + 1); }

    constexpr int file() const { return file_; }
    constexpr int rank() const { return rank_; }
    constexpr int column() const { return 9 - file_; }
    constexpr int row() const { return rank_ - 1; }
    constexpr bool IsValid() const { return file_ >= 1 && file_ <= 9 && rank_ >= 1 && rank_ <= 9; }
    constexpr bool IsNone() const { return file_ == 0; }
    bool operator==(const Square&) const = default;

private:
    constexpr Square(int file, int rank) : file_(static_cast<int8_t>(file)), rank_(static_cast<int8_t>(rank)) {}
    int8_t file_ = 0, rank_ = 0;
};

// --- Pieces -------------------------------------------------------------------------------

// A square's content, stored as the piece code of the files: 0 empty, 1..14 a first player's
// piece (kind + 1), 101..114 a second player's (kind + 101).
class Piece {
public:
    constexpr Piece() = default;  // empty
    static constexpr Piece From(Side side, Kind kind) {
        return Piece(static_cast<uint8_t>(side == Side::Gote ? IndexOf(kind) + 101 : IndexOf(kind) + 1));
    }
    // The piece a code stands for; nothing for a code that is none.
    static constexpr std::optional<Piece> FromCode(int code) {
        if (!IsValidCode(code)) return std::nullopt;
        return Piece(static_cast<uint8_t>(code));
    }
    static constexpr bool IsValidCode(int code) { return code == 0 || (code >= 1 && code <= 14) || (code >= 101 && code <= 114); }

    constexpr int code() const { return code_; }
    constexpr bool IsEmpty() const { return code_ == 0; }
    // Side and kind of a piece that is not empty.
    constexpr Side side() const { return code_ >= 100 ? Side::Gote : Side::Sente; }
    constexpr Kind kind() const { return static_cast<Kind>(code_ >= 100 ? code_ - 101 : code_ - 1); }
    constexpr bool Is(Side side, Kind kind) const { return *this == From(side, kind); }
    bool operator==(const Piece&) const = default;

private:
    constexpr explicit Piece(uint8_t code) : code_(code) {}
    uint8_t code_ = 0;
};

// The board's squares, Ban[column][row] (column 0 is file 9, row 0 is rank 一).
using BanType = std::array<std::array<Piece, 9>, 9>;

constexpr Piece PieceOn(const BanType& ban, Square sq) {
    return ban[static_cast<size_t>(sq.column())][static_cast<size_t>(sq.row())];
}

}  // namespace vorn
