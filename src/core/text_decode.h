// Turning KIF bytes (UTF-8 or code page 932) into characters that can be compared.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

enum class TextEncoding { Utf8, Cp932 };

// UTF-8 when the bytes start with a UTF-8 byte-order mark or are valid UTF-8 holding
// non-ASCII text; code page 932 otherwise.
TextEncoding DetectEncoding(std::string_view bytes);

// Decodes to UTF-32 code points; a UTF-8 byte-order mark is dropped. Code page 932 is mapped
// to Unicode for the characters a KIF reader compares (kana, kanji, punctuation of diagrams and
// hand lines); any other double-byte or half-width character becomes a private-use code point
// that matches none of them. Invalid sequences become U+FFFD. Never reads past the input.
std::u32string DecodeText(std::string_view bytes, TextEncoding encoding);

// UTF-8 to UTF-32 for literals in the source.
std::u32string U32(std::string_view utf8);

}  // namespace vorn
