#include "tactile/embosser_stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vorn {

const std::array<std::string_view, kModelCount> ModelNames = {
    "ＥＶＥＲＥＳＴ（Ａ４単票）", "Ｂａｓｉｃ-Ｄ（１０×１１インチ連続紙）", "ＥＳＡ７２１（１０×１１インチ連続紙）",
    "ＥＳＡ７２１（８×１０インチ連続紙）"};

Layout ModelLayout(EmbosserModel model) {
    switch (model) {
        case EmbosserModel::Esa721_10x11: return Layout::A4;
        case EmbosserModel::Esa721_8x10: return Layout::B5;
        default: return Layout::IJ;
    }
}

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr int kRowBytes = 45;

// The row-graphics models count their copies themselves (MC): the stream is sent once.
std::string RowGraphics(const RasterIJ& r, EmbosserModel model, int copies) {
    std::array<std::array<uint8_t, kRowBytes>, RasterIJ::Height> rows{};
    for (int x = 0; x < RasterIJ::Width; ++x)
        for (int y = 0; y < RasterIJ::Height; ++y)
            if (r.at(x, y) == 1) rows[y][x / 8] |= static_cast<uint8_t>(1u << (x % 8));

    std::string out;
    out += static_cast<char>(ESC);
    out += 'D';
    out += model == EmbosserModel::Everest ? "DP1,BI2,CH36,LP30,TM1" : "DP1,BI0,CH47,LP29,TM0";
    if (copies > 1) out += ",MC" + std::to_string(copies % 1000);
    out += ';';
    for (uint8_t b : {ESC, uint8_t{0x09}, ESC, uint8_t{0x0B}, uint8_t{4}, uint8_t{5}, uint8_t{0}, uint8_t{5}})
        out += static_cast<char>(b);

    auto usedBytes = [&](int y) {
        int n = kRowBytes;
        while (n > 0 && rows[y][n - 1] == 0) --n;
        return n;
    };
    int rowCount = RasterIJ::Height;
    while (rowCount > 0 && usedBytes(rowCount - 1) == 0) --rowCount;
    for (int y = 0; y < rowCount; ++y) {
        const int n = usedBytes(y);
        for (uint8_t b : {ESC, uint8_t{'\\'}, static_cast<uint8_t>(n + 1), uint8_t{0}, uint8_t{0}}) out += static_cast<char>(b);
        out.append(reinterpret_cast<const char*>(rows[y].data()), static_cast<size_t>(n));
        out += '\x0D';
        out += '\x0A';
    }
    out += static_cast<char>(ESC);
    out += '\x0A';
    out += '\x0C';
    return out;
}

// One copy's page of the dot-coordinate models: the braille dots, then the line dots, each row
// by row from the top and left to right within a row, as the head travels. The picture is
// stored column by column, so it is read in that order, once, and the dots are put in the
// head's order by their rows (a counting sort: a column's dots come in x order already).
std::string DotPage(const RasterView& r) {
    struct Dot {
        uint16_t x, y;
    };
    std::vector<Dot> dots[2];  // braille dots, line dots
    const size_t points = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
    for (size_t i = 0; i < points;) {
        // Most of a picture is blank: eight points at a time while they are.
        if (i + 8 <= points) {
            uint64_t word;
            std::memcpy(&word, r.data + i, sizeof word);
            if (word == 0) {
                i += 8;
                continue;
            }
        }
        const uint8_t kind = r.data[i];
        if (kind == kBrailleDot || kind == kLineDot) {
            const int x = static_cast<int>(i / static_cast<size_t>(r.height)),
                      y = static_cast<int>(i % static_cast<size_t>(r.height));
            dots[kind == kBrailleDot ? 0 : 1].push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
        }
        ++i;
    }

    std::string out;
    out.reserve(16 + 4 * (dots[0].size() + dots[1].size()));
    std::vector<size_t> rowStart(static_cast<size_t>(r.height) + 1);
    std::vector<uint16_t> xs;
    for (int pass = 0; pass < 2; ++pass) {
        out += "\x1B\x1B";
        out += pass == 0 ? "D1" : "D0";
        std::fill(rowStart.begin(), rowStart.end(), 0);
        for (const Dot& d : dots[pass]) ++rowStart[d.y + 1u];
        for (size_t y = 1; y < rowStart.size(); ++y) rowStart[y] += rowStart[y - 1];
        xs.resize(dots[pass].size());
        std::vector<size_t> next(rowStart.begin(), rowStart.end() - 1);
        for (const Dot& d : dots[pass]) xs[next[d.y]++] = d.x;
        for (int y = 0; y < r.height; ++y) {
            const int stretched = y * 10571 / 10000;  // y × 1.0571, truncated
            const char row[2] = {static_cast<char>(0x20 + stretched / 32), static_cast<char>(0x40 + stretched % 32)};
            for (size_t k = rowStart[y]; k < rowStart[y + 1]; ++k) {
                const int x = xs[k];
                out += static_cast<char>(0x20 + x / 32);
                out += static_cast<char>(0x60 + x % 32);
                out.append(row, 2);
            }
        }
    }
    out += '\x0C';
    return out;
}

}  // namespace

EmbosserStream::EmbosserStream(const Tenzu& t, EmbosserModel model, int copies) {
    if (copies < kMinCopies) copies = kMinCopies;
    switch (model) {
        case EmbosserModel::Everest:
        case EmbosserModel::BasicD: setup_ = RowGraphics(t.TenzuIJ, model, copies); break;
        case EmbosserModel::Esa721_10x11:
        case EmbosserModel::Esa721_8x10:
            setup_ = "\x1B\x1BG";
            page_ = DotPage(t.view(ModelLayout(model)));
            pages_ = copies;
            break;
    }
}

long long EmbosserStream::size() const {
    return static_cast<long long>(setup_.size()) + static_cast<long long>(page_.size()) * pages_;
}

bool EmbosserStream::WriteTo(ByteSink& sink) const {
    BufferedWriter out(sink);
    out.PutBytes(setup_);
    for (int copy = 0; copy < pages_ && out.ok(); ++copy) out.PutBytes(page_);
    return out.Flush();
}

bool WriteEmbosserStream(const Tenzu& t, EmbosserModel model, int copies, ByteSink& sink) {
    return EmbosserStream(t, model, copies).WriteTo(sink);
}

}  // namespace vorn
