#include "io/text_decode.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vorn {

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

namespace {

// The code page 932 characters that reading KIF and KI2 records compares (diagrams, hands,
// moves and their words), sorted by their code.
constexpr std::array<std::pair<uint16_t, char32_t>, 182> kCp932Table = {{
    {0x8140, 0x3000}, {0x8145, 0x30FB}, {0x8146, 0xFF1A}, {0x8162, 0xFF5C}, {0x817B, 0xFF0B}, {0x817C, 0xFF0D}, {0x81A2, 0x25B3},
    {0x81A3, 0x25B2}, {0x81A4, 0x25BD}, {0x81A5, 0x25BC}, {0x824F, 0xFF10}, {0x8250, 0xFF11}, {0x8251, 0xFF12}, {0x8252, 0xFF13},
    {0x8253, 0xFF14}, {0x8254, 0xFF15}, {0x8255, 0xFF16}, {0x8256, 0xFF17}, {0x8257, 0xFF18}, {0x8258, 0xFF19}, {0x829F, 0x3041},
    {0x82A0, 0x3042}, {0x82A1, 0x3043}, {0x82A2, 0x3044}, {0x82A3, 0x3045}, {0x82A4, 0x3046}, {0x82A5, 0x3047}, {0x82A6, 0x3048},
    {0x82A7, 0x3049}, {0x82A8, 0x304A}, {0x82A9, 0x304B}, {0x82AA, 0x304C}, {0x82AB, 0x304D}, {0x82AC, 0x304E}, {0x82AD, 0x304F},
    {0x82AE, 0x3050}, {0x82AF, 0x3051}, {0x82B0, 0x3052}, {0x82B1, 0x3053}, {0x82B2, 0x3054}, {0x82B3, 0x3055}, {0x82B4, 0x3056},
    {0x82B5, 0x3057}, {0x82B6, 0x3058}, {0x82B7, 0x3059}, {0x82B8, 0x305A}, {0x82B9, 0x305B}, {0x82BA, 0x305C}, {0x82BB, 0x305D},
    {0x82BC, 0x305E}, {0x82BD, 0x305F}, {0x82BE, 0x3060}, {0x82BF, 0x3061}, {0x82C0, 0x3062}, {0x82C1, 0x3063}, {0x82C2, 0x3064},
    {0x82C3, 0x3065}, {0x82C4, 0x3066}, {0x82C5, 0x3067}, {0x82C6, 0x3068}, {0x82C7, 0x3069}, {0x82C8, 0x306A}, {0x82C9, 0x306B},
    {0x82CA, 0x306C}, {0x82CB, 0x306D}, {0x82CC, 0x306E}, {0x82CD, 0x306F}, {0x82CE, 0x3070}, {0x82CF, 0x3071}, {0x82D0, 0x3072},
    {0x82D1, 0x3073}, {0x82D2, 0x3074}, {0x82D3, 0x3075}, {0x82D4, 0x3076}, {0x82D5, 0x3077}, {0x82D6, 0x3078}, {0x82D7, 0x3079},
    {0x82D8, 0x307A}, {0x82D9, 0x307B}, {0x82DA, 0x307C}, {0x82DB, 0x307D}, {0x82DC, 0x307E}, {0x82DD, 0x307F}, {0x82DE, 0x3080},
    {0x82DF, 0x3081}, {0x82E0, 0x3082}, {0x82E1, 0x3083}, {0x82E2, 0x3084}, {0x82E3, 0x3085}, {0x82E4, 0x3086}, {0x82E5, 0x3087},
    {0x82E6, 0x3088}, {0x82E7, 0x3089}, {0x82E8, 0x308A}, {0x82E9, 0x308B}, {0x82EA, 0x308C}, {0x82EB, 0x308D}, {0x82EC, 0x308E},
    {0x82ED, 0x308F}, {0x82EE, 0x3090}, {0x82EF, 0x3091}, {0x82F0, 0x3092}, {0x82F1, 0x3093}, {0x88C7, 0x674F}, {0x88EA, 0x4E00},
    {0x88F8, 0x5F15}, {0x8945, 0x53F3}, {0x89A4, 0x738B}, {0x89BA, 0x4E0B}, {0x89BB, 0x5316}, {0x8A70, 0x89D2}, {0x8A84, 0x5272},
    {0x8AD4, 0x9593}, {0x8AF1, 0x5BC4}, {0x8AFB, 0x68CB}, {0x8B6C, 0x8A70}, {0x8BC7, 0x5C40}, {0x8BCA, 0x7389}, {0x8BE0, 0x91D1},
    {0x8BE2, 0x9280}, {0x8BE3, 0x4E5D}, {0x8BEE, 0x99D2}, {0x8C5C, 0x572D}, {0x8C6A, 0x6842}, {0x8CBE, 0x8A00}, {0x8CDC, 0x4E94},
    {0x8CE3, 0x5F8C}, {0x8D73, 0x884C}, {0x8D81, 0x9999}, {0x8D87, 0x5408}, {0x8DB6, 0x5DE6}, {0x8E4F, 0x4E09}, {0x8E6C, 0x56DB},
    {0x8E77, 0x6307}, {0x8E9D, 0x6301}, {0x8E9E, 0x6642}, {0x8EB5, 0x4E03}, {0x8ED4, 0x8ECA}, {0x8EE8, 0x624B}, {0x8F5C, 0x5341},
    {0x8F9F, 0x52DD}, {0x8FAB, 0x5C06}, {0x8FC1, 0x6D88}, {0x8FE3, 0x4E0A}, {0x907D, 0x56F3}, {0x90AC, 0x6210}, {0x90D8, 0x5207},
    {0x90E6, 0x5148}, {0x90E7, 0x5343}, {0x90E9, 0x5BA3}, {0x90ED, 0x6226}, {0x9153, 0x5168}, {0x91A5, 0x5247}, {0x91C5, 0x6253},
    {0x9266, 0x65AD}, {0x9286, 0x4E2D}, {0x92BC, 0x76F4}, {0x938A, 0x6295}, {0x93AF, 0x540C}, {0x93F1, 0x4E8C}, {0x93FA, 0x65E5},
    {0x93FC, 0x5165}, {0x946E, 0x99AC}, {0x9473, 0x6557}, {0x94AA, 0x516B}, {0x94BD, 0x53CD}, {0x94D4, 0x756A}, {0x94EF, 0x8CBB},
    {0x94F2, 0x98DB}, {0x9573, 0x4E0D}, {0x9589, 0x8CA0}, {0x9595, 0x5C01}, {0x95BD, 0x5E73}, {0x95CF, 0x5909}, {0x95E0, 0x6B69},
    {0x9687, 0x679A}, {0x96CA, 0x9762}, {0x978E, 0x843D}, {0x97B3, 0x7ADC}, {0x97B4, 0x9F8D}, {0x97B9, 0x4E86}, {0x985A, 0x516D},
}};

bool IsCp932Lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsCp932Trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

char32_t MapCp932(uint16_t code) {
    auto it = std::lower_bound(kCp932Table.begin(), kCp932Table.end(), code,
                               [](const auto& entry, uint16_t c) { return entry.first < c; });
    if (it != kCp932Table.end() && it->first == code) return it->second;
    return kCp932Private + code;
}

// True when `tail` is the start of a UTF-8 sequence that the end of the text cuts short: a
// lead byte and fewer continuation bytes than it announces, and nothing after them.
bool IsCutUtf8(std::string_view tail) {
    if (tail.empty()) return false;
    const auto b0 = static_cast<uint8_t>(tail[0]);
    const size_t len = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
    if (tail.size() >= len) return false;
    return std::all_of(tail.begin() + 1, tail.end(), [](char b) { return (static_cast<uint8_t>(b) & 0xC0) == 0x80; });
}

bool HasUtf8Bom(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

std::atomic<uint64_t> passesCounted{0}, bytesCounted{0};

void DecodeUtf8Into(std::string_view bytes, std::u32string& out) {
    out.clear();
    out.reserve(bytes.size());
    size_t i = HasUtf8Bom(bytes) ? 3 : 0;
    while (i < bytes.size()) {
        char32_t cp;
        const size_t len = DecodeUtf8At(bytes, i, cp);
        out.push_back(len ? cp : kReplacement);
        i += len ? len : 1;
    }
}

}  // namespace

std::string Utf16ToUtf8Uncounted(std::string_view bytes);

DecodeCount DecodeCounted() {
    return {passesCounted.load(std::memory_order_relaxed), bytesCounted.load(std::memory_order_relaxed)};
}

void CountDecodePass(size_t bytes) {
    passesCounted.fetch_add(1, std::memory_order_relaxed);
    bytesCounted.fetch_add(bytes, std::memory_order_relaxed);
}

TextEncoding DetectEncoding(std::string_view bytes) {
    CountDecodePass(bytes.size());
    if (HasUtf8Bom(bytes)) return TextEncoding::Utf8;
    bool nonAscii = false;
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8At(bytes, i, cp);
        if (len == 0) {
            // A text cut inside its last character is still the UTF-8 it was; the cut character
            // decodes as invalid, as a cut double-byte character of code page 932 does.
            return nonAscii && IsCutUtf8(bytes.substr(i)) ? TextEncoding::Utf8 : TextEncoding::Cp932;
        }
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
    CountDecodePass(bytes.size());
    if (encoding == TextEncoding::Utf8) {
        DecodeUtf8Into(bytes, out);
        return;
    }
    out.clear();
    out.reserve(bytes.size());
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

bool HasUtf16Bom(std::string_view bytes) { return bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF"; }

std::string Utf16ToUtf8(std::string_view bytes) {
    CountDecodePass(bytes.size());
    return Utf16ToUtf8Uncounted(bytes);
}

std::string Utf16ToUtf8Uncounted(std::string_view bytes) {
    const bool little = bytes.substr(0, 2) == "\xFF\xFE";
    auto unit = [&](size_t i) {
        const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
        return static_cast<char32_t>(little ? (b << 8 | a) : (a << 8 | b));
    };
    std::u32string chunk;
    std::string out;
    out.reserve(bytes.size() / 2 * 3);
    for (size_t i = 2; i + 1 < bytes.size();) {
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < bytes.size() && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        chunk.push_back(c);
        if (chunk.size() == 4096) {
            out += EncodeUtf8(chunk);
            chunk.clear();
        }
    }
    if (bytes.size() % 2) chunk.push_back(kReplacement);  // half a character at the end
    out += EncodeUtf8(chunk);
    return out;
}

bool LooksLikeUtf16(std::string_view bytes) {
    const std::string_view start = bytes.substr(0, 4096);
    // NUL bytes, which no text in one of the byte encodings holds, on one side of the byte
    // pairs (as ASCII characters in UTF-16 have them, not spread as in binaries), with line
    // ends as UTF-16 writes them (0A 00 or 00 0A at an even place) or in a quarter of it.
    size_t newlines = 0, little = 0, big = 0, nuls = 0, oddNuls = 0;
    for (size_t i = 0; i < start.size(); ++i) {
        if (start[i] == '\0') {
            ++nuls;
            oddNuls += i % 2;
        }
        if (start[i] != '\n') continue;
        ++newlines;
        if (i % 2 == 0 && i + 1 < start.size() && start[i + 1] == '\0') ++little;
        if (i % 2 == 1 && start[i - 1] == '\0') ++big;
    }
    // NUL bytes on one side of each pair, as ASCII in UTF-16 has them (not spread, as in binaries).
    const size_t sided = std::max(oddNuls, nuls - oddNuls);
    return nuls > 0 && sided * 10 >= nuls * 9 &&
           ((newlines > 0 && (little == newlines || big == newlines)) || (start.size() >= 8 && nuls * 4 >= start.size()));
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// The length of the run of ASCII bytes at bytes[i], eight at a time where it can.
size_t AsciiRun(std::string_view bytes, size_t i) {
    const size_t start = i;
    const char* p = bytes.data();
    while (i + 8 <= bytes.size()) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < bytes.size() && static_cast<uint8_t>(p[i]) < 0x80) ++i;
    return i - start;
}

// The size of the UTF-8 that DecodeToUtf8 makes of code page 932 bytes, counted before it is
// made so that the text is allocated once at its size: a character of the table takes three
// bytes, one outside it four, a half-width kana four and an invalid byte three, so that a text
// of half-width kana grows to four times its bytes.
size_t Cp932Utf8Size(std::string_view in) {
    static const std::array<uint64_t, 1024> inTable = [] {
        std::array<uint64_t, 1024> bits{};
        for (const auto& entry : kCp932Table) bits[entry.first >> 6] |= uint64_t{1} << (entry.first & 63);
        return bits;
    }();
    size_t size = 0;
    for (size_t k = 0; k < in.size();) {
        const auto b = static_cast<uint8_t>(in[k]);
        if (b < 0x80) {
            const size_t ascii = std::max<size_t>(1, AsciiRun(in, k));
            size += ascii;
            k += ascii;
        } else if (IsCp932Lead(b) && k + 1 < in.size() && IsCp932Trail(static_cast<uint8_t>(in[k + 1]))) {
            const auto code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(in[k + 1]));
            size += inTable[code >> 6] >> (code & 63) & 1 ? 3 : 4;
            k += 2;
        } else {
            size += b >= 0xA1 && b <= 0xDF ? 4 : 3;
            ++k;
        }
    }
    return size;
}

}  // namespace

Utf8Decoding DecodeToUtf8(std::string bytes) {
    CountDecodePass(bytes.size());
    Utf8Decoding d;
    if (HasUtf16Bom(bytes)) {
        d.utf16 = true;
        d.text = Utf16ToUtf8Uncounted(bytes);
        d.looksLikeUtf16 = LooksLikeUtf16(d.text);
        d.encoding = TextEncoding::Utf8;
        if (HasUtf8Bom(d.text)) {
            d.text.erase(0, 3);
            d.bom = 3;
        }
        return d;
    }
    d.looksLikeUtf16 = LooksLikeUtf16(bytes);
    const std::string_view in(bytes);
    const bool bom = HasUtf8Bom(in);
    // As DetectEncoding decides, up to the first byte that is not UTF-8.
    size_t i = bom ? 3 : 0;
    bool nonAscii = false;
    while (i < in.size()) {
        i += AsciiRun(in, i);
        if (i >= in.size()) break;
        char32_t cp;
        const size_t len = DecodeUtf8At(in, i, cp);
        if (len == 0) break;
        nonAscii |= len > 1;
        i += len;
    }
    const size_t invalid = i;  // the size of the bytes when they are UTF-8 throughout
    if (invalid < in.size()) {
        const auto lead = static_cast<uint8_t>(in[invalid]);
        const size_t len = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
        size_t failed = invalid;  // an invalid lead byte, or the first byte that does not continue it
        for (size_t k = 1; k < len; ++k) {
            failed = invalid + k;
            if (failed >= in.size() || (static_cast<uint8_t>(in[failed]) & 0xC0) != 0x80) break;
        }
        d.notUtf8Line = 1 + static_cast<size_t>(std::count(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(std::min(failed + 1, in.size())), '\n'));
    }
    if (invalid == in.size()) {
        d.encoding = bom || nonAscii ? TextEncoding::Utf8 : TextEncoding::Cp932;
        d.bom = bom ? 3 : 0;
        d.text = std::move(bytes);
        if (bom) d.text.erase(0, 3);
        return d;
    }
    if (bom || (nonAscii && IsCutUtf8(in.substr(invalid)))) {
        d.encoding = TextEncoding::Utf8;
        d.bom = bom ? 3 : 0;
        d.replaced = true;
        // Each byte that is not UTF-8 grows to the three bytes of U+FFFD: the size is counted
        // first, so that the text is allocated once.
        size_t size = invalid - d.bom;
        for (size_t k = invalid; k < in.size();) {
            char32_t cp;
            const size_t len = DecodeUtf8At(in, k, cp);
            size += len ? len : 3;
            k += len ? len : 1;
        }
        std::string out;
        out.reserve(size);
        out.append(in.substr(d.bom, invalid - d.bom));
        d.notUtf8At = out.size();
        for (size_t k = invalid; k < in.size();) {
            const size_t ascii = AsciiRun(in, k);
            out.append(in.substr(k, ascii));
            k += ascii;
            if (k >= in.size()) break;
            char32_t cp;
            const size_t len = DecodeUtf8At(in, k, cp);
            if (len) {
                out.append(in.substr(k, len));
                k += len;
            } else {
                AppendUtf8(out, kReplacement);
                ++k;
            }
        }
        assert(out.size() == size);
        d.text = std::move(out);
        return d;
    }
    d.encoding = TextEncoding::Cp932;
    std::string out;
    const size_t size = Cp932Utf8Size(in);
    out.reserve(size);
    for (size_t k = 0; k < in.size();) {
        if (k >= invalid && d.notUtf8At == std::string::npos) d.notUtf8At = out.size();
        const auto b = static_cast<uint8_t>(in[k]);
        if (b < 0x80) {
            const size_t ascii = std::max<size_t>(1, AsciiRun(in, k));
            const size_t upTo = k < invalid ? std::min(ascii, invalid - k) : ascii;
            out.append(in.substr(k, upTo));
            k += upTo;
        } else if (IsCp932Lead(b) && k + 1 < in.size() && IsCp932Trail(static_cast<uint8_t>(in[k + 1]))) {
            AppendUtf8(out, MapCp932(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(in[k + 1]))));
            k += 2;
        } else {
            AppendUtf8(out, b >= 0xA1 && b <= 0xDF ? kCp932Private + b : kReplacement);
            ++k;
        }
    }
    assert(out.size() == size);
    d.text = std::move(out);
    return d;
}

std::u32string U32(std::string_view utf8) {
    std::u32string out;
    DecodeUtf8Into(utf8, out);
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char32_t c : text) AppendUtf8(out, c);
    return out;
}

std::string Excerpt(std::string_view utf8, size_t chars) {
    size_t at = 0;
    for (size_t n = 0; n < chars && at < utf8.size(); ++n) {
        char32_t c;
        const size_t length = DecodeUtf8At(utf8, at, c);
        at += length ? length : 1;  // a byte that is no character: itself alone
    }
    if (at >= utf8.size()) return std::string(utf8);
    return std::string(utf8.substr(0, at)) + "…";
}

std::string Excerpt(std::u32string_view text, size_t chars) {
    if (text.size() <= chars) return EncodeUtf8(text);
    return EncodeUtf8(text.substr(0, chars)) + "…";
}

}  // namespace vorn
