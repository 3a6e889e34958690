/*
 * Paints a raster through PaintPreview and wraps the pixels as a PNG held in a string. The pixel
 * rows, each with its filter byte, go through Stored into a zlib stream, and Chunk frames that
 * stream between the header and the end mark. Nothing is compressed, so the result is slightly
 * larger than the raw pixels.
 */
#include "png_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vorn::web {
namespace {

// A result passed back as `crc` continues the sum over further bytes, since the inversions at the
// end and the start cancel out.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers the type as well.
void Chunk(std::string& out, const char* type, const std::string& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    Put32(out, Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// A zlib stream of stored blocks.
std::string Stored(const std::vector<uint8_t>& raw) {
    std::string z("\x78\x01", 2);
    uint32_t a = 1, b = 0;
    for (const uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    size_t at = 0;
    do {
        // A stored block states its length in 16 bits: 70000 bytes become blocks of 65535 and
        // 4465. The do loop gives empty input its one final block too.
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(reinterpret_cast<const char*>(raw.data() + at), n);
        at += n;
    } while (at < raw.size());
    // The checksum goes high byte first, unlike the block lengths above.
    Put32(z, (b << 16) | a);
    return z;
}

}  // namespace

std::string PreviewPng(const RasterView& r, Layout layout) {
    const PreviewPixels picture = PaintPreview(r, layout);
    const int width = picture.width;
    const int height = picture.height;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> raw((rowBytes + 1) * height);  // a filter byte (none) opens each row
    for (int y = 0; y < height; ++y)
        std::copy_n(&picture.rgb[y * rowBytes], rowBytes, &raw[y * (rowBytes + 1) + 1]);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter method, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", Stored(raw));
    Chunk(png, "IEND", {});
    return png;
}

}  // namespace vorn::web
