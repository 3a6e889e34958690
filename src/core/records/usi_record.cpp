// USI records: "position startpos moves …", "position sfen … moves …", or an SFEN alone.
#include "records/record_reading.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "records/kif_reader.h"

namespace vorn::record_reading {

namespace {

// What is wrong with SFEN words that ParseSfen refuses (Japanese), naming the part.
// The words joined by spaces, in one string of their size.
std::string Joined(std::initializer_list<std::string_view> words) {
    std::string joined;
    size_t size = 0;
    for (const std::string_view w : words) size += w.size() + 1;
    joined.reserve(size);
    for (const std::string_view w : words) {
        if (!joined.empty()) joined += ' ';
        joined += w;
    }
    return joined;
}

std::string SfenFault(const std::vector<std::string_view>& sfen) {
    if (sfen.empty()) return "SFEN がありません";
    if (!ParseSfen(Joined({sfen[0], "b", "-"}))) return "SFEN の盤面「" + Excerpt(sfen[0]) + "」が読めません";
    if (sfen.size() < 2) return "SFEN に手番がありません（盤面の後に b か w）";
    if (sfen[1] != "b" && sfen[1] != "w")
        return "SFEN の手番「" + Excerpt(sfen[1], 20) + "」が b でも w でもありません";
    if (sfen.size() < 3) return "SFEN に持駒がありません（持駒がなければ -）";
    if (!ParseSfen(Joined({sfen[0], "b", sfen[2]})))
        return "SFEN の持駒「" + Excerpt(sfen[2]) + "」が読めません";
    if (sfen.size() >= 4) return "SFEN の手数「" + Excerpt(sfen[3], 20) + "」が 1 以上の整数ではありません";
    return "SFEN が読めません";
}

}  // namespace

Result<GameRecord> ReadUsi(const DecodedText& decoded, std::string_view path) {
    const std::string_view bytes = decoded.text();
    // The first line that says something.
    std::string_view text;
    int lineNo = 0, at = 0;
    ForEachLine(bytes, [&](std::string_view line) {
        ++at;
        if (!text.empty()) return;
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] != '#') {
            text = line.substr(first);
            lineNo = at;
        }
    });
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark where files were joined
    // Its words one at a time (a list of them would take several times the text).
    size_t cursor = 0;
    auto nextWord = [&]() -> std::string_view {
        while (cursor < text.size() && (text[cursor] == ' ' || text[cursor] == '\t')) ++cursor;
        const size_t end = std::min(text.find_first_of(" \t", cursor), text.size());
        const std::string_view word = text.substr(cursor, end - cursor);
        cursor = end;
        return word;
    };
    std::string_view word = nextWord();
    if (word == "position") word = nextWord();
    std::optional<Board> board;
    if (word == "startpos") {
        board = Board::Start();
        word = nextWord();
    } else {
        if (word == "sfen") word = nextWord();
        std::vector<std::string_view> sfen;
        while (!word.empty() && word != "moves" && sfen.size() < 4) {
            sfen.push_back(word);
            word = nextWord();
        }
        // ParseSfen reads words parted by spaces: the words where they stand when only spaces
        // part them, joined otherwise (a word can be as long as the line; it is copied once at most).
        if (!sfen.empty()) {
            const std::string_view span(sfen.front().data(), static_cast<size_t>(sfen.back().data() + sfen.back().size() - sfen.front().data()));
            if (span.find('\t') == std::string_view::npos) {
                board = ParseSfen(span);
            } else {
                std::string joined;
                joined.reserve(span.size());
                for (const std::string_view w : sfen) {
                    if (!joined.empty()) joined += ' ';
                    joined += w;
                }
                board = ParseSfen(joined);
            }
        }
        if (!board) {
            return NoStart(path, SfenFault(sfen));
        }
        for (const Side side : {Side::Sente, Side::Gote})
            if (const std::optional<HandKind> h = OverfullHand(*board, side)) {
                return NoStart(path, HandCountFault("SFEN の" + std::string(SideName(side)) + "の持駒", *h, board->Hand(side, *h)));
            }
        if (!word.empty() && word != "moves") {
            return NoStart(path, "SFEN の後の「" + Excerpt(word, 20) + "」が読めません（指し手は moves の後に書きます）");
        }
    }
    Builder b;
    b.Start(board->ToPosition(BoardNumberFromPath(path)), board->toMove());
    b.board = *board;
    b.record.startBoard = *board;
    if (word == "moves") {
        // As many as there are words, and no more than the text could hold: a move takes at
        // least four characters and a blank (blanks, or one-letter words, reserve nothing more
        // than a record of that size would need). The list grows on past it if need be.
        const std::string_view rest = text.substr(cursor);
        size_t words = 0;
        for (size_t i = 0; i < rest.size(); ++i)
            if (rest[i] != ' ' && rest[i] != '\t' && (i == 0 || rest[i - 1] == ' ' || rest[i - 1] == '\t')) ++words;
        b.record.moves.reserve(std::min(words, rest.size() / 5 + 1));
        for (word = nextWord(); !word.empty(); word = nextWord()) {
            const std::optional<Move> move = ParseUsiMove(word, b.board);
            if (!move) {
                if (word == "resign" || word == "win" || word == "draw") {
                    b.record.end = Excerpt(word);
                    break;
                }
                b.Stop(lineNo, "読めない指し手です: " + Excerpt(word));
                break;
            }
            if (!b.Play(*move, lineNo, word)) break;
        }
    } else if (!word.empty()) {
        return NoStart(path, "「" + Excerpt(word, 20) + "」が読めません（position の後は startpos か sfen）");
    }
    SetEnding(b.record);
    return std::move(b.record);
}

}  // namespace vorn::record_reading
