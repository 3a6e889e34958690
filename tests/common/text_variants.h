// Variants of a text that a reader must read alike, shared by the tests and the fuzz targets.
#pragma once

#include <string>
#include <string_view>

// The same text with every line end (CR LF, LF or a lone CR) replaced by `eol`.
inline std::string WithLineEnds(std::string_view bytes, std::string_view eol) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            out += eol;
        } else {
            out += bytes[i];
        }
    }
    return out;
}
