// Turning KIF bytes (UTF-8 or code page 932) into characters that can be compared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vorn {

enum class TextEncoding { Utf8, Cp932 };

// What the decoders make of bytes that are no character; and where a code page 932 character
// outside the readers' table goes: kCp932Private + its code (a half-width kana: + its byte).
inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr char32_t kCp932Private = 0xF0000;

// UTF-8 when the bytes start with a UTF-8 byte-order mark or are valid UTF-8 holding
// non-ASCII text, up to a last character that the end of the text may cut short; code page
// 932 otherwise.
TextEncoding DetectEncoding(std::string_view bytes);

// Decodes to UTF-32 code points; a UTF-8 byte-order mark is dropped. Code page 932 is mapped
// to Unicode for the characters a KIF reader compares (kana, kanji, punctuation of diagrams and
// hand lines); any other double-byte or half-width character becomes a private-use code point
// that matches none of them. Invalid sequences become U+FFFD. Never reads past the input.
std::u32string DecodeText(std::string_view bytes, TextEncoding encoding);
// The same into a buffer that is reused from call to call.
void DecodeTextInto(std::string_view bytes, TextEncoding encoding, std::u32string& out);

// The first CR or LF at or after `start`; the size of `bytes` when there is none.
inline size_t LineEndFrom(std::string_view bytes, size_t start) {
    if (start >= bytes.size()) return bytes.size();
    const char* p = bytes.data();
    const size_t n = bytes.size();
    if (p[start] == '\n' || p[start] == '\r') return start;  // an empty line, without a call
    const void* lf = std::memchr(p + start, '\n', n - start);
    const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : n;
    const void* cr = std::memchr(p + start, '\r', end - start);
    return cr ? static_cast<size_t>(static_cast<const char*>(cr) - p) : end;
}

// Calls `line(text)` for every line of `bytes`, without its line end. CR LF, LF and a lone CR
// all end a line (neither encoding uses those bytes inside a character). A final line end does
// not start another line; an empty input has no lines.
template <typename F>
void ForEachLine(std::string_view bytes, F&& line) {
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = LineEndFrom(bytes, start);
        if (end == bytes.size()) {
            line(bytes.substr(start));
            return;
        }
        line(bytes.substr(start, end - start));
        start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
}

// UTF-16 text with its byte-order mark (FF FE little-endian, FE FF big-endian), as UTF-8
// without one; unpaired surrogates become U+FFFD.
bool HasUtf16Bom(std::string_view bytes);
std::string Utf16ToUtf8(std::string_view bytes);
// True when the text looks like UTF-16 without a byte-order mark (NUL bytes in every other
// place of its start), which no record reader takes.
bool LooksLikeUtf16(std::string_view bytes);

// How much input has been decoded in this process: every detection of an encoding, decoding or
// UTF-16 conversion of input bytes counts one pass over its bytes (the literals of the source,
// U32, do not count). The loader decodes each input once; tests hold it to that.
struct DecodeCount {
    uint64_t passes = 0;
    uint64_t bytes = 0;
};
DecodeCount DecodeCounted();
void CountDecodePass(size_t bytes);

// Input bytes decoded to UTF-8 in one pass (records::DecodeInput wraps it; nothing else should
// call it): a UTF-16 text with its byte-order mark converted; otherwise the encoding
// DetectEncoding names, UTF-8 text kept as it is (moved, not copied) and code page 932 mapped
// as DecodeText maps it, each character as its UTF-8; a UTF-8 byte-order mark at the start is
// dropped, invalid sequences become U+FFFD. Line ends stay as they were. Counted as one pass.
struct Utf8Decoding {
    std::string text;
    TextEncoding encoding = TextEncoding::Cp932;  // how the bytes (UTF-16: its conversion) were read
    bool utf16 = false;  // the bytes were UTF-16 with a byte-order mark
    size_t bom = 0;  // the bytes of a UTF-8 byte-order mark dropped at the start
    bool replaced = false;  // bytes of UTF-8 text that were not UTF-8 became U+FFFD
    // Where, in `text`, the bytes stopped being UTF-8 (npos when they were UTF-8 throughout).
    size_t notUtf8At = std::string::npos;
    // The line of the byte where a UTF-8 reader of the bytes finds them invalid (the first byte
    // that does not continue the character, when it is a line end, starts the next line); 0
    // when they were UTF-8 throughout.
    size_t notUtf8Line = 0;
    bool looksLikeUtf16 = false;  // LooksLikeUtf16 of the bytes (of the conversion, for UTF-16)
};
Utf8Decoding DecodeToUtf8(std::string bytes);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t c);

// UTF-8 to UTF-32 for literals in the source.
std::u32string U32(std::string_view utf8);
// UTF-32 back to UTF-8.
std::string EncodeUtf8(std::u32string_view text);
// The UTF-8 character at bytes[i] (shortest form, no surrogate, at most U+10FFFF): its length,
// with the character in `out`; 0 when the bytes there are none.
size_t DecodeUtf8At(std::string_view bytes, size_t i, char32_t& out);

// What a message quotes of an input's text: its first `chars` characters (a byte that is no
// UTF-8 character counts as one), then "…" when there was more. A line of a record can be
// megabytes long; a message says which it is, not what it holds.
constexpr size_t kQuotedChars = 40;
std::string Excerpt(std::string_view utf8, size_t chars = kQuotedChars);
std::string Excerpt(std::u32string_view text, size_t chars = kQuotedChars);

}  // namespace vorn
