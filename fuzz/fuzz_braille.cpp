// Braille records under libFuzzer: a record in any format with options from the input, and the
// document and its files checked against the notation's page rules. Never a crash; at a width
// that CheckBrailleWidth accepts: lines of at most W cells, pages of exactly L lines opened by
// their page line, every move whole and in order (its number at the head of its line, the square
// before ドー there, never ドー alone), the diagrams in order with their captions, and .txt, .brf
// and .pef holding those pages cell for cell.
//
// The input: byte 0 the width (16 + b % 33), byte 1 the lines (3 + b % 48), bytes 2..4 three
// diagram moves (b % (moves + 2): one past the end is left out), byte 5 flags (1: the text
// field is the ▲ player's name, 2: the △ player's, 4: also the title; 8: the set of files, 16:
// as tactile pages), then the text field up to the first LF (at most 64 bytes, checked by
// CheckKanaText), then the record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/text_decode.h"
#include "records/game_record.h"
#include "tactile/braille_cells.h"
#include "tactile/braille_files.h"
#include "tactile/braille_pages.h"
#include "tactile/braille_record.h"

namespace {

using namespace vorn;

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

std::u32string Digits(long n) {
    const std::string s = std::to_string(n);
    return std::u32string(s.begin(), s.end());
}

// Kana text as VORN writes it: katakana, ASCII digits, blanks; one cell at least for each
// character that stands alone (a small ャ ュ ョ goes with the kana before it).
void RequireWritable(std::u32string_view text) {
    for (const char32_t c : text) {
        if (c == U'ャ' || c == U'ュ' || c == U'ョ') continue;
        Require(!CellsOfText(std::u32string(1, c)).empty());
    }
}

// The cells that begin a kana or a number and so can never end a line.
bool Opens(BrailleCell c) {
    return c == kNumberSignCell || c == kJoinCell || c == 0x10 || c == 0x20 || c == 0x08 || c == 0x18 || c == 0x28;
}

std::vector<std::u32string> Split(const std::u32string& text) {
    std::vector<std::u32string> words;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(U' ', at);
        if (end == std::u32string::npos) end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

void CheckKana(std::string_view field, std::u32string& out) {
    const Result<std::u32string> kana = CheckKanaText(field);
    if (!kana) return;
    const std::u32string& k = *kana;
    Require(k.empty() || (k.front() != U' ' && k.back() != U' '));
    Require(k.find(U"  ") == std::u32string::npos);
    RequireWritable(k);
    Require(CheckKanaText(EncodeUtf8(k)) && *CheckKanaText(EncodeUtf8(k)) == k);  // its own form
    out = k;
}

void CheckFiles(const BrailleDocument& doc) {
    const size_t L = static_cast<size_t>(doc.lines);
    // .txt: Unicode braille and line ends only, a form feed before every page after the first.
    const std::string txt = BrailleTxt(doc);
    const std::u32string t = U32(txt);
    Require(EncodeUtf8(t) == txt);
    size_t feeds = 0, ends = 0;
    for (const char32_t c : t) {
        if (c == U'\f')
            ++feeds;
        else if (c == U'\n')
            ++ends;
        else
            Require(c >= 0x2800 && c <= 0x283F);
    }
    Require(feeds + 1 == doc.pages.size() && ends == doc.pages.size() * L);
    // .brf: the same cells in Braille ASCII, CR LF.
    const std::string brf = BrailleBrf(doc);
    std::string fromTxt;
    for (const char32_t c : t) {
        if (c == U'\n')
            fromTxt += "\r\n";
        else if (c == U'\f')
            fromTxt += '\f';
        else
            fromTxt += AsciiOfCell(static_cast<BrailleCell>(c - 0x2800));
    }
    Require(brf == fromTxt);
    for (size_t i = 0; i < brf.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(brf[i]);
        Require((c >= 0x20 && c <= 0x5F) || c == '\r' || c == '\n' || c == '\f');
        if (c == '\r') Require(i + 1 < brf.size() && brf[i + 1] == '\n');
        if (c == '\n') Require(i > 0 && brf[i - 1] == '\r');
    }
    // .pef: a <page> per page, a <row> per line, the rows the .txt's lines.
    const std::string pef = BraillePef(doc);
    size_t pages = 0, rows = 0;
    for (size_t at = 0; (at = pef.find("<page>", at)) != std::string::npos; ++at) ++pages;
    for (size_t at = 0; (at = pef.find("<row", at)) != std::string::npos; ++at) ++rows;
    Require(pages == doc.pages.size() && rows == pages * L);
    Require(pef.find("<volume cols=\"" + std::to_string(doc.width) + "\" rows=\"" + std::to_string(doc.lines) + "\"") !=
            std::string::npos);
    Require(BrailleFile(doc, BrailleFileKind::Pef) == pef);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::string_view rest = all.substr(6);
    const size_t eol = std::min<size_t>(rest.find('\n'), std::min<size_t>(rest.size(), 64));
    const std::string_view field = rest.substr(0, eol);
    const std::string_view bytes = rest.substr(std::min(rest.size(), eol + 1));

    BrailleOptions options;
    options.width = kMinBrailleWidth + data[0] % (kMaxBrailleWidth - kMinBrailleWidth + 1);
    options.lines = kMinBrailleLines + data[1] % (kMaxBrailleLines - kMinBrailleLines + 1);
    std::u32string kana;
    CheckKana(field, kana);
    if (data[5] & 1) options.sente = kana;
    if (data[5] & 2) options.gote = kana;
    if (data[5] & 4) options.title = kana;
    // The move readings of any text: known characters only.
    RequireWritable(MoveReading(field));

    const DecodedText decoded = DecodeInput(std::string(bytes));
    const Result<GameRecord> record = ReadGameRecord(decoded, "fuzz.x", DetectFormat(decoded));
    if (!record) return 0;
    const int played = static_cast<int>(record->moves.size());
    for (int i = 2; i <= 4; ++i) options.diagrams.push_back(data[i] % (played + 2));

    // Each move read independently: as it stands within a line, and as it begins one.
    std::vector<std::u32string> within, atStart;
    Board board = record->startBoard;
    for (int i = 0; i < played; ++i) {
        const Move& move = record->moves[static_cast<size_t>(i)];
        const std::u32string reading =
            MoveReading(MoveText(board, move, i ? &record->moves[static_cast<size_t>(i) - 1] : nullptr));
        board.Apply(move);
        Require(!reading.empty());
        RequireWritable(reading);
        within.push_back(reading);
        const bool same = reading.starts_with(U"ドー");
        Require(!(same && i == 0));  // never ドー after the start
        atStart.push_back(same ? Digits(move.to.file() * 10 + move.to.rank()) + reading : reading);
    }

    const BrailleDocument doc = BuildBrailleDocument(*record, options);
    const bool fits = CheckBrailleWidth(*record, options).ok();
    const int W = doc.width;
    Require(W == options.width && doc.lines == options.lines);
    Require(!doc.pages.empty());
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        const auto& page = doc.pages[p];
        Require(page.size() == static_cast<size_t>(doc.lines));
        // The page line: blanks, then 数符 and the page number, the last digit in cell W.
        const BrailleCells number = CellsOfText(Digits(static_cast<long>(p) + 1));
        BrailleCells pageLine(static_cast<size_t>(W) - number.size(), kBlankCell);
        pageLine.insert(pageLine.end(), number.begin(), number.end());
        Require(page.front().cells == pageLine);
        for (const BrailleLine& line : page) {
            Require(static_cast<int>(line.cells.size()) <= W);
            if (fits) {
                Require(line.cells.empty() || line.cells.back() != kBlankCell);
                Require(line.cells == CellsOfText(line.text));
                Require(line.cells.empty() || !Opens(line.cells.back()));
            }
        }
    }
    // Diagrams: numbered in order of their moves, each after the text page of its line.
    for (size_t d = 0; d < doc.diagrams.size(); ++d) {
        Require(doc.diagrams[d].number == static_cast<int>(d) + 1);
        Require(d == 0 || (doc.diagrams[d].move > doc.diagrams[d - 1].move && doc.diagrams[d].page >= doc.diagrams[d - 1].page));
        Require(doc.diagrams[d].move >= 0 && doc.diagrams[d].move <= played && doc.diagrams[d].page < doc.pages.size());
    }
    std::vector<TactilePage> tactile = TactilePages(doc);
    Require(tactile.size() == doc.pages.size() + doc.diagrams.size());
    size_t text = 0, diagram = 0;
    for (const TactilePage& t : tactile) {
        if (t.diagram) {
            Require(t.index == diagram++ && text > 0 && doc.diagrams[t.index].page == text - 1);
        } else {
            Require(t.index == text++);
        }
    }

    // A name's wrapped line could look like a line of moves or a diagram's: the moves are read
    // back from the lines only where no word of a name begins with a digit or ズ.
    bool plainNames = true;
    for (const std::u32string* name : {&options.sente, &options.gote})
        for (const std::u32string& word : Split(*name))
            if (!word.empty() && ((word.front() >= U'0' && word.front() <= U'9') || word.front() == U'ズ')) plainNames = false;
    if (fits) CheckFiles(doc);
    if (fits && plainNames) {
        // Every move whole and in order, every diagram's line where its move puts it.
        int next = 0;
        size_t d = 0;
        for (size_t p = 0; p < doc.pages.size(); ++p)
            for (size_t l = 1; l < doc.pages[p].size(); ++l) {
                const std::u32string& ink = doc.pages[p][l].text;
                if (ink.empty()) continue;
                const std::vector<std::u32string> words = Split(ink);
                if (ink.front() >= U'0' && ink.front() <= U'9') {  // a line of moves
                    Require(words.size() >= 2 && words[0] == Digits(next + 1));
                    Require(next < played && words[1] == atStart[static_cast<size_t>(next)]);
                    Require(!words[1].starts_with(U"ドー"));
                    ++next;
                    for (size_t w = 2; w < words.size(); ++w)
                        Require(next < played && words[w] == within[static_cast<size_t>(next++)]);
                } else if (ink.starts_with(U"ズ")) {  // a diagram: ズN alone at move 0, else its caption
                    Require(d < doc.diagrams.size() && doc.diagrams[d].page == p);
                    const int move = doc.diagrams[d].move;
                    Require(move == next);
                    const std::u32string head = U"ズ" + Digits(static_cast<long>(d) + 1);
                    if (move == 0)
                        Require(ink == head);
                    else
                        Require(ink == head + U" " + atStart[static_cast<size_t>(move) - 1] + U"マデ");
                    ++d;
                }
            }
        Require(next == played && d == doc.diagrams.size());
    }

    // The set of files (flag 8), where it stays small, in IJ pictures, the quickest to draw: the
    // text with a picture per diagram beside it, or (flag 16) a picture per tactile page.
    if ((data[5] & 8) && tactile.size() <= 4) {
        if (data[5] & 16) {
            Require(BrailleRecordFiles(doc, *record, "dir/fuzz.rvi", Layout::IJ).size() == tactile.size());
        } else {
            const NamedFiles beside = BrailleRecordFiles(doc, *record, "dir/fuzz.brf", Layout::IJ);
            Require(beside.size() == 1 + doc.diagrams.size() && beside[0].first == "dir/fuzz.brf" &&
                    beside[0].second == BrailleBrf(doc));
            for (size_t i = 1; i < beside.size(); ++i) Require(beside[i].first == "dir/fuzz-" + std::to_string(i) + ".rvi");
        }
    }
    return 0;
}
