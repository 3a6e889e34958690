#include "tactile/tenzu.h"

#include <algorithm>

namespace vorn {

const std::array<uint8_t, kKindCount> KomaCell = {63, 39, 25, 33, 53, 35, 51, 55, 43, 59, 42, 58, 45, 30};
const std::array<uint8_t, 10> SuujiCell = {26, 1, 3, 9, 25, 17, 11, 27, 19, 10};
const std::array<uint8_t, kHandKindCount> MochiCell = {39, 33, 35, 51, 43, 42, 45};

namespace {

constexpr uint8_t kNumberSign = 60;
constexpr uint8_t kGoteMark = 36;
constexpr std::array<uint8_t, 5> kHeading = {16, 37, 52, 63, 52};  // ばんめん
constexpr std::array<uint8_t, 3> kGoteLabel = {16, 42, 31};  // ごて
constexpr std::array<uint8_t, 3> kSenteLabel = {59, 52, 31};  // せんて

// Where each element of the picture stands in one layout.
struct Geometry {
    int across, down;  // dot spacing inside a cell
    int step;  // cell step
    uint8_t cellValue;  // dot kind of braille dots
    int square;  // square size
    int gridTop;  // y of the top grid line
    int gridSpacing;  // dot spacing along a grid line
    int headX, headY;  // heading
    int numberX;  // first cell of the board number
    int fileX, fileY;  // number sign above column 0
    int rankX, rankY;  // number sign beside row 0
    int goteX, senteX, pieceY;
    int goteLabelY, goteHandY, senteLabelY, senteHandY;
};

constexpr Geometry kIJ = {5, 5, 12, 1, 36, 123, 6, 24, 0, 96, 10, 99, 334, 135, 10, 15, 135, 32, 64, 470, 502};
constexpr Geometry kA4 = {6, 7, 15, 2, 49, 191, 7, 30, 31, 120, 15, 157, 456, 206, 14, 21, 208, 71, 111, 661, 701};
constexpr Geometry kB5 = {6, 7, 15, 2, 49, 161, 7, 30, 31, 120, 15, 131, 456, 178, 14, 21, 178, 62, 93, 620, 651};

template <int W, int H>
void PutCell(Raster<W, H>& r, const Geometry& g, int x, int y, int cell) {
    // From the high bit down: dot 6, 5, 4, 3, 2, 1.
    static constexpr int kDx[6] = {0, 0, 0, 1, 1, 1};
    static constexpr int kDy[6] = {0, 1, 2, 0, 1, 2};
    for (int dot = 5; dot >= 0; --dot) {
        if (cell >= (1 << dot)) {
            cell -= 1 << dot;
            r.at(x + kDx[dot] * g.across, y + kDy[dot] * g.down) = g.cellValue;
        }
    }
}

// Number sign and digits from x; returns the x after the last cell.
template <int W, int H>
int PutNumber(Raster<W, H>& r, const Geometry& g, int x, int y, int n) {
    PutCell(r, g, x, y, kNumberSign);
    x += g.step;
    char digits[4];
    int len = 0;
    do {
        digits[len++] = static_cast<char>(n % 10);
        n /= 10;
    } while (n > 0 && len < 4);
    while (len > 0) {
        PutCell(r, g, x, y, SuujiCell[digits[--len]]);
        x += g.step;
    }
    return x;
}

template <int W, int H>
void PutHand(Raster<W, H>& r, const Geometry& g, int y, const Hand& hand) {
    int x = 0;
    for (const HandKind h : kHandKindsInOrder) {
        const int n = std::clamp(hand[h], 0, MochiMax(h));
        if (n == 0) continue;
        PutCell(r, g, x, y, MochiCell[static_cast<size_t>(h)]);
        if (n == 1) {
            x += 2 * g.step;
            continue;
        }
        x += g.step;
        PutCell(r, g, x, y, kNumberSign);
        x += g.step;
        if (n < 10) {
            PutCell(r, g, x, y, SuujiCell[n]);
        } else {
            PutCell(r, g, x, y, SuujiCell[1]);
            x += g.step;
            PutCell(r, g, x, y, SuujiCell[n - 10]);
        }
        x += 2 * g.step;
    }
}

template <int W, int H>
void Render(Raster<W, H>& r, const Geometry& g, const Position& pos) {
    r.data.fill(0);

    const int gridBottom = g.gridTop + 9 * g.square;
    for (int k = 0; k <= 9; ++k) {
        const int x = k * g.square;
        for (int y = g.gridTop; y <= gridBottom; y += g.gridSpacing) r.at(x, y) = kLineDot;
        const int y = g.gridTop + k * g.square;
        for (int xx = 0; xx <= 9 * g.square; xx += g.gridSpacing) r.at(xx, y) = kLineDot;
    }

    for (size_t i = 0; i < kHeading.size(); ++i) PutCell(r, g, g.headX + static_cast<int>(i) * g.step, g.headY, kHeading[i]);
    const int number = std::clamp(pos.number, 0, kMaxBoardNumber);
    if (number > 0) PutNumber(r, g, g.numberX, g.headY, number);

    for (int c = 0; c < 9; ++c) PutNumber(r, g, g.fileX + g.square * c, g.fileY, 9 - c);
    for (int row = 0; row < 9; ++row) PutNumber(r, g, g.rankX, g.rankY + g.square * row, row + 1);

    for (int c = 0; c < 9; ++c) {
        for (int row = 0; row < 9; ++row) {
            const Piece piece = pos.Ban[c][row];
            if (piece.IsEmpty()) continue;
            const int y = g.pieceY + g.square * row;
            if (piece.side() == Side::Gote) {
                PutCell(r, g, g.goteX + g.square * c, y, kGoteMark);
                PutCell(r, g, g.goteX + g.square * c + g.step, y, KomaCell[IndexOf(piece.kind())]);
            } else {
                PutCell(r, g, g.senteX + g.square * c, y, KomaCell[IndexOf(piece.kind())]);
            }
        }
    }

    for (size_t i = 0; i < kGoteLabel.size(); ++i) PutCell(r, g, static_cast<int>(i) * g.step, g.goteLabelY, kGoteLabel[i]);
    PutHand(r, g, g.goteHandY, pos.gote);
    for (size_t i = 0; i < kSenteLabel.size(); ++i) PutCell(r, g, static_cast<int>(i) * g.step, g.senteLabelY, kSenteLabel[i]);
    PutHand(r, g, g.senteHandY, pos.sente);
}

}  // namespace

RasterView Tenzu::view(Layout layout) const {
    switch (layout) {
        case Layout::A4: return View(TenzuA4);
        case Layout::B5: return View(TenzuB5);
        case Layout::IJ: break;
    }
    return View(TenzuIJ);
}

void PutCellIJ(Tenzu& t, int x, int y, int cell) { PutCell(t.TenzuIJ, kIJ, x, y, cell); }
void PutCellA4(Tenzu& t, int x, int y, int cell) { PutCell(t.TenzuA4, kA4, x, y, cell); }
void PutCellB5(Tenzu& t, int x, int y, int cell) { PutCell(t.TenzuB5, kB5, x, y, cell); }

void RenderTenzu(const Position& pos, Tenzu& t) {
    Render(t.TenzuIJ, kIJ, pos);
    Render(t.TenzuA4, kA4, pos);
    Render(t.TenzuB5, kB5, pos);
}

void RenderTenzuLayout(const Position& pos, Tenzu& t, Layout layout) {
    switch (layout) {
        case Layout::IJ: Render(t.TenzuIJ, kIJ, pos); break;
        case Layout::A4: Render(t.TenzuA4, kA4, pos); break;
        case Layout::B5: Render(t.TenzuB5, kB5, pos); break;
    }
}

void ClearTenzu(Tenzu& t) {
    t.TenzuIJ.data.fill(0);
    t.TenzuA4.data.fill(0);
    t.TenzuB5.data.fill(0);
}

PreviewPixels PaintPreview(const RasterView& r, Layout layout) {
    constexpr int kMargin = 15;
    PreviewPixels out;
    out.width = r.width + 2 * kMargin;
    out.height = r.height + 2 * kMargin;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (size_t i = 0; i < out.rgb.size(); i += 3) out.rgb[i + 2] = 128;
    auto paint = [&](int px, int py, uint8_t level) {
        for (int y = py - 1; y <= py + 1; ++y)
            for (int x = px - 1; x <= px + 1; ++x) {
                uint8_t* p = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
                p[0] = p[1] = p[2] = level;
            }
    };
    for (int x = 0; x < r.width; ++x)
        for (int y = 0; y < r.height; ++y) {
            const uint8_t kind = r.at(x, y);
            if (kind == kNoDot) continue;
            const bool grey = layout != Layout::IJ && kind == kLineDot;
            paint(x + kMargin, y + kMargin, grey ? 170 : 255);
        }
    return out;
}

}  // namespace vorn
