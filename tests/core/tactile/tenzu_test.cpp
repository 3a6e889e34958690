#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "tactile/tenzu.h"
#include "piece_codes.h"

using namespace vorn;

namespace {

struct Spacing {
    int across, down, value;
};

// The cell value standing at (x, y), read back from the raster's dots.
int CellAt(const RasterView& r, int x, int y, Spacing s) {
    static constexpr int kDx[6] = {0, 0, 0, 1, 1, 1};
    static constexpr int kDy[6] = {0, 1, 2, 0, 1, 2};
    int cell = 0;
    for (int dot = 0; dot < 6; ++dot)
        if (r.at(x + kDx[dot] * s.across, y + kDy[dot] * s.down) == s.value) cell |= 1 << dot;
    return cell;
}

constexpr Spacing kIJ = {5, 5, 1};
constexpr Spacing kBig = {6, 7, 2};

std::unique_ptr<Tenzu> Render(const Position& pos) {
    auto t = std::make_unique<Tenzu>();
    RenderTenzu(pos, *t);
    return t;
}

std::pair<int, int> RowRange(const RasterView& r) {
    int first = -1, last = -1;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.at(x, y)) {
                if (first < 0) first = y;
                last = y;
            }
    return {first, last};
}

int MaxX(const RasterView& r) {
    int maxX = -1;
    for (int x = 0; x < r.width; ++x)
        for (int y = 0; y < r.height; ++y)
            if (r.at(x, y)) maxX = x;
    return maxX;
}

}  // namespace

TEST(Tenzu, CellWritersRaiseOnlyTheDotsOfTheCell) {
    auto t = std::make_unique<Tenzu>();
    PutCellIJ(*t, 100, 200, 45);  // dots 1-3-4-6
    const RasterView ij = t->view(Layout::IJ);
    EXPECT_EQ(ij.at(100, 200), 1);
    EXPECT_EQ(ij.at(100, 205), 0);
    EXPECT_EQ(ij.at(100, 210), 1);
    EXPECT_EQ(ij.at(105, 200), 1);
    EXPECT_EQ(ij.at(105, 205), 0);
    EXPECT_EQ(ij.at(105, 210), 1);
    PutCellA4(*t, 10, 20, 63);
    EXPECT_EQ(CellAt(t->view(Layout::A4), 10, 20, kBig), 63);
    EXPECT_EQ(t->view(Layout::A4).at(16, 34), 2);
    PutCellB5(*t, 10, 20, 1);
    EXPECT_EQ(CellAt(t->view(Layout::B5), 10, 20, kBig), 1);
}

TEST(Tenzu, EmptyPositionHasHeadingGridNumbersAndLabelsOnly) {
    auto t = Render(Position{});
    const RasterView ij = t->view(Layout::IJ);
    const int heading[] = {16, 37, 52, 63, 52};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(CellAt(ij, 24 + 12 * i, 0, kIJ), heading[i]);
    EXPECT_EQ(CellAt(ij, 96, 0, kIJ), 0);  // no number sign after the heading
    // File numbers 9..1 left to right, rank numbers 1..9 top to bottom.
    const int digits[] = {26, 1, 3, 9, 25, 17, 11, 27, 19, 10};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(CellAt(ij, 36 * c + 10, 99, kIJ), 60);
        EXPECT_EQ(CellAt(ij, 36 * c + 22, 99, kIJ), digits[9 - c]);
        EXPECT_EQ(CellAt(ij, 334, 36 * c + 135, kIJ), 60);
        EXPECT_EQ(CellAt(ij, 346, 36 * c + 135, kIJ), digits[c + 1]);
    }
    EXPECT_EQ(CellAt(ij, 0, 32, kIJ), 16);
    EXPECT_EQ(CellAt(ij, 24, 32, kIJ), 31);
    EXPECT_EQ(CellAt(ij, 0, 470, kIJ), 59);

    // Dot count: grid + heading + 18 numbers + two labels, nothing else.
    auto dots = [](int cell) { return __builtin_popcount(cell); };
    int cells = dots(16) + dots(37) + 2 * dots(52) + dots(63) + dots(16) + dots(42) + dots(31) + dots(59) + dots(52) + dots(31);
    for (int n = 1; n <= 9; ++n) cells += 2 * (dots(60) + dots(digits[n]));
    const int gridIJ = 20 * 55 - 100;  // crossing points counted once
    int total = 0;
    for (uint8_t v : t->TenzuIJ.data) total += v != 0;
    EXPECT_EQ(total, gridIJ + cells);
    int totalA4 = 0;
    for (uint8_t v : t->TenzuA4.data) totalA4 += v != 0;
    EXPECT_EQ(totalA4, 20 * 64 - 100 + cells);
}

TEST(Tenzu, GridIsLineDotsAndCellsAreBrailleDots) {
    Position pos;
    pos.Ban[3][3] = PieceCode(106);
    pos.sente[HandFU] = 18;
    auto t = Render(pos);
    std::set<int> ijValues(t->TenzuIJ.data.begin(), t->TenzuIJ.data.end());
    EXPECT_EQ(ijValues, (std::set<int>{0, 1}));
    for (Layout layout : {Layout::A4, Layout::B5}) {
        const RasterView r = t->view(layout);
        const int top = layout == Layout::A4 ? 191 : 161;
        for (int k = 0; k <= 9; ++k)
            for (int i = 0; i < 64; ++i) {
                EXPECT_EQ(r.at(49 * k, top + 7 * i), 1);
                EXPECT_EQ(r.at(7 * i, top + 49 * k), 1);
            }
        EXPECT_EQ(r.at(7 * 63 + 1, top), 0);
        EXPECT_EQ(r.at(0, top + 7 * 63 + 7), 0);
        EXPECT_EQ(CellAt(r, 30, 31, kBig), 16);  // heading dots are braille dots
    }
    EXPECT_EQ(t->view(Layout::IJ).at(0, 123), 1);
    EXPECT_EQ(t->view(Layout::IJ).at(324, 447), 1);
    EXPECT_EQ(t->view(Layout::IJ).at(3, 123), 0);
}

TEST(Tenzu, BoardNumber) {
    const std::pair<int, std::vector<int>> cases[] = {
        {7, {60, 27}}, {10, {60, 1, 26}}, {999, {60, 10, 10, 10}}, {100, {60, 1, 26, 26}}};
    for (const auto& [number, cells] : cases) {
        Position pos;
        pos.number = number;
        auto t = Render(pos);
        for (size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(CellAt(t->view(Layout::IJ), 96 + 12 * static_cast<int>(i), 0, kIJ), cells[i]) << number;
            EXPECT_EQ(CellAt(t->view(Layout::A4), 120 + 15 * static_cast<int>(i), 31, kBig), cells[i]) << number;
            EXPECT_EQ(CellAt(t->view(Layout::B5), 120 + 15 * static_cast<int>(i), 31, kBig), cells[i]) << number;
        }
        EXPECT_EQ(CellAt(t->view(Layout::IJ), 96 + 12 * static_cast<int>(cells.size()), 0, kIJ), 0);
    }
    Position pos;
    pos.number = 999;
    auto t = Render(pos);
    EXPECT_EQ(CellAt(t->view(Layout::IJ), 132, 0, kIJ), 10);  // last cell x = 132
    EXPECT_EQ(CellAt(t->view(Layout::A4), 165, 31, kBig), 10);  // and 165
}

TEST(Tenzu, PiecesInTheirSquares) {
    Position pos;
    pos.Ban[0][0] = PieceCode(1);  // 9一, first player's king
    auto t = Render(pos);
    EXPECT_EQ(CellAt(t->view(Layout::IJ), 15, 135, kIJ), 63);
    EXPECT_EQ(CellAt(t->view(Layout::A4), 21, 208, kBig), 63);
    EXPECT_EQ(CellAt(t->view(Layout::B5), 21, 178, kBig), 63);

    pos.Ban[0][0] = PieceCode(101);
    pos.Ban[8][8] = PieceCode(113);  // second player's pawn on 1九
    pos.Ban[4][4] = PieceCode(14);  // と on 5五
    t = Render(pos);
    EXPECT_EQ(CellAt(t->view(Layout::IJ), 10, 135, kIJ), 36);
    EXPECT_EQ(CellAt(t->view(Layout::IJ), 22, 135, kIJ), 63);
    EXPECT_EQ(CellAt(t->view(Layout::A4), 14, 208, kBig), 36);
    EXPECT_EQ(CellAt(t->view(Layout::A4), 29, 208, kBig), 63);
    EXPECT_EQ(CellAt(t->view(Layout::B5), 14 + 49 * 8, 178 + 49 * 8, kBig), 36);
    EXPECT_EQ(CellAt(t->view(Layout::B5), 29 + 49 * 8, 178 + 49 * 8, kBig), 45);
    EXPECT_EQ(CellAt(t->view(Layout::IJ), 15 + 36 * 4, 135 + 36 * 4, kIJ), 30);
}

TEST(Tenzu, HandRule) {
    Position pos;
    pos.gote[HandHI] = 1;  // 飛
    pos.gote[HandFU] = 3;  // 歩三
    auto t = Render(pos);
    const RasterView ij = t->view(Layout::IJ);
    EXPECT_EQ(CellAt(ij, 0, 64, kIJ), 39);
    EXPECT_EQ(CellAt(ij, 12, 64, kIJ), 0);
    EXPECT_EQ(CellAt(ij, 24, 64, kIJ), 45);
    EXPECT_EQ(CellAt(ij, 36, 64, kIJ), 60);
    EXPECT_EQ(CellAt(ij, 48, 64, kIJ), 9);  // digit 3
    EXPECT_EQ(MaxX(ij) < 360, true);

    std::swap(pos.gote, pos.sente);
    t = Render(pos);
    EXPECT_EQ(CellAt(t->view(Layout::IJ), 48, 502, kIJ), 9);
    EXPECT_EQ(CellAt(t->view(Layout::A4), 60, 701, kBig), 9);
    EXPECT_EQ(CellAt(t->view(Layout::B5), 60, 651, kBig), 9);

    const std::pair<int, std::vector<int>> pawns[] = {{9, {45, 60, 10}}, {10, {45, 60, 1, 26}}, {18, {45, 60, 1, 19}}};
    for (const auto& [n, cells] : pawns) {
        Position p;
        p.sente[HandFU] = n;
        auto r = Render(p);
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(CellAt(r->view(Layout::IJ), 12 * static_cast<int>(i), 502, kIJ), cells[i]) << n;
    }
}

TEST(Tenzu, FullHandsEndAtTheLastCellAndRowsSpanAsExpected) {
    Position pos;
    auto empty = Render(pos);
    EXPECT_EQ(RowRange(empty->view(Layout::IJ)), std::make_pair(0, 480));
    EXPECT_EQ(RowRange(empty->view(Layout::A4)), std::make_pair(31, 675));
    EXPECT_EQ(RowRange(empty->view(Layout::B5)), std::make_pair(31, 634));

    pos.sente = Hand{kMochiMax};
    pos.gote = Hand{kMochiMax};
    auto full = Render(pos);
    EXPECT_EQ(RowRange(full->view(Layout::IJ)), std::make_pair(0, 512));
    EXPECT_EQ(RowRange(full->view(Layout::A4)), std::make_pair(31, 715));
    EXPECT_EQ(RowRange(full->view(Layout::B5)), std::make_pair(31, 665));
    EXPECT_EQ(CellAt(full->view(Layout::IJ), 324, 502, kIJ), 19);  // 歩十八: the 8 at x = 324
    EXPECT_EQ(CellAt(full->view(Layout::A4), 405, 701, kBig), 19);
    EXPECT_EQ(MaxX(full->view(Layout::IJ)), 351);
    EXPECT_EQ(MaxX(full->view(Layout::A4)), 477);

    // Rendering again without a change gives the same bytes; a render replaces everything.
    auto again = std::make_unique<Tenzu>(*full);
    RenderTenzu(pos, *again);
    EXPECT_EQ(again->TenzuA4.data, full->TenzuA4.data);
    RenderTenzu(Position{}, *again);
    EXPECT_EQ(again->TenzuIJ.data, empty->TenzuIJ.data);
    EXPECT_EQ(again->TenzuB5.data, empty->TenzuB5.data);
}

TEST(Tenzu, RenderingOneLayoutGivesThatLayoutsRaster) {
    Position pos;
    pos.Ban[2][5] = PieceCode(108);
    pos.gote[HandFU] = 12;
    pos.number = 45;
    auto all = Render(pos);
    for (Layout layout : {Layout::IJ, Layout::A4, Layout::B5}) {
        auto one = std::make_unique<Tenzu>();
        RenderTenzuLayout(pos, *one, layout);
        const RasterView a = all->view(layout), b = one->view(layout);
        EXPECT_TRUE(std::equal(a.data, a.data + a.width * a.height, b.data));
    }
}
