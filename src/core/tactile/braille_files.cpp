#include "tactile/braille_files.h"

#include <cstdint>

#include "io/text_decode.h"

namespace vorn {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string XmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::optional<BrailleFileKind> BrailleFileKindOf(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find_first_of("/\\", dot) != std::string_view::npos) return std::nullopt;
    const std::string ext = Lower(path.substr(dot));
    if (ext == ".txt") return BrailleFileKind::Txt;
    if (ext == ".brf") return BrailleFileKind::Brf;
    if (ext == ".pef") return BrailleFileKind::Pef;
    return std::nullopt;
}

namespace {

// A page of the text form: its lines, each ended by LF, after a form feed for every page but the first.
std::string TxtPage(const BrailleDocument& doc, size_t p) {
    std::string out;
    if (p > 0) out += '\f';
    for (const BrailleLine& line : doc.pages[p]) {
        out += UnicodeBraille(line.cells);
        out += '\n';
    }
    return out;
}

std::string BrfPage(const BrailleDocument& doc, size_t p) {
    std::string out;
    if (p > 0) out += '\f';
    for (const BrailleLine& line : doc.pages[p]) {
        for (const BrailleCell c : line.cells) out += AsciiOfCell(c);
        out += "\r\n";
    }
    return out;
}

std::string PefPage(const BrailleDocument& doc, size_t p) {
    std::string out = "        <page>\n";
    for (const BrailleLine& line : doc.pages[p])
        out += line.cells.empty() ? "          <row/>\n" : "          <row>" + UnicodeBraille(line.cells) + "</row>\n";
    out += "        </page>\n";
    return out;
}

bool Put(ByteSink& sink, std::string_view bytes) {
    return sink.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The file a page at a time, each page's bytes made when its turn comes.
bool WritePages(const BrailleDocument& doc, std::string (*page)(const BrailleDocument&, size_t), ByteSink& sink) {
    for (size_t p = 0; p < doc.pages.size(); ++p)
        if (!Put(sink, page(doc, p))) return false;
    return true;
}

bool WritePef(const BrailleDocument& doc, ByteSink& sink) {
    // The identifier is the text's own checksum (FNV-1a), so the same document gives the same file.
    uint64_t hash = 14695981039346656037ull;
    for (size_t p = 0; p < doc.pages.size(); ++p)
        for (const unsigned char c : TxtPage(doc, p)) hash = (hash ^ c) * 1099511628211ull;
    std::string id = "vorn-";
    for (int shift = 60; shift >= 0; shift -= 4) id += "0123456789abcdef"[(hash >> shift) & 0xF];
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<pef version=\"2008-1\" xmlns=\"http://www.daisy.org/ns/2008/pef\">\n"
        "  <head>\n"
        "    <meta xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "      <dc:format>application/x-pef+xml</dc:format>\n"
        "      <dc:identifier>";
    out += id;
    out += "</dc:identifier>\n      <dc:title>" + XmlEscaped(EncodeUtf8(doc.title)) + "</dc:title>\n";
    out += "      <dc:language>ja</dc:language>\n    </meta>\n  </head>\n  <body>\n";
    out += "    <volume cols=\"" + std::to_string(doc.width) + "\" rows=\"" + std::to_string(doc.lines) +
           "\" rowgap=\"0\" duplex=\"false\">\n      <section>\n";
    return Put(sink, out) && WritePages(doc, PefPage, sink) &&
           Put(sink, "      </section>\n    </volume>\n  </body>\n</pef>\n");
}

std::string AsString(const BrailleDocument& doc, BrailleFileKind kind) {
    StringSink sink;
    WriteBrailleFile(doc, kind, sink);
    return std::move(sink.bytes);
}

}  // namespace

std::string BrailleTxt(const BrailleDocument& doc) { return AsString(doc, BrailleFileKind::Txt); }
std::string BrailleBrf(const BrailleDocument& doc) { return AsString(doc, BrailleFileKind::Brf); }
std::string BraillePef(const BrailleDocument& doc) { return AsString(doc, BrailleFileKind::Pef); }
std::string BrailleFile(const BrailleDocument& doc, BrailleFileKind kind) { return AsString(doc, kind); }

bool WriteBrailleFile(const BrailleDocument& doc, BrailleFileKind kind, ByteSink& sink) {
    switch (kind) {
        case BrailleFileKind::Txt: return WritePages(doc, TxtPage, sink);
        case BrailleFileKind::Brf: return WritePages(doc, BrfPage, sink);
        case BrailleFileKind::Pef: return WritePef(doc, sink);
    }
    return true;
}

}  // namespace vorn
