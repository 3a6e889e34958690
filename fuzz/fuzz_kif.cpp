// The KIF reader under libFuzzer: never a crash or an invalid position, and the same position
// whatever the line ends, a comment line added at the end (when the text keeps its encoding), or
// the encoding of the same text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "records/decoded_text.h"
#include "records/kif_reader.h"
#include "text_variants.h"
#include "io/text_decode.h"

namespace {

// Unicode to code page 932 for the characters the decoder maps, built from the decoder.
const std::map<char32_t, uint16_t>& Cp932Codes() {
    static const std::map<char32_t, uint16_t> codes = [] {
        std::map<char32_t, uint16_t> m;
        for (int lead = 0x81; lead <= 0xFC; ++lead)
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const std::u32string ch = vorn::DecodeText(std::string_view(pair, 2), vorn::TextEncoding::Cp932);
                if (ch.size() == 1 && ch[0] >= 0x80 && ch[0] < 0xF0000 && ch[0] != 0xFFFD)
                    m.emplace(ch[0], static_cast<uint16_t>(lead << 8 | trail));
            }
        return m;
    }();
    return codes;
}

// The code page 932 form of UTF-8 text, when every character has one.
std::optional<std::string> AsCp932(std::string_view utf8) {
    std::string out;
    for (const char32_t ch : vorn::DecodeText(utf8, vorn::TextEncoding::Utf8)) {
        if (ch < 0x80) {
            out += static_cast<char>(ch);
            continue;
        }
        const auto it = Cp932Codes().find(ch);
        if (it == Cp932Codes().end()) return std::nullopt;
        out += static_cast<char>(it->second >> 8);
        out += static_cast<char>(it->second & 0xFF);
    }
    return out;
}

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

// The position the diagram reader reads from the bytes, decoded once as the loader decodes them.
std::optional<vorn::Position> Read(std::string_view bytes, const std::string& path) {
    const vorn::Result<vorn::Position> pos = vorn::ReadKifPosition(vorn::DecodeInput(std::string(bytes)), path);
    if (!pos) return std::nullopt;
    return *pos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first three bytes end the file name: the board number comes from them.
    const std::string path = "dir/fuzz" + std::string(reinterpret_cast<const char*>(data), 3) + ".kif";
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

    const vorn::DecodedText decoded = vorn::DecodeInput(std::string(bytes));
    const std::optional<vorn::Position> pos = Read(bytes, path);
    const vorn::Position board = vorn::ReadKifBoard(decoded, path);
    Require(board.IsValid());
    Require(board.number == vorn::BoardNumberFromPath(path));
    vorn::Position empty;
    empty.number = board.number;
    Require(board == (pos ? *pos : empty));

    for (const char* eol : {"\r\n", "\n", "\r"}) Require(Read(WithLineEnds(bytes, eol), path) == pos);

    // A line added after a text that its end cuts inside a UTF-8 character makes the cut
    // character invalid in the middle: the text is no longer UTF-8 and is read as code page 932,
    // a text of its own, which is only read.
    std::string commented(bytes);
    commented += "\n# comment line after the diagram\n";
    const std::optional<vorn::Position> withComment = Read(commented, path);
    Require(!withComment || withComment->IsValid());
    if (vorn::DetectEncoding(commented) == vorn::DetectEncoding(bytes)) Require(withComment == pos);

    const std::string_view text = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
    if (vorn::DetectEncoding(bytes) == vorn::TextEncoding::Utf8) {
        if (const auto cp932 = AsCp932(text); cp932 && vorn::DetectEncoding(*cp932) == vorn::TextEncoding::Cp932)
            Require(Read(*cp932, path) == pos);
    }
    return 0;
}
