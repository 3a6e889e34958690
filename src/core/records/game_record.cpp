/*
 * Chooses which record reader a text goes to, runs it, and answers questions about the game it
 * returns. A format comes from the file name's extension or, failing that, from the content; the
 * reader for it fills a GameRecord. Positions and move texts are not stored: they are rebuilt by
 * playing `moves` onto a copy of `startBoard`, so those two members must stay in step. The listing
 * and the notice turn a finished record into text for the user.
 */
#include "records/game_record.h"

#include <algorithm>
#include <string>

#include "io/atomic_file.h"
#include "io/text_decode.h"
#include "records/record_reading.h"

namespace vorn {

using namespace record_reading;

namespace {

// Only ASCII letters change, so the bytes of a UTF-8 name pass through untouched whatever the
// locale.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// Only the part after the last slash or backslash counts: "games.kif/readme" has no dot there and
// gives nothing, while a file named just ".kif" is Kif.
std::optional<RecordFormat> FormatOfPath(std::string_view path) {
    const std::string name =
        Lower(path.substr(path.find_last_of("/\\") == std::string_view::npos ? 0 : path.find_last_of("/\\") + 1));
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string ext = name.substr(dot + 1);
    if (ext == "kif" || ext == "kifu" || ext == "bod") return RecordFormat::Kif;
    if (ext == "ki2" || ext == "ki2u") return RecordFormat::Ki2;
    if (ext == "csa") return RecordFormat::Csa;
    if (ext == "jkf" || ext == "json") return RecordFormat::Jkf;
    if (ext == "usi" || ext == "sfen") return RecordFormat::Usi;
    return std::nullopt;
}

// Tests run from the most distinctive to the loosest: a JSON brace, USI keywords, a bare SFEN,
// then line by line. Blank or unrecognized text falls back to Kif.
RecordFormat DetectFormat(const DecodedText& decoded) {
    const std::string_view bytes = decoded.text();
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return RecordFormat::Kif;
    const std::string_view text = bytes.substr(first);
    if (text[0] == '{') return RecordFormat::Jkf;
    if (text.substr(0, 8) == "position" || text.substr(0, 8) == "startpos" || text.substr(0, 4) == "sfen")
        return RecordFormat::Usi;
    {
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        // The second try drops a move list, so "<sfen> moves 7g7f" is recognized by the part
        // before " moves". When that word is absent, find gives npos and the min keeps the whole
        // line.
        if (ParseSfen(text.substr(0, end)) || ParseSfen(text.substr(0, std::min(end, text.find(" moves")))))
            return RecordFormat::Usi;
        // A board in SFEN letters with something missing after it: the SFEN reader says what.
        const std::string_view board = text.substr(0, std::min(end, text.find_first_of(" \t")));
        // Nine ranks are separated by eight slashes.
        if (std::count(board.begin(), board.end(), '/') == 8 &&
            board.find_first_not_of("/+123456789KRBGSNLPkrbgsnlp") == std::string_view::npos)
            return RecordFormat::Usi;
    }
    bool csa = false, kifMoves = false, ki2Moves = false;
    Text line;  // reused from line to line
    ForEachLine(bytes, [&](std::string_view raw) {
        // The CSA marks are tested on the untrimmed bytes, so they count only at the very start of
        // a line; the KIF and KI2 tests below skip leading blanks.
        if (raw.substr(0, 2) == "V2" || raw.substr(0, 2) == "PI" ||
            (raw.size() >= 3 && raw[0] == 'P' && raw[1] >= '1' && raw[1] <= '9') ||
            (raw.size() >= 7 && (raw[0] == '+' || raw[0] == '-') && raw[1] >= '0' && raw[1] <= '9'))
            csa = true;
        // Leaves only this call of the lambda: ForEachLine still hands over the remaining lines.
        if (kifMoves) return;  // nothing later changes the answer
        decoded.WidenLine(raw, 256, line);  // the start of a line tells
        const TextView t = TrimFront(line);
        if (t.empty()) return;
        if (t[0] == U'▲' || t[0] == U'△' || t[0] == U'☗' || t[0] == U'☖') ki2Moves = true;
        if (IsKifMoveLine(t)) kifMoves = true;
    });
    // Several flags may be set by one text, so the order decides: a single KIF move line outweighs
    // any number of KI2 or CSA marks.
    if (kifMoves) return RecordFormat::Kif;
    if (ki2Moves) return RecordFormat::Ki2;
    if (csa) return RecordFormat::Csa;
    return RecordFormat::Kif;
}

// The extension wins even when the content looks like another format.
RecordFormat FormatOf(std::string_view path, const DecodedText& text) {
    if (const auto format = FormatOfPath(path)) return *format;
    return DetectFormat(text);
}

namespace {
Result<GameRecord> ReadRecordAs(const DecodedText& text, std::string_view path, RecordFormat format) {
    switch (format) {
        case RecordFormat::Kif: return ReadKif(text, path);
        case RecordFormat::Ki2: return ReadKi2(text, path);
        case RecordFormat::Csa: return ReadCsa(text, path);
        case RecordFormat::Jkf: return ReadJkf(text, path);
        case RecordFormat::Usi: return ReadUsi(text, path);
    }
    return NoStart(path);
}
}  // namespace

Result<GameRecord> ReadGameRecord(const DecodedText& text, std::string_view path, RecordFormat format) {
    Result<GameRecord> record = ReadRecordAs(text, path, format);
    // The UTF-16 hint replaces only an error without a detail, so a reader's own explanation is
    // kept.
    if (!record && record.error().detail.empty() && text.looksLikeUtf16())
        return NoStart(path,
                       "UTF-16 のファイルのようですが、先頭に BOM がないため読めません（BOM 付きの UTF-16、UTF-8 か "
                       "Shift_JIS で保存してください）");
    return record;
}

RecordFormat DetectFormat(std::string_view bytes) { return DetectFormat(DecodeInput(std::string(bytes))); }

Result<GameRecord> ReadGameRecord(std::string_view bytes, std::string_view path, RecordFormat format) {
    return ReadGameRecord(DecodeInput(std::string(bytes)), path, format);
}

// Sides alternate, so an odd number of moves flips the starting side: from Sente, 3 moves leave
// Gote to move and 4 leave Sente.
Side GameRecord::SideToMoveAtEnd() const {
    const bool flipped = moves.size() % 2 == 1;
    return (startBoard.toMove() == Side::Sente) != flipped ? Side::Sente : Side::Gote;
}

// An `n` past the end gives the final board. Each call replays from the start, so a loop over all
// moves should keep its own board, as MovesListing does.
Board GameRecord::BoardAfter(size_t n) const {
    Board board = startBoard;
    for (size_t i = 0; i < n && i < moves.size(); ++i) board.Apply(moves[i]);
    return board;
}

Position GameRecord::PositionAfter(size_t n) const {
    // The start is returned as the reader stored it, not rebuilt from the board; later positions
    // take over only its board number.
    if (n == 0) return start;
    return BoardAfter(n).ToPosition(start.number);
}

std::string GameRecord::MoveTextAt(size_t i) const {
    if (i >= moves.size()) return {};
    // MoveText gets the board before move i, and the move preceding it, or null for the first.
    return MoveText(BoardAfter(i), moves[i], i > 0 ? &moves[i - 1] : nullptr);
}

std::string MovesListing(const GameRecord& record) {
    std::string out;
    // One walk through the game (not a replay from the start for every move).
    Board board = record.startBoard;
    for (size_t i = 0; i < record.moves.size(); ++i) {
        // The text must be made before Apply, while the board still stands as it did before the
        // move.
        out += std::to_string(i + 1) + " " + MoveText(board, record.moves[i], i ? &record.moves[i - 1] : nullptr) + "\n";
        board.Apply(record.moves[i]);
    }
    out += std::to_string(record.moves.size()) + " 手まで読みました";
    if (!record.end.empty()) out += "（" + DisplayPath(record.end) + "）";
    out += "。\n";
    if (!record.stop.empty()) out += DisplayPath(record.stop) + "\n";
    return out;
}

std::string ReadingNotice(const GameRecord& record) {
    std::string notice;
    const auto add = [&](const char* heading, const std::string& text) {
        if (text.empty()) return;
        if (!notice.empty()) notice += "\n\n";
        // Only the quoted text is escaped; the heading ends in a line break that has to survive.
        notice += heading + DisplayPath(text);
    };
    add("持駒の数を書かれたとおりには読めませんでした。\n", record.note);
    add("棋譜を最後まで読めませんでした。\n", record.stop);
    return notice;
}

}  // namespace vorn
