// KI2 records: moves written for people, "▲７六歩△３四歩", with the relative words.
#include "records/record_reading.h"

#include <algorithm>
#include <utility>

namespace vorn::record_reading {

Result<GameRecord> ReadKi2(const DecodedText& text, std::string_view path) {
    auto isMarker = [](char32_t c) { return c == U'▲' || c == U'△' || c == U'☗' || c == U'☖'; };
    size_t markers = 0;  // at least the number of moves
    Builder b;
    const Result<bool> started = KifStart(
        text, path,
        [&](std::string_view line) {
            // ▲ △ (E2 96 B2, E2 96 B3), ☗ ☖ (E2 98 97, E2 98 96).
            auto markerAt = [&](size_t i) {
                return line.size() >= i + 3 && line[i] == '\xE2' &&
                       ((line[i + 1] == '\x96' && (line[i + 2] == '\xB2' || line[i + 2] == '\xB3')) ||
                        (line[i + 1] == '\x98' && (line[i + 2] == '\x97' || line[i + 2] == '\x96')));
            };
            const std::string_view t = TrimFrontUtf8(line);
            if (t.empty() || !markerAt(line.size() - t.size())) return;
            for (size_t i = line.find('\xE2'); i != std::string_view::npos; i = line.find('\xE2', i + 1)) markers += markerAt(i);
        },
        [&] { return markers > 0; }, b);
    if (!started) return started.error();
    b.record.moves.reserve(markers);
    const DecodedLines lines(text);
    int lineNo = 0;
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        const TextView t = TrimFront(*line);
        ++lineNo;
        if (t.substr(0, 2) == U"変化") break;
        if (AtSummary(t, b, lineNo)) break;  // nothing after it belongs to the game
        if (t.empty() || !isMarker(t[0])) continue;
        if (!b.noStart.empty()) {
            b.Stop(lineNo, b.noStart);
            break;
        }
        bool stop = false;
        for (size_t i = 0; i < t.size() && !stop;) {
            size_t end = i + 1;
            while (end < t.size() && !isMarker(t[end]) && !IsBlank(t[end])) ++end;
            const TextView token = t.substr(i, end - i);
            // "同　歩": the full-width space after 同 belongs to the move.
            size_t next = end;
            TextView written = token;
            if (token.size() == 2 && token[1] == U'同') {
                while (next < t.size() && IsBlank(t[next])) ++next;
                size_t tail = next;
                while (tail < t.size() && !isMarker(t[tail]) && !IsBlank(t[tail])) ++tail;
                written = t.substr(i, tail - i);
                next = tail;
            }
            Move move;
            std::string special;
            // Its only blanks are those after 同, which ParseWrittenMove passes over.
            const Parsed parsed = ParseWrittenMove(written, b.board, b.Last(), move, special);
            if (parsed == Parsed::Special) {
                b.record.end = special;
                stop = true;
            } else if (parsed == Parsed::Bad) {
                b.Stop(lineNo, "読めない指し手です: " + Excerpt(written));
                stop = true;
            } else if (!b.Play(move, lineNo, Utf8(written.substr(0, kQuotedChars + 1)))) {  // as far as a message quotes it
                stop = true;
            }
            i = next;
            while (i < t.size() && IsBlank(t[i])) ++i;
        }
        if (stop) break;
        if (line.cut()) {
            b.Stop(lineNo, "行が長すぎるため、この先は読みません");
            break;
        }
    }
    SetEnding(b.record, &b.summary);
    return std::move(b.record);
}

}  // namespace vorn::record_reading
