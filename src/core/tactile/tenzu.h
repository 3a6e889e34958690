// The dot picture of a position (点図): three rasters, one per output layout.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "shogi/position.h"

namespace vorn {

enum class Layout { IJ, A4, B5 };

// Dot kinds held by a raster point.
constexpr uint8_t kNoDot = 0;
constexpr uint8_t kLineDot = 1;
constexpr uint8_t kBrailleDot = 2;

// One byte per point, stored x-major: point (x, y) is at x * Height + y.
template <int W, int H>
struct Raster {
    static constexpr int Width = W;
    static constexpr int Height = H;
    std::array<uint8_t, static_cast<size_t>(W) * H> data{};

    uint8_t at(int x, int y) const { return data[static_cast<size_t>(x) * H + y]; }
    uint8_t& at(int x, int y) { return data[static_cast<size_t>(x) * H + y]; }
};

using RasterIJ = Raster<360, 518>;
using RasterA4 = Raster<600, 745>;
using RasterB5 = Raster<480, 684>;

// A read-only look at any of the three rasters.
struct RasterView {
    int width;
    int height;
    const uint8_t* data;
    uint8_t at(int x, int y) const { return data[static_cast<size_t>(x) * height + y]; }
};

template <int W, int H>
RasterView View(const Raster<W, H>& r) {
    return {W, H, r.data.data()};
}

struct Tenzu {
    RasterIJ TenzuIJ;
    RasterA4 TenzuA4;
    RasterB5 TenzuB5;

    RasterView view(Layout layout) const;
};

// Braille cell values (bit i = dot i + 1).
extern const std::array<uint8_t, kKindCount> KomaCell;
extern const std::array<uint8_t, 10> SuujiCell;
extern const std::array<uint8_t, kHandKindCount> MochiCell;

// Raise the dots of `cell` with its top-left dot at (x, y); dots not raised are left alone.
void PutCellIJ(Tenzu& t, int x, int y, int cell);
void PutCellA4(Tenzu& t, int x, int y, int cell);
void PutCellB5(Tenzu& t, int x, int y, int cell);

// Clears all three rasters and draws the picture of `pos` into them. Codes outside the valid
// set draw nothing; counts and the number are clamped to their ranges.
void RenderTenzu(const Position& pos, Tenzu& t);

// Clears and draws one raster only, for callers that need a single layout.
void RenderTenzuLayout(const Position& pos, Tenzu& t, Layout layout);

// Only clears the three rasters (the floor a render cannot beat).
void ClearTenzu(Tenzu& t);

// A raster as the preview picture shows it: a navy ground with a margin of 15 on every side,
// each dot 3 × 3 pixels, white, the grid dots of A4 and B5 grey. RGB, row by row.
struct PreviewPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
PreviewPixels PaintPreview(const RasterView& raster, Layout layout);

}  // namespace vorn
