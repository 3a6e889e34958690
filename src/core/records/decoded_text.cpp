#include "records/decoded_text.h"

#include <algorithm>
#include <cstdint>

namespace vorn {
namespace {

// The length of the UTF-8 sequence a lead byte starts; text() holds whole sequences only.
size_t SequenceLength(uint8_t b) { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

char32_t CodePointAt(const char* p, size_t len) {
    const auto b = [p](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(p[i])); };
    switch (len) {
        case 1: return b(0);
        case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

}  // namespace

DecodedText DecodeInput(std::string bytes) { return DecodedText(DecodeToUtf8(std::move(bytes))); }

void DecodedText::Widen(std::string_view part, std::u32string& out) const {
    out.resize(part.size());  // at least one byte a character
    const auto* p = reinterpret_cast<const uint8_t*>(part.data());
    const uint8_t* const end = p + part.size();
    char32_t* o = out.data();
    while (p < end) {
        const uint8_t b = *p;
        if (b < 0x80) {
            *o++ = b;
            ++p;
        } else if (b < 0xE0) {
            *o++ = static_cast<char32_t>(b & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if (b < 0xF0) {
            *o++ = static_cast<char32_t>(b & 0x0F) << 12 | static_cast<char32_t>(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
        } else {
            *o++ = static_cast<char32_t>(b & 0x07) << 18 | static_cast<char32_t>(p[1] & 0x3F) << 12 |
                   static_cast<char32_t>(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            p += 4;
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

size_t DecodedText::InputWidth(char32_t c, size_t utf8Length) const {
    if (d_.encoding == TextEncoding::Cp932 && !d_.utf16) {
        // One byte for ASCII, a half-width kana or a byte that started nothing; two for the rest.
        return c < 0x80 || c == kReplacement || (c >= kCp932Private + 0xA1 && c <= kCp932Private + 0xDF) ? 1 : 2;
    }
    return c == kReplacement && d_.replaced ? 1 : utf8Length;
}

bool DecodedText::WidenLine(std::string_view line, size_t inputLimit, std::u32string& out) const {
    size_t before = line.data() == d_.text.data() ? d_.bom : 0;  // the input's bytes before the line's text
    if (before == 0 && d_.encoding == TextEncoding::Utf8 && line.substr(0, 3) == "\xEF\xBB\xBF") {
        line.remove_prefix(3);
        before = 3;
    }
    // No character takes more bytes in the input than in text(): a short line is whole.
    if (before + line.size() <= inputLimit) {
        Widen(line, out);
        return false;
    }
    out.clear();
    size_t budget = inputLimit > before ? inputLimit - before : 0;
    out.reserve(std::min(line.size(), budget));  // a character takes at least a byte of each
    const char* p = line.data();
    for (size_t i = 0; i < line.size();) {
        const size_t len = SequenceLength(static_cast<uint8_t>(p[i]));
        const char32_t c = CodePointAt(p + i, len);
        const size_t width = InputWidth(c, len);
        if (width > budget) {
            // Cut through this character: its bytes within the limit decode as invalid.
            const size_t invalid = d_.encoding == TextEncoding::Cp932 && !d_.utf16 ? (budget ? 1 : 0) : budget;
            out.append(invalid, kReplacement);
            return true;
        }
        budget -= width;
        out.push_back(c);
        i += len;
    }
    return false;
}

bool DecodedText::CutLine(std::string_view line, size_t inputLimit, std::string_view& kept) const {
    size_t before = line.data() == d_.text.data() ? d_.bom : 0;  // as WidenLine counts them
    kept = LineText(line);
    if (kept.size() != line.size()) before = 3;
    if (before + kept.size() <= inputLimit) return false;
    size_t budget = inputLimit > before ? inputLimit - before : 0;
    for (size_t i = 0; i < kept.size();) {
        const size_t len = SequenceLength(static_cast<uint8_t>(kept[i]));
        const size_t width = InputWidth(CodePointAt(kept.data() + i, len), len);
        if (width > budget) {
            kept = kept.substr(0, i);
            return true;
        }
        budget -= width;
        i += len;
    }
    return false;
}

}  // namespace vorn
