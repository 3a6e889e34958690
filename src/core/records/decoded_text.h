// The text of an input, decoded once: what format detection and every record reader take.
// Only DecodeInput makes one, so a reader holding it has nothing left to decode.
#pragma once

#include <string>
#include <string_view>

#include "io/text_decode.h"

namespace vorn {

class DecodedText;

// Decodes the bytes of an input in one pass (UTF-16 with its byte-order mark, UTF-8, or code
// page 932, as DetectEncoding tells them apart). UTF-8 bytes are kept as they are, not copied.
DecodedText DecodeInput(std::string bytes);

class DecodedText {
public:
    DecodedText(DecodedText&&) = default;
    DecodedText& operator=(DecodedText&&) = default;
    DecodedText(const DecodedText&) = delete;
    DecodedText& operator=(const DecodedText&) = delete;

    // UTF-8 without a leading byte-order mark; its lines end as the input's did (CR LF, LF or
    // a lone CR, which no encoding uses inside a character), so ForEachLine splits it into the
    // input's lines. A code page 932 character outside the readers' table is a private-use
    // character of its own, an invalid byte U+FFFD (as DecodeText gives them).
    std::string_view text() const { return d_.text; }
    size_t size() const { return d_.text.size(); }
    // The input looked like UTF-16 without its byte-order mark (which no reader takes).
    bool looksLikeUtf16() const { return d_.looksLikeUtf16; }
    // Where, in text(), the input stopped being UTF-8; npos when it was UTF-8 (or ASCII)
    // throughout. A JSON reader refuses the text there, as it would the bytes.
    size_t notUtf8At() const { return d_.notUtf8At; }
    // The line where a UTF-8 reader of the input would have found it invalid (0: it is not).
    size_t notUtf8Line() const { return d_.notUtf8Line; }

    // One line of text() (a view into it, as ForEachLine gives it) as characters, as far as the
    // input's first `inputLimit` bytes of that line reach: a character the limit cuts through is
    // U+FFFD for each of its bytes within it (one for code page 932), as decoding those bytes
    // alone gives. A line that starts with a byte-order mark in UTF-8 text loses it. True when
    // the line was longer than the limit.
    bool WidenLine(std::string_view line, size_t inputLimit, std::u32string& out) const;
    // The same in UTF-8 without a copy: `kept` is LineText(line) as far as the whole characters
    // within the limit reach (a view into text()); true when the line was longer than the limit.
    bool CutLine(std::string_view line, size_t inputLimit, std::string_view& kept) const;
    // A line of text() (a view into it) without the byte-order mark WidenLine drops.
    std::string_view LineText(std::string_view line) const {
        if (line.data() != d_.text.data() || d_.bom == 0)
            if (d_.encoding == TextEncoding::Utf8 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        return line;
    }
    // A part of text() as characters.
    void Widen(std::string_view part, std::u32string& out) const;

private:
    explicit DecodedText(Utf8Decoding d) : d_(std::move(d)) {}
    friend DecodedText DecodeInput(std::string bytes);
    // The bytes a character of text() took in the input.
    size_t InputWidth(char32_t c, size_t utf8Length) const;

    Utf8Decoding d_;
};

}  // namespace vorn
