#include "text_decode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace vorn {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Code page 932 characters outside the table keep their identity here, apart from Unicode.
constexpr char32_t kCp932Private = 0xF0000;

// The code page 932 characters that KIF reading compares, sorted by their code.
constexpr std::array<std::pair<uint16_t, char32_t>, 51> kCp932Table = {{
    {0x8140, 0x3000}, {0x8145, 0x30FB}, {0x8146, 0xFF1A}, {0x8162, 0xFF5C}, {0x817B, 0xFF0B},
    {0x817C, 0xFF0D}, {0x82B5, 0x3057}, {0x82BF, 0x3061}, {0x82C6, 0x3068}, {0x82C8, 0x306A},
    {0x82CC, 0x306E}, {0x88C7, 0x674F}, {0x88EA, 0x4E00}, {0x8945, 0x53F3}, {0x89A4, 0x738B},
    {0x89BA, 0x4E0B}, {0x8A70, 0x89D2}, {0x8A84, 0x5272}, {0x8BCA, 0x7389}, {0x8BE0, 0x91D1},
    {0x8BE2, 0x9280}, {0x8BE3, 0x4E5D}, {0x8BEE, 0x99D2}, {0x8C5C, 0x572D}, {0x8C6A, 0x6842},
    {0x8CDC, 0x4E94}, {0x8CE3, 0x5F8C}, {0x8D81, 0x9999}, {0x8D87, 0x5408}, {0x8DB6, 0x5DE6},
    {0x8E4F, 0x4E09}, {0x8E6C, 0x56DB}, {0x8E9D, 0x6301}, {0x8EB5, 0x4E03}, {0x8ED4, 0x8ECA},
    {0x8EE8, 0x624B}, {0x8F5C, 0x5341}, {0x8FE3, 0x4E0A}, {0x90E6, 0x5148}, {0x9153, 0x5168},
    {0x93F1, 0x4E8C}, {0x946E, 0x99AC}, {0x94AA, 0x516B}, {0x94F2, 0x98DB}, {0x95BD, 0x5E73},
    {0x95E0, 0x6B69}, {0x9687, 0x679A}, {0x978E, 0x843D}, {0x97B3, 0x7ADC}, {0x97B4, 0x9F8D},
    {0x985A, 0x516D},
}};

bool IsCp932Lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsCp932Trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

char32_t MapCp932(uint16_t code) {
    auto it = std::lower_bound(kCp932Table.begin(), kCp932Table.end(), code,
                               [](const auto& entry, uint16_t c) { return entry.first < c; });
    if (it != kCp932Table.end() && it->first == code) return it->second;
    return kCp932Private + code;
}

// Decodes one UTF-8 sequence at bytes[i]; returns its length, 0 when invalid.
size_t DecodeUtf8At(std::string_view bytes, size_t i, char32_t& out) {
    const auto b0 = static_cast<uint8_t>(bytes[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    size_t len;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(bytes[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return len;
}

bool HasUtf8Bom(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

}  // namespace

TextEncoding DetectEncoding(std::string_view bytes) {
    if (HasUtf8Bom(bytes)) return TextEncoding::Utf8;
    bool nonAscii = false;
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8At(bytes, i, cp);
        if (len == 0) return TextEncoding::Cp932;
        nonAscii |= len > 1;
        i += len;
    }
    return nonAscii ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

std::u32string DecodeText(std::string_view bytes, TextEncoding encoding) {
    std::u32string out;
    DecodeTextInto(bytes, encoding, out);
    return out;
}

void DecodeTextInto(std::string_view bytes, TextEncoding encoding, std::u32string& out) {
    out.clear();
    out.reserve(bytes.size());
    if (encoding == TextEncoding::Utf8) {
        size_t i = HasUtf8Bom(bytes) ? 3 : 0;
        while (i < bytes.size()) {
            char32_t cp;
            const size_t len = DecodeUtf8At(bytes, i, cp);
            out.push_back(len ? cp : kReplacement);
            i += len ? len : 1;
        }
        return;
    }
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if (IsCp932Lead(b) && i + 1 < bytes.size() && IsCp932Trail(static_cast<uint8_t>(bytes[i + 1]))) {
            out.push_back(MapCp932(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(bytes[i + 1]))));
            i += 2;
        } else {
            // A half-width kana, or a byte that starts nothing: a lead byte without its trail
            // byte is one invalid character, and the byte after it is read on its own.
            out.push_back(b >= 0xA1 && b <= 0xDF ? kCp932Private + b : kReplacement);
            ++i;
        }
    }
}

std::u32string U32(std::string_view utf8) { return DecodeText(utf8, TextEncoding::Utf8); }

}  // namespace vorn
