// Game records: random legal games written in every format by small writers of the test's own
// and read back move by move; hand-made records for the words, statements and endings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "records/game_record.h"
#include "records/kif_reader.h"
#include "io/text_decode.h"

using namespace vorn;

namespace {

// CsaText and JkfText look these codes up by IndexOf(kind), so the order here must be the
// numbering that IndexOf gives. A code out of place would put the wrong piece into both formats,
// and the games would no longer read back.
constexpr std::array<const char*, kKindCount> kCsaNames = {"OU", "HI", "RY", "KA", "UM", "KI", "GI",
                                                           "NG", "KE", "NK", "KY", "NY", "FU", "TO"};

// Plays up to `plies` moves from `start`, picking one legal move at a time. The same seed gives
// the same game again, because mt19937's sequence is fixed by the C++ standard and the remainder
// is taken directly, without a library distribution whose results may differ between
// implementations. The result can be shorter than `plies`.
std::vector<Move> RandomGame(const Board& start, unsigned seed, int plies) {
    std::mt19937 random(seed);
    Board board = start;
    std::vector<Move> moves;
    for (int i = 0; i < plies; ++i) {
        const std::vector<Move> legal = board.LegalMoves();
        // A side without a legal move ends the game here. The check has to come before the
        // remainder below, which would otherwise divide by zero.
        if (legal.empty()) break;
        const Move m = legal[random() % legal.size()];
        board.Apply(m);
        moves.push_back(m);
    }
    return moves;
}

// Turns MoveText's KI2-style wording into KIF lines: the side mark and the relative words go, and
// the source square or 打 comes at the end. The header says 平手 and no diagram is written, so
// `start` has to be the standard starting position or the text would describe another game.
std::string KifText(const std::vector<Move>& moves, const Board& start) {
    std::string out = "手合割：平手\n手数----指手---------消費時間--\n";
    Board board = start;
    for (size_t i = 0; i < moves.size(); ++i) {
        const Move& m = moves[i];
        // The text is made from the board before the move is applied, since the choice of relative
        // words depends on where the other pieces stand. The first move has no predecessor, hence
        // the null pointer.
        std::string text = MoveText(board, m, i ? &moves[i - 1] : nullptr);
        // ▲ and △ each take three bytes in UTF-8, so cutting three bytes removes exactly the mark.
        text = text.substr(3);  // without ▲/△
        // KIF writes the source square instead of the relative words.
        for (const char* word : {"右", "左", "直", "上", "引", "寄", "不成", "打"}) {
            // The search starts at byte 3, behind the first character of the destination. ５八金右
            // becomes ５八金 here and gets its source square below, while 不成 stays in the text. A 打
            // that MoveText wrote is removed too, so that the drop branch can add it exactly once.
            const size_t at = text.find(word, 3);
            if (at != std::string::npos && std::string(word) != "不成") text.erase(at, std::string(word).size());
        }
        // MoveText writes 打 just where a board piece could also reach the square, but this KIF
        // text marks each drop with it. A board move gets its source as file and rank digits
        // instead, such as (77) for 7七.
        if (m.IsDrop())
            text += "打";
        else
            text += "(" + std::to_string(m.from.file()) + std::to_string(m.from.rank()) + ")";
        out += std::to_string(i + 1) + " " + text + "   ( 0:01/00:00:01)\n";
        board.Apply(m);
    }
    // The ending takes the number after the last move: a game of 150 moves ends with "151 投了", and
    // a game without moves with "1 投了".
    return out + std::to_string(moves.size() + 1) + " 投了\n";
}

// Writes the moves just as MoveText words them, with no source squares. The reader has to find the
// moving piece from the relative words alone, so a round trip through this text tests MoveText and
// the KI2 reader against each other.
std::string Ki2Text(const std::vector<Move>& moves, const Board& start) {
    std::string out = "手合割：平手\n";
    Board board = start;
    for (size_t i = 0; i < moves.size(); ++i) {
        // A line break follows each sixth move and four blanks follow the others, so the reader
        // meets several moves on one line as well as moves split over lines.
        out += MoveText(board, moves[i], i ? &moves[i - 1] : nullptr) + (i % 6 == 5 ? "\n" : "    ");
        board.Apply(moves[i]);
    }
    // The count must be the number of moves written. The reader compares it with what it read and
    // reports a difference in `stop`, which the round-trip test expects to be empty.
    return out + "\nまで" + std::to_string(moves.size()) + "手で中断\n";
}

// Writes the standard start as PI with the first player to move. The board is carried along
// because each line begins with the sign of the side to move, which is read before the move is
// applied.
std::string CsaText(const std::vector<Move>& moves, const Board& start) {
    std::string out = "V2.2\nN+a\nN-b\nPI\n+\n";
    Board board = start;
    for (const Move& m : moves) {
        out += board.toMove() == Side::Sente ? '+' : '-';
        // A drop has no source square and is written with 00 in its place, as in +0045KA for a
        // bishop dropped on 4五.
        out += m.IsDrop() ? "00" : std::to_string(m.from.file()) + std::to_string(m.from.rank());
        out += std::to_string(m.to.file()) + std::to_string(m.to.rank());
        // CSA names the piece as it stands after the move, so a promoting move takes the promoted
        // code: a bishop going from 8八 to 2二 with promotion is written 8822UM, without promotion
        // 8822KA.
        out += kCsaNames[static_cast<size_t>(IndexOf(m.promote ? Promoted(m.kind) : m.kind))];
        out += ",T1\n";
        board.Apply(m);
    }
    return out + "%TORYO\n";
}

// Unlike CsaText, this writes the piece as it was before the move and adds a separate promote
// flag. The empty object at the head of the array stands for the start position, so the first move
// is moves[1]. The board is not needed, but the parameter stays so that the function fits the
// Writer type.
std::string JkfText(const std::vector<Move>& moves, const Board&) {
    std::string out = R"({"header":{},"initial":{"preset":"HIRATE"},"moves":[{})";
    for (const Move& m : moves) {
        out += R"(,{"move":{)";
        // A move object without "from" is a drop, so the field is left out for those moves and not
        // filled with a placeholder.
        if (!m.IsDrop())
            out += R"("from":{"x":)" + std::to_string(m.from.file()) + R"(,"y":)" + std::to_string(m.from.rank()) + "},";
        out += R"("to":{"x":)" + std::to_string(m.to.file()) + R"(,"y":)" + std::to_string(m.to.rank()) + R"(},"piece":")" +
               kCsaNames[static_cast<size_t>(IndexOf(m.kind))] + "\"";
        if (m.promote) out += R"(,"promote":true)";
        out += "}}";
    }
    return out + R"(,{"special":"TORYO"}]})";
}

// ToUsiMove needs nothing but the move, so the board parameter stays unnamed and is there to match
// the Writer type. "startpos" again limits this writer to games from the standard start.
std::string UsiText(const std::vector<Move>& moves, const Board&) {
    std::string out = "position startpos moves";
    for (const Move& m : moves) out += " " + ToUsiMove(m);
    return out + "\n";
}

}  // namespace

// Writes twelve random games of at most 150 moves in five formats each and replays them beside the
// record read. Comparing the position after each move shows the first ply at which a reader goes
// astray, where comparing the final position would show just that something went wrong.
TEST(GameRecord, RandomGamesReadBackInEveryFormat) {
    using Writer = std::string (*)(const std::vector<Move>&, const Board&);
    const std::pair<RecordFormat, Writer> formats[] = {{RecordFormat::Kif, KifText},
                                                       {RecordFormat::Ki2, Ki2Text},
                                                       {RecordFormat::Csa, CsaText},
                                                       {RecordFormat::Jkf, JkfText},
                                                       {RecordFormat::Usi, UsiText}};
    const Board start = Board::Start();
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const std::vector<Move> game = RandomGame(start, seed, 150);
        for (const auto& [format, write] : formats) {
            const std::string text = write(game, start);
            // The number in the name becomes the number of the positions, which is why the
            // comparison below uses ToPosition(123). The extension names no record format; the
            // format is passed as an argument.
            const Result<GameRecord> record = ReadGameRecord(text, "game123.x", format);
            ASSERT_TRUE(record) << static_cast<int>(format);
            EXPECT_EQ(record->stop, "") << "format " << static_cast<int>(format) << " seed " << seed;
            // The sizes are asserted, not just expected, so that the loop below never asks for a
            // position beyond the moves that were read.
            ASSERT_EQ(record->moves.size(), game.size()) << "format " << static_cast<int>(format) << " seed " << seed;
            Board board = start;
            for (size_t i = 0; i < game.size(); ++i) {
                board.Apply(game[i]);
                // PositionAfter(0) is the start and PositionAfter(n) the position after n moves,
                // so the move at index i leads to PositionAfter(i + 1).
                EXPECT_EQ(record->PositionAfter(i + 1), board.ToPosition(123))
                    << "format " << static_cast<int>(format) << " move " << i + 1;
            }
            // Detection has the text alone to go by, without a file name. The KIF and KI2 texts
            // begin with the same 手合割 line, so that line cannot decide between them.
            EXPECT_EQ(DetectFormat(text), format) << text.substr(0, 40);
        }
    }
}

// Takes each position through both directions: MoveText must choose the expected words, and the
// KI2 reader must come back from those words to the same move. The position reaches the reader as
// a diagram built from the board, so diagram, hands and side to move are read on the way.
TEST(GameRecord, Ki2RelativeWords) {
    struct Case {
        const char* sfen;
        const char* written;
        const char* usi;  // the move the words name
    };
    // Ranks of an SFEN run from file 9 on the left to file 1 on the right. In 3GKG3 three empty
    // squares come first, so the golds stand on files 6 and 4 and the king on file 5; the first
    // player's 右 is therefore the gold on 4九, written 4i.
    const Case cases[] = {
        {"4k4/9/9/9/9/9/9/9/3GKG3 b - 1", "▲５八金右", "4i5h"},
        {"4k4/9/9/9/9/9/9/9/3GKG3 b - 1", "▲５八金左", "6i5h"},
        {"4k4/9/9/9/9/9/9/9/3GGG3 b - 1", "▲５八金直", "5i5h"},
        {"4k4/9/9/9/9/9/4G4/3G5/4K4 b - 1", "▲５八金引", "5g5h"},
        {"4k4/9/9/9/9/9/4G4/3G5/4K4 b - 1", "▲５八金寄", "6h5h"},
        {"4k4/9/9/9/9/9/9/3G5/5G3 b - 1", "▲５八金上", "4i5h"},
        {"4k4/9/9/9/9/9/9/3G5/5G3 b - 1", "▲５八金寄", "6h5h"},
        {"4k4/9/9/9/9/9/9/9/4K4 b G 1", "▲５五金", "G*5e"},
        {"4k4/9/9/9/9/9/5G3/9/4K4 b G 1", "▲５六金打", "G*5f"},
        {"4k4/9/9/9/9/9/5G3/9/4K4 b G 1", "▲５六金", "4g5f"},  // without 打 the board piece
        {"3gkg3/9/9/9/9/9/9/9/4K4 w - 1", "△５二金右", "6a5b"},  // the second player's right is file 9's side
    };
    for (const Case& c : cases) {
        const std::optional<Board> board = ParseSfen(c.sfen);
        ASSERT_TRUE(board) << c.sfen;
        // USI text such as 4i5h names two squares but no piece. The board supplies the kind, which
        // the comparison with the move read back depends on.
        const std::optional<Move> expected = ParseUsiMove(c.usi, *board);
        ASSERT_TRUE(expected) << c.usi;
        // The writer chooses these words, and the KI2 reader takes them back to the same move.
        EXPECT_EQ(MoveText(*board, *expected, nullptr), c.written) << c.sfen;
        const Position start = board->ToPosition(0);
        std::string ki2 = "後手の持駒：";
        for (const HandKind h : kHandKindsInOrder)
            for (int n = 0; n < start.gote[h]; ++n) ki2 += std::string(NameOf(h));
        ki2 += "\n+---------------------------+\n";
        for (int r = 0; r < 9; ++r) {
            ki2 += "|";
            // This `c` is the column and hides the Case of the same name until the loop ends; the
            // line that appends c.written has to stay outside it.
            for (int c = 0; c < 9; ++c) {
                // Ban is indexed by column and then row, both from 0, with file 9 as column 0.
                // File f and rank r are therefore Ban[9 - f][r - 1], which makes 5八 Ban[4][7].
                const Piece piece = start.Ban[c][r];
                // Each square is one marker and one kanji: a blank or v for the side, then the
                // piece, or a blank and ・ for an empty square. The marker is what gives a piece to
                // the second player.
                ki2 += piece.IsEmpty() ? " ・" : (piece.side() == Side::Gote ? "v" : " ") + std::string(NameOf(piece.kind()));
            }
            ki2 += "|\n";
        }
        ki2 += "+---------------------------+\n先手の持駒：";
        for (const HandKind h : kHandKindsInOrder)
            if (start.sente[h]) ki2 += std::string(NameOf(h));
        // Without the 後手番 line the first player would be to move, and the △ case could not be
        // played from the diagram.
        ki2 += board->toMove() == Side::Gote ? "\n後手番\n" : "\n";
        ki2 += std::string(c.written) + "\n";
        const Result<GameRecord> record = ReadGameRecord(ki2, "x.ki2", RecordFormat::Ki2);
        ASSERT_TRUE(record);
        ASSERT_EQ(record->moves.size(), 1u) << c.written << " " << record->stop;
        EXPECT_EQ(record->moves[0], *expected) << c.written;
    }
}

TEST(GameRecord, CsaStatements) {
    // Gives the start position as nine full rank lines instead of PI, and puts a comment, names
    // and an event line before it. The last line is a move after %TORYO, there to show that
    // reading ends at the special statement.
    const char* csa =
        "'comment\n"
        "V2.2\n"
        "N+sente,N-gote\n"
        "$EVENT:test\n"
        "P1-KY-KE-GI-KI-OU-KI-GI-KE-KY\n"
        "P2 * -HI *  *  *  *  * -KA * \n"
        "P3-FU-FU-FU-FU-FU-FU-FU-FU-FU\n"
        "P4 *  *  *  *  *  *  *  *  * \n"
        "P5 *  *  *  *  *  *  *  *  * \n"
        "P6 *  *  *  *  *  *  *  *  * \n"
        "P7+FU+FU+FU+FU+FU+FU+FU+FU+FU\n"
        "P8 * +KA *  *  *  *  * +HI * \n"
        "P9+KY+KE+GI+KI+OU+KI+GI+KE+KY\n"
        "+\n"
        "+7776FU,T3\n-3334FU\n+8822UM,T1\n-3122GI\n+0045KA\n%TORYO\n+2726FU\n";
    const Result<GameRecord> record = ReadGameRecord(csa, "x.csa", RecordFormat::Csa);
    ASSERT_TRUE(record);
    // The five moves are the ones before %TORYO; +2726FU behind it is not counted. `end` then
    // holds the word without its percent sign.
    EXPECT_EQ(record->moves.size(), 5u);
    EXPECT_EQ(record->end, "TORYO");
    // The third move is +8822UM. The piece on 8八 is still an unpromoted bishop, so the promoted
    // code UM can only mean that it promotes on this move.
    EXPECT_TRUE(record->moves[2].promote);
    EXPECT_TRUE(record->moves[4].IsDrop());
    // PI with pieces taken off, the second player to move.
    const Result<GameRecord> handicap = ReadGameRecord("PI82HI22KA\n-\n-5142OU\n", "x.csa", RecordFormat::Csa);
    ASSERT_TRUE(handicap);
    // PI82HI22KA names a square and the piece taken from it, twice. With columns counted from file
    // 9, 8二 is Ban[1][1] and 2二 is Ban[7][1].
    EXPECT_TRUE(handicap->start.Ban[1][1].IsEmpty());  // 8二 飛 taken off
    EXPECT_TRUE(handicap->start.Ban[7][1].IsEmpty());  // 2二 角 taken off
    EXPECT_EQ(handicap->moves.size(), 1u);
    // P lines of single pieces and hands, 00AL for all the rest.
    const Result<GameRecord> tsume = ReadGameRecord("P-51OU\nP+59OU\nP+00KI00FU\nP-00AL\n+\n", "x.csa", RecordFormat::Csa);
    ASSERT_TRUE(tsume);
    // Index 2 counts the golds and index 6 the pawns, so the first player holds one of each. 00AL
    // gives the second player what is left of the full set: 4 - 1 = 3 golds, 18 - 1 = 17 pawns and
    // the other kinds complete. The kings are on the board and have no place in a hand.
    EXPECT_EQ(tsume->start.sente.counts, (std::array<int, kHandKindCount>{0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(tsume->start.gote.counts, (std::array<int, kHandKindCount>{2, 2, 3, 4, 4, 4, 17}));
}

TEST(GameRecord, KifEndingsBranchesHandicapsAndStops) {
    struct Case {
        std::string text;
        size_t moves;
        std::string end;
        bool stopped;
    };
    const std::string header = "手合割：平手\n手数----指手---------消費時間--\n";
    std::vector<Case> cases;
    // Each ending word stands at move 2, followed by a third line with a playable move. One move
    // must be read and the word kept in `end`; a reader that went on past the ending would count
    // two.
    for (const char* special : {"投了", "中断", "詰み", "千日手", "持将棋", "切れ負け", "反則勝ち", "反則負け", "入玉勝ち"})
        cases.push_back({header + "1 ７六歩(77)\n2 " + special + "\n3 ３四歩(33)\n", 1, special, false});
    // The first variation ends the main line.
    cases.push_back({header + "1 ７六歩(77)\n2 ３四歩(33)\n\n変化：2手\n2 ８四歩(83)\n", 2, "", false});
    // A move that cannot be played stops the line there.
    cases.push_back({header + "1 ７六歩(77)\n2 ３四歩(33)\n3 ５五飛(28)\n4 ８四歩(83)\n", 2, "", true});
    // Move 1 has already taken the pawn away from 7七, so the third move names an empty source
    // square and cannot be played.
    cases.push_back({header + "1 ７六歩(77)\n2 ３四歩(33)\n3 ７六歩(77)\n", 2, "", true});
    // 上手 moves first in a handicap game.
    cases.push_back({"手合割：香落ち\n1 ３四歩(33)\n2 ７六歩(77)\n", 2, "", false});
    // `end` and `stop` are separate results. An ending word fills `end`, an unplayable move fills
    // `stop`, and a text that merely runs out or comes to a variation leaves both empty.
    for (const Case& c : cases) {
        const Result<GameRecord> record = ReadGameRecord(c.text, "x.kif", RecordFormat::Kif);
        ASSERT_TRUE(record) << c.text;
        EXPECT_EQ(record->moves.size(), c.moves) << c.text;
        EXPECT_EQ(record->end, c.end) << c.text;
        EXPECT_EQ(!record->stop.empty(), c.stopped) << c.text << record->stop;
    }
    // A diagram with 後手番: the second player moves first.
    const std::string diagram =
        "後手の持駒：なし\n  ９ ８ ７ ６ ５ ４ ３ ２ １\n+---------------------------+\n"
        "| ・ ・ ・ ・v玉 ・ ・ ・ ・|一\n| ・ ・ ・ ・ ・ ・ ・ ・ ・|二\n| ・ ・ ・ ・ ・ ・ ・ ・ ・|三\n"
        "| ・ ・ ・ ・ ・ ・ ・ ・ ・|四\n| ・ ・ ・ ・ ・ ・ ・ ・ ・|五\n| ・ ・ ・ ・ ・ ・ ・ ・ ・|六\n"
        "| ・ ・ ・ ・ ・ ・ ・ ・ ・|七\n| ・ ・ ・ ・ ・ ・ ・ ・ ・|八\n| ・ ・ ・ ・ 玉 ・ ・ ・ ・|九\n"
        "+---------------------------+\n先手の持駒：金\n後手番\n1 ５二玉(51)\n2 ５八金打\n";
    // With 後手番 the first move belongs to the second player's king on 5一, and the gold drop that
    // follows to the first player. If the line were ignored, 5二玉(51) would be a move by the wrong
    // side and nothing would be read.
    const Result<GameRecord> record = ReadGameRecord(diagram, "q007.kif", RecordFormat::Kif);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->moves.size(), 2u) << record->stop;
    // The record reader and the diagram reader are run on the same text and must give the same
    // start, including the number 7 taken from the name q007.kif.
    EXPECT_EQ(record->PositionAfter(0), ReadKifBoard(diagram, "q007.kif"));
    EXPECT_EQ(record->PositionAfter(2).number, 7);
    EXPECT_EQ(record->PositionAfter(2).Ban[4][7], Piece::From(Side::Sente, Kind::KI));
}

TEST(GameRecord, TheSummaryLineEndsTheMovesAndItsCountIsChecked) {
    // KI2 and KIF: nothing after まで… belongs to the game; a count that is not the number of
    // moves read is said in the stop, and the summary's ending is then not taken.
    struct Case {
        const char* summary;
        std::string stop;  // empty: none
        GameEnd ending;
    };
    const Case cases[] = {
        {"まで999手で先手の勝ち", "まで999手とありますが、読めた指し手は 2 手です", GameEnd::None},
        {"まで1手で中断", "まで1手とありますが、読めた指し手は 2 手です", GameEnd::None},
        {"まで2手で後手の勝ち", "", GameEnd::Resign},
        {"まで２手で中断", "", GameEnd::Interrupted},  // full-width digits
        {"まで先手の勝ち", "", GameEnd::Resign},  // no count, nothing to check
    };
    for (const Case& c : cases) {
        // Both records put a playable third move behind the summary line. A reader that did not
        // stop at the summary would return three moves, and a count of two would then no longer
        // match.
        const std::pair<std::string, RecordFormat> records[] = {
            {"手合割：平手\n▲７六歩 △３四歩\n" + std::string(c.summary) + "\n▲２六歩\n", RecordFormat::Ki2},
            {"手合割：平手\n1 ７六歩(77)\n2 ３四歩(33)\n" + std::string(c.summary) + "\n3 ２六歩(27)\n", RecordFormat::Kif},
        };
        for (const auto& [text, format] : records) {
            const Result<GameRecord> record = ReadGameRecord(text, "x.kif", format);
            ASSERT_TRUE(record) << text;
            EXPECT_EQ(record->moves.size(), 2u) << text;
            EXPECT_EQ(record->ending, c.ending) << text;
            const int line = format == RecordFormat::Ki2 ? 3 : 4;  // the summary's
            EXPECT_EQ(record->stop,
                      c.stop.empty() ? "" : "3手目（" + std::to_string(line) + "行目）で読み取りを終えました: " + c.stop)
                << text;
        }
    }
}

TEST(GameRecord, EverySampleReadsItsWholeMainLine) {
    for (const char* folder : {VORN_SAMPLES_DIR, VORN_RECORDS_DIR}) {
        // A folder that does not exist is skipped, so the test still runs, and can pass, on a
        // machine without the records.
        if (!std::filesystem::exists(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string path = entry.path().string();
            const auto format = FormatOfPath(path);
            // Files whose path gives no record format are passed over, so other files may lie in
            // the same folders.
            if (!format) continue;
            // Opened in binary mode so that the reader gets the bytes as stored. A text stream may
            // change line ends on some platforms, and the encoding has to be worked out from the
            // untouched bytes.
            std::ifstream in(path, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            const Result<GameRecord> record = ReadGameRecord(bytes, path, *format);
            ASSERT_TRUE(record) << path;
            EXPECT_EQ(record->stop, "") << path;
        }
    }
}

// Checks that the code in a CSA move agrees with the piece on the source square, either as it
// stands or promoted by this move. A code that names another piece ends the reading before that
// move, so the number of moves read shows where it was refused.
TEST(GameRecord, CsaPieceCodeNamesTheMovingPiece) {
    struct Case {
        const char* moves;
        size_t read;
    };
    const Case cases[] = {
        {"+7776FU\n-3334FU\n+8822UM\n", 3},  // 角 promoting: its promoted code
        {"+7776FU\n-3334FU\n+8822KA\n", 3},  // 角 not promoting
        {"+7776FU\n-3334FU\n+8822OU\n", 2},  // 玉 is not the piece on 8八
        {"+7776FU\n-3334FU\n+8822RY\n", 2},  // nor 龍
        {"+7776FU\n-3334FU\n+8822HI\n", 2}, {"+7776KI\n", 0}, {"+7776TO\n", 0},  // promoting outside the zone
    };
    for (const Case& c : cases) {
        const Result<GameRecord> record = ReadGameRecord(std::string("PI\n+\n") + c.moves, "x.csa", RecordFormat::Csa);
        ASSERT_TRUE(record) << c.moves;
        EXPECT_EQ(record->moves.size(), c.read) << c.moves;
        // The records that read whole all have three moves, so `read == 3` doubles as the sign
        // that no stop is expected. A new case that reads whole with another length would need
        // this condition changed.
        EXPECT_EQ(record->stop.empty(), c.read == 3) << c.moves << record->stop;
    }
}

TEST(GameRecord, HandicapOtherWithoutDiagramHasNoStart) {
    // 手合割：その他 names no start: the board stays empty (as the diagram reader always drew it),
    // and the moves say that their start position is missing.
    for (const auto& [text, format] :
         {std::pair<std::string, RecordFormat>{"手合割：その他\n手数----指手--\n1 ７六歩(77)\n2 ３四歩(33)\n", RecordFormat::Kif},
          {"手合割：その他\n▲７六歩    △３四歩\n", RecordFormat::Ki2}}) {
        const Result<GameRecord> record = ReadGameRecord(text, "x012.kif", format);
        ASSERT_TRUE(record) << text;
        EXPECT_TRUE(record->moves.empty());
        EXPECT_EQ(record->PositionAfter(0).number, 12);
        Position empty;
        empty.number = 12;
        EXPECT_EQ(record->PositionAfter(0), empty);
        EXPECT_NE(record->stop.find("開始局面がありません（手合割が「その他」で、局面図がありません）"), std::string::npos)
            << record->stop;
        EXPECT_EQ(record->stopLine, format == RecordFormat::Kif ? 3 : 2);
    }
    // A standard handicap still gives its start.
    const Result<GameRecord> kyo = ReadGameRecord("手合割：香落ち\n1 ３四歩(33)\n", "x.kif", RecordFormat::Kif);
    ASSERT_TRUE(kyo);
    EXPECT_EQ(kyo->moves.size(), 1u);
}

TEST(GameRecord, JkfFieldsOfTheWrongTypeOrRangeAreNamed) {
    // A legal first move that the cases below share. Its being kept shows that a fault in a later
    // move does not cost the moves before it.
    const std::string m76 = R"({"move":{"from":{"x":7,"y":7},"to":{"x":7,"y":6},"piece":"FU"}})";
    // Index 0 of the array is the start, index 1 the good move, so the entry under test is
    // moves[2] in the messages although it is the second move of the game (2手目).
    auto withMove = [&](const std::string& second) { return R"({"moves":[{},)" + m76 + "," + second + "]}"; };
    // The x value goes in as raw JSON text, so a case can pass a quoted string, a fraction or an
    // exponent. With a plain 3 the move would be playable, which leaves this field as the sole
    // reason for a stop.
    auto to = [](const std::string& x) {
        return R"({"move":{"from":{"x":3,"y":3},"to":{"x":)" + x + R"(,"y":4},"piece":"FU"}})";
    };
    // Start fields: nothing read, and `why` names the field.
    const std::pair<std::string, std::string> refused[] = {
        {R"({"initial":{"preset":5}})", "JKF の initial.preset が 文字列ではありません（5）"},
        {R"({"initial":{"preset":"OTHER","data":{"color":2}}})", "JKF の initial.data.color が 0 か 1 の整数ではありません（2）"},
        {R"({"initial":{"preset":"OTHER","data":{"board":[[{"color":0,"kind":"XX"}]]}}})",
         "JKF の initial.data.board[0][0].kind が 駒の名前ではありません"},
        {R"({"initial":{"preset":"OTHER","data":{"board":[[7]]}}})",
         "JKF の initial.data.board[0][0] が オブジェクトではありません（7）"},
        {R"({"initial":{"preset":"OTHER","data":{"hands":[{"FU":-1},{}]}}})",
         "JKF の initial.data.hands[0].FU が 0 から 18 の整数ではありません（-1）"},
        {R"({"initial":{"preset":"OTHER","data":{"hands":[{"FU":1.5},{}]}}})", "（1.5）"},
        {R"({"initial":{"preset":"OTHER"}})", "JKF の initial.data がありません"},
        {R"([1,2])", "JKF の最上位がオブジェクトではありません"},
        {"{\"moves\":\n[\n{}", "JKF の 3行目で JSON の書き方が誤っています"},
    };
    // Faults in the start position or in the JSON itself refuse the record as a whole, since no
    // move could be played without a start. The error detail must name the path of the field and,
    // in several cases, the value found there.
    for (const auto& [text, why] : refused) {
        const Result<GameRecord> record = ReadGameRecord(text, "x.jkf", RecordFormat::Jkf);
        ASSERT_FALSE(record) << text;
        EXPECT_EQ(record.error().kind, ErrorKind::NoPosition);
        const std::string said = record.error().detail;
        EXPECT_NE(said.find(why), std::string::npos) << text << " → " << said;
        EXPECT_EQ(said.find("json."), std::string::npos) << said;
    }
    // Move fields: the main line ends before that move, and the stop names the field.
    const std::pair<std::string, std::string> stopped[] = {
        {withMove(to(R"("3")")), "moves[2].move.to.x が 1 から 9 の整数ではありません（\"3\"）"},
        {withMove(to("4294967299")), "moves[2].move.to.x が 1 から 9 の整数ではありません（4294967299）"},
        {withMove(to("3.0")), "（3.0）"},
        {withMove(to("1e300")), "（1e300）"},
        {withMove(to("-3")), "（-3）"},
        {withMove(to("0")), "（0）"},
        {withMove(R"({"move":{"to":{"x":3,"y":4},"piece":"FU","from":{"x":3,"y":3},"promote":"yes"}})"),
         "moves[2].move.promote が true か false の値ではありません（\"yes\"）"},
        {withMove(R"({"move":{"to":{"x":3,"y":4},"piece":7,"from":{"x":3,"y":3}}})"),
         "moves[2].move.piece が 文字列ではありません（7）"},
        {withMove(R"({"move":{"to":{"x":3,"y":4},"piece":"XX","from":{"x":3,"y":3}}})"),
         "moves[2].move.piece が 駒の名前ではありません"},
        {withMove(R"({"move":{"to":{"x":3},"piece":"FU","from":{"x":3,"y":3}}})"), "moves[2].move.to の y がありません"},
        {withMove(R"({"move":{"piece":"FU","from":{"x":3,"y":3}}})"), "moves[2].move.to がありません"},
        {withMove(R"({"move":[]})"), "moves[2].move が オブジェクトではありません"},
        {withMove("5"), "moves[2] が オブジェクトではありません（5）"},
    };
    // In contrast to the start fields, a bad move field still gives a record: it holds the one
    // good move, and `stop` carries both the move number and the path of the field.
    for (const auto& [text, why] : stopped) {
        const Result<GameRecord> record = ReadGameRecord(text, "x.jkf", RecordFormat::Jkf);
        ASSERT_TRUE(record) << text << " → " << ErrorText(record.error());
        EXPECT_EQ(record->moves.size(), 1u) << text;
        EXPECT_NE(record->stop.find("2手目"), std::string::npos) << record->stop;
        EXPECT_NE(record->stop.find(why), std::string::npos) << text << " → " << record->stop;
    }
    // Fields the reader does not use, variations and entries after the end are not looked at.
    const std::string fine = R"({"header":{"先手":5},"moves":[{"comments":[1]},)" + m76 +
                             R"(,{"move":{"to":{"x":3,"y":4},"piece":"FU","from":{"x":3,"y":3},"capture":null},"time":7,
                                 "forks":[[{"move":{"to":{"x":"bad"}}}]]},{"special":"TORYO"},{"move":5}]})";
    const Result<GameRecord> record = ReadGameRecord(fine, "x.jkf", RecordFormat::Jkf);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->moves.size(), 2u);
    EXPECT_EQ(record->end, "TORYO");
    EXPECT_EQ(record->stop, "");
    // A start position given cell by cell, with hands and the side to move.
    const Result<GameRecord> data = ReadGameRecord(
        R"({"initial":{"preset":"OTHER","data":{"color":1,"board":[[{"color":1,"kind":"OU"},{},{}],[],[],[],[],[],[],[],[{},{},{},{},{},{},{},{},{"color":0,"kind":"OU"}]],"hands":[{"FU":2},{"KI":1}]}},"moves":[{"move":{"from":{"x":1,"y":1},"to":{"x":2,"y":2},"piece":"OU"}}]})",
        "q003.jkf", RecordFormat::Jkf);
    ASSERT_TRUE(data);
    // JKF's board array is ordered by file from 1 and then by rank from 1, while Ban starts at
    // file 9. board[0][0] is 1一 and lands in Ban[8][0], and board[8][8] is 9九 and lands in
    // Ban[0][8]. The empty arrays between them read as files without pieces.
    EXPECT_EQ(data->start.Ban[8][0], Piece::From(Side::Gote, Kind::OU));
    EXPECT_EQ(data->start.Ban[0][8], Piece::From(Side::Sente, Kind::OU));
    EXPECT_EQ(data->start.sente[HandFU], 2);
    EXPECT_EQ(data->start.gote[HandKI], 1);
    // color 1 makes the second player move first, so the king on 1一 may go to 2二. With the other
    // side to move this would have been a stop.
    EXPECT_EQ(data->moves.size(), 1u) << data->stop;
}

TEST(GameRecord, JkfNestingDeeperThanARecordNeedsIsRefused) {
    // Brackets opened without end, or opened and closed again: refused at the level where the
    // nesting goes too deep, on the line where it does.
    const std::string open = "{\"header\":{},\n\"moves\":" + std::string(100000, '[');
    const std::string closed = open + std::string(100000, ']') + "}";
    std::string objects = "{\"header\":";
    // Nests 300 objects inside the outer one, past the limit of 256, so the limit has to count
    // objects as well as arrays. They are never closed, but the depth has to be reported before
    // the missing brackets are noticed.
    for (int i = 0; i < 300; ++i) objects += "{\"a\":";
    for (const std::string& text : {open, closed, objects}) {
        const Result<GameRecord> record = ReadGameRecord(text, "x.jkf", RecordFormat::Jkf);
        // Prints the size instead of the text, which can be 200,000 brackets long.
        ASSERT_FALSE(record) << text.size();
        EXPECT_NE(record.error().detail.find("入れ子が深すぎます（256 段まで）"), std::string::npos) << record.error().detail;
    }
    EXPECT_NE(ReadGameRecord(open, "x.jkf", RecordFormat::Jkf).error().detail.find("JKF の 2行目で"), std::string::npos);
    // Variations within variations, forty deep, are not near the bound.
    const std::string m76 = R"({"move":{"from":{"x":7,"y":7},"to":{"x":7,"y":6},"piece":"FU"}})";
    // Wraps the move forty times, and each turn adds three levels: an object, its forks array and
    // the array of one variation. With two levels outside and three for the innermost move, this
    // comes to 2 + 120 + 3 = 125, about half of the 256 allowed.
    std::string fork = m76;
    for (int i = 0; i < 40; ++i)
        fork = R"({"move":{"from":{"x":3,"y":3},"to":{"x":3,"y":4},"piece":"FU"},"forks":[[)" + fork + "]]}";
    const Result<GameRecord> deep = ReadGameRecord(R"({"moves":[{},)" + m76 + "," + fork + "]}", "x.jkf", RecordFormat::Jkf);
    ASSERT_TRUE(deep) << deep.error().detail;
    // The two moves are the shared first one and the outermost wrapper's own move. The forks
    // inside it add nothing to the main line.
    EXPECT_EQ(deep->moves.size(), 2u);
    EXPECT_EQ(deep->stop, "");
}

TEST(GameRecord, MoveTextFollowsTheJsaRules) {
    struct Case {
        const char* sfen;
        const char* usi;
        const char* written;
    };
    const Case cases[] = {
        // Two golds going up: their place.
        {"4k4/9/9/9/9/9/9/9/2G1G4 b - 1", "5i6h", "▲６八金右"},
        {"4k4/9/9/9/9/9/9/9/2G1G4 b - 1", "7i6h", "▲６八金左"},
        // The motion first: one goes up, one sideways (never 直 here).
        {"4k4/9/9/9/9/9/9/2G6/3G5 b - 1", "6i6h", "▲６八金上"},
        {"4k4/9/9/9/9/9/9/2G6/3G5 b - 1", "7h6h", "▲６八金寄"},
        // Three going up: 左, 直, 右.
        {"4k4/9/9/9/9/9/9/9/3GGG3 b - 1", "6i5h", "▲５八金左"},
        {"4k4/9/9/9/9/9/9/9/3GGG3 b - 1", "5i5h", "▲５八金直"},
        {"4k4/9/9/9/9/9/9/9/3GGG3 b - 1", "4i5h", "▲５八金右"},
        // The place and the motion: 右 alone would not tell 4八 from 4九.
        {"4k4/9/9/9/9/9/9/5G3/3G1G3 b - 1", "4i5h", "▲５八金右上"},
        {"4k4/9/9/9/9/9/9/5G3/3G1G3 b - 1", "6i5h", "▲５八金左"},
        {"4k4/9/9/9/9/9/9/5G3/3G1G3 b - 1", "4h5h", "▲５八金寄"},
        // Silvers stepping back.
        {"4k4/9/9/9/9/9/3S1S3/9/8K b - 1", "4g5h", "▲５八銀右"},
        {"4k4/9/9/9/9/9/3S1S3/9/8K b - 1", "6g5h", "▲５八銀左"},
        {"4k4/9/9/9/9/9/9/9/3SS4 b - 1", "5i5h", "▲５八銀直"},
        {"4k4/9/9/9/9/9/9/9/3SS4 b - 1", "6i5h", "▲５八銀左"},
        // Knights.
        {"4k4/9/9/9/9/9/9/9/N1N1K4 b - 1", "7i8g", "▲８七桂右"},
        {"4k4/9/9/9/9/9/9/9/N1N1K4 b - 1", "9i8g", "▲８七桂左"},
        // 龍 and 馬: 右 and 左, never 直; the motion when it tells them apart.
        {"5+R2+R/9/9/9/9/9/9/9/K3k4 b - 1", "1a2a", "▲２一龍右"},
        {"5+R2+R/9/9/9/9/9/9/9/K3k4 b - 1", "4a2a", "▲２一龍左"},
        {"9/8+R/7+R1/9/9/9/9/9/K3k4 b - 1", "2c2b", "▲２二龍上"},
        {"9/8+R/7+R1/9/9/9/9/9/K3k4 b - 1", "1b2b", "▲２二龍寄"},
        {"7+R1/9/8+R/9/9/9/9/9/K3k4 b - 1", "2a2b", "▲２二龍引"},
        {"7+R1/9/8+R/9/9/9/9/9/K3k4 b - 1", "1c2b", "▲２二龍上"},
        {"9/9/7+R+R/9/9/9/9/9/K3k4 b - 1", "1c2b", "▲２二龍右"},
        {"9/9/7+R+R/9/9/9/9/9/K3k4 b - 1", "2c2b", "▲２二龍左"},
        {"9/7+R1/8+R/9/9/9/9/9/K3k4 b - 1", "1c2d", "▲２四龍右"},  // both step back
        {"9/7+R1/8+R/9/9/9/9/9/K3k4 b - 1", "2b2d", "▲２四龍左"},
        {"+B+B7/9/9/9/9/9/9/9/K3k4 b - 1", "9a8b", "▲８二馬左"},
        {"+B+B7/9/9/9/9/9/9/9/K3k4 b - 1", "8a8b", "▲８二馬右"},
        {"4k4/9/9/9/4+B4/9/9/9/+B3K4 b - 1", "9i7g", "▲７七馬上"},
        {"4k4/9/9/9/4+B4/9/9/9/+B3K4 b - 1", "5e7g", "▲７七馬引"},
        // A pinned gold is still a candidate: 右 is written (a reader counting it finds the
        // move, one that does not finds it too).
        {"4r3k/9/9/9/4G1G2/9/4K4/9/9 b - 1", "3e4d", "▲４四金右"},
        // A drop where a board piece could go: 打, a pinned one included.
        {"4k4/9/9/9/9/9/5G3/9/4K4 b G 1", "G*5f", "▲５六金打"},
        {"4r3k/9/9/9/9/9/9/4G4/4K4 b G 1", "G*4g", "▲４七金打"},
        {"4k4/9/9/9/9/9/9/9/4K4 b G 1", "G*5e", "▲５五金"},
        // The second player: right and left as that player sees the board.
        {"4k4/9/9/9/9/9/9/9/4K4 w 2g 1", "G*5e", "△５五金"},
        {"3g1g3/9/9/9/9/9/9/9/4K3k w - 1", "4a5b", "△５二金左"},
        {"3g1g3/9/9/9/9/9/9/9/4K3k w - 1", "6a5b", "△５二金右"},
        {"9/3sss3/9/9/9/9/9/9/4K3k w - 1", "5b5c", "△５三銀直"},
        {"9/3sss3/9/9/9/9/9/9/4K3k w - 1", "6b5c", "△５三銀右"},
        // Promotion tells nothing apart.
        {"4k4/9/9/3S1S3/9/9/9/9/4K4 b - 1", "4d5c+", "▲５三銀右成"},
        {"4k4/9/9/3S1S3/9/9/9/9/4K4 b - 1", "6d5c", "▲５三銀左不成"},
    };
    for (const Case& c : cases) {
        const std::optional<Board> board = ParseSfen(c.sfen);
        ASSERT_TRUE(board) << c.sfen;
        const std::optional<Move> move = ParseUsiMove(c.usi, *board);
        // Checks the table itself before the wording: a mistyped SFEN or a move the side to play
        // cannot make fails here, and not as a puzzling difference between words.
        ASSERT_TRUE(move && board->IsLegal(*move)) << c.sfen << " " << c.usi << " " << c.written;
        EXPECT_EQ(MoveText(*board, *move, nullptr), c.written) << c.sfen << " " << c.usi;
        // Our KI2 reader takes the words back to the same move.
        RelativeWords words;
        // Decoded to UTF-32, each kanji is one element and can be compared directly. The whole
        // text may be scanned, since the kanji for ranks and pieces are different from the seven
        // words looked for. Promotion is not collected here and goes in from the move.
        const std::u32string text = U32(c.written);
        for (const char32_t ch : text) {
            words.right |= ch == U'右';
            words.left |= ch == U'左';
            words.straight |= ch == U'直';
            words.up |= ch == U'上';
            words.back |= ch == U'引';
            words.sideways |= ch == U'寄';
            words.drop |= ch == U'打';
        }
        // The size must be exactly one. Two moves would mean that the written words leave the
        // choice open, none that they exclude the very move they were written for.
        const std::vector<Move> fit = MovesMatching(*board, move->to, move->kind, move->promote, words);
        ASSERT_EQ(fit.size(), 1u) << c.written;
        EXPECT_EQ(fit.front(), *move) << c.written;
    }
}

TEST(GameRecord, Ki2OfRandomGamesWithManyLikePiecesReadsBack) {
    // Writes a count as the hand lines do: 2 is 二, 10 is 十 with nothing after it, 18 is 十八. It
    // holds up to 19, enough for the 18 pawns of a set.
    auto KanjiCount = [](int n) {
        static const char* digits[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
        return (n >= 10 ? std::string("十") : std::string()) + digits[n % 10];
    };
    // Starts with pieces in hand, so that games fill the board with golds, silvers, tokins,
    // dragons and horses of one side that reach the same squares.
    const char* starts[] = {
        "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1",
        "4k4/9/9/9/9/9/9/9/4K4 b RB2G2S2N2L9Prb2g2s2n2l9p 1",
        "4k4/9/1+P+P+P+P+P3/9/9/9/3+p+p+p+p+p1/9/4K4 b 2G2S2g2s 1",
        "k8/9/2+R3+B2/9/9/9/2+b3+r2/9/8K b 4G4S 1",
    };
    int games = 0, moves = 0;
    for (const char* sfen : starts) {
        const std::optional<Board> start = ParseSfen(sfen);
        ASSERT_TRUE(start) << sfen;
        for (unsigned seed = 1; seed <= 40; ++seed) {
            // The seeds become 7919, 15838 and so on. The standard start is among the positions
            // here, and plain seeds from 1 would begin with the same games that the test of the
            // five formats plays.
            const std::vector<Move> game = RandomGame(*start, seed * 7919u, 200);
            const Position pos = start->ToPosition(0);
            std::string text = "後手の持駒：";
            for (const HandKind h : kHandKindsInOrder)
                if (pos.gote[h])
                    text += std::string(NameOf(h)) + (pos.gote[h] > 1 ? std::string(KanjiCount(pos.gote[h])) : "") + "　";
            text += "\n+---------------------------+\n";
            for (int r = 0; r < 9; ++r) {
                text += "|";
                for (int c = 0; c < 9; ++c) {
                    const Piece piece = pos.Ban[c][r];
                    text +=
                        piece.IsEmpty() ? " ・" : (piece.side() == Side::Gote ? "v" : " ") + std::string(NameOf(piece.kind()));
                }
                text += "|\n";
            }
            text += "+---------------------------+\n先手の持駒：";
            for (const HandKind h : kHandKindsInOrder)
                if (pos.sente[h])
                    text += std::string(NameOf(h)) + (pos.sente[h] > 1 ? std::string(KanjiCount(pos.sente[h])) : "") + "　";
            text += "\n";
            // No side to move is written into the diagram. This works because all four starts have
            // the first player to move, the reader's assumption when there is no 後手番 line; a start
            // with w would need that line.
            Board board = *start;
            for (size_t i = 0; i < game.size(); ++i) {
                text += MoveText(board, game[i], i ? &game[i - 1] : nullptr) + (i % 8 == 7 ? "\n" : " ");
                board.Apply(game[i]);
            }
            const Result<GameRecord> record = ReadGameRecord(text, "x.ki2", RecordFormat::Ki2);
            ASSERT_TRUE(record) << sfen;
            // The start is compared before the moves, so that a diagram or hand read wrongly is
            // reported as such and not as a move that cannot be played.
            ASSERT_EQ(record->startBoard, *start) << sfen;
            EXPECT_EQ(record->stop, "") << sfen << " seed " << seed;
            ASSERT_EQ(record->moves.size(), game.size()) << sfen << " seed " << seed;
            // Compares the moves themselves. If the reader took the wrong one of two like pieces,
            // the source squares would differ even where the words fit both.
            EXPECT_EQ(record->moves, game) << sfen << " seed " << seed;
            ++games;
            moves += static_cast<int>(game.size());
        }
    }
    // Four starts with forty seeds each make 160 games. At 200 moves at most that is 32,000, so
    // the lower bound of 20,000 fails when many games end early and the test would no longer reach
    // crowded boards.
    EXPECT_EQ(games, 160);
    EXPECT_GT(moves, 20000);
}

TEST(GameRecord, Utf16WithItsMarkIsReadAndWithoutItNamed) {
    const std::string utf8 = "手合割：平手\n手数----指手---------消費時間--\n1 ７六歩(77)\n2 ３四歩(33)\n3 ２二角成(88)\n";
    // Re-encodes the UTF-8 text as UTF-16 in either byte order, with or without the byte order
    // mark. `mark` decides between the two outcomes tested: with it the record reads like the
    // UTF-8 one, without it nothing is read.
    auto utf16 = [&](bool little, bool mark) {
        std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
        for (const char32_t c : U32(utf8)) {
            // Writes one 16-bit unit for a character, which is right for characters below U+10000
            // such as those in this record. A character above that would lose its upper bits here
            // and would need a surrogate pair.
            const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            out += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        return out;
    };
    const Result<GameRecord> expected = ReadGameRecord(utf8, "u016.kif", RecordFormat::Kif);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->moves.size(), 3u);
    for (const bool little : {true, false}) {
        const std::string bytes = utf16(little, true);
        const Result<GameRecord> record = ReadGameRecord(bytes, "u016.kif", RecordFormat::Kif);
        ASSERT_TRUE(record) << little;
        EXPECT_EQ(record->moves, expected->moves);
        EXPECT_EQ(record->start, expected->start);
        EXPECT_EQ(ReadKifBoard(bytes, "u016.kif"), ReadKifBoard(utf8, "u016.kif"));
        EXPECT_EQ(DetectFormat(bytes), RecordFormat::Kif);
        // Without its mark: nothing read, and the reason says UTF-16.
        const Result<GameRecord> unmarked = ReadGameRecord(utf16(little, false), "u016.kif", RecordFormat::Kif);
        ASSERT_FALSE(unmarked);
        EXPECT_NE(unmarked.error().detail.find("UTF-16"), std::string::npos) << unmarked.error().detail;
    }
    // A surrogate pair and a lone surrogate.
    EXPECT_EQ(Utf16ToUtf8(std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8\x41\x00", 10)),
              "\xF0\x9F\x98\x80\xEF\xBF\xBD"
              "A");
}

TEST(GameRecord, ARecordCutInsideACharacterIsReadToTheCutInEitherEncoding) {
    // The same KI2 and KIF records in UTF-8 and in Shift_JIS, cut inside the 成 of their third
    // move: the first two moves, and a stop on the line of the cut.
    struct Case {
        std::string utf8, sjis;
        RecordFormat format;
    };
    const std::string ki2Utf8 = "▲７六歩\n△３四歩\n▲２二角成\n";
    const std::string ki2Sjis =
        "\x81\xa3\x82\x56\x98\x5a\x95\xe0\n\x81\xa2\x82\x52\x8e\x6c\x95\xe0\n\x81\xa3\x82\x51\x93\xf1\x8a\x70\x90\xac\n";
    const std::string kifUtf8 = "1 ７六歩(77)\n2 ３四歩(33)\n3 ２二角成(88)\n";
    const std::string kifSjis =
        "1 \x82\x56\x98\x5a\x95\xe0(77)\n2 \x82\x52\x8e\x6c\x95\xe0(33)\n3 \x82\x51\x93\xf1\x8a\x70\x90\xac(88)\n";
    const Case cases[] = {{ki2Utf8, ki2Sjis, RecordFormat::Ki2}, {kifUtf8, kifSjis, RecordFormat::Kif}};
    for (const Case& c : cases) {
        // Whole, both read three moves.
        for (const std::string& whole : {c.utf8, c.sjis}) {
            const Result<GameRecord> record = ReadGameRecord(whole, "x.kif", c.format);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->moves.size(), 3u) << record->stop;
        }
        // The + 1 keeps the first of the two bytes of 成 in Shift_JIS, so the text ends in half a
        // character.
        const size_t sjisCut = c.sjis.find("\x90\xac") + 1;
        const size_t utf8At = c.utf8.find("成");
        // 成 takes three bytes in UTF-8, so cuts after its first and after its second byte are both
        // tried. All three texts end inside the same character and must give the same two moves
        // and the same stop.
        for (const std::string& cut : {c.sjis.substr(0, sjisCut), c.utf8.substr(0, utf8At + 1), c.utf8.substr(0, utf8At + 2)}) {
            const Result<GameRecord> record = ReadGameRecord(cut, "x.kif", c.format);
            ASSERT_TRUE(record) << cut << " → " << record.error().detail;
            EXPECT_EQ(record->moves.size(), 2u) << cut;
            EXPECT_EQ(record->stopLine, 3) << cut;
            EXPECT_NE(record->stop.find("3手目（3行目）で読み取りを終えました: 読めない指し手です"), std::string::npos)
                << record->stop;
        }
    }
    // Only a cut at the very end: UTF-8 damaged before it is not UTF-8.
    EXPECT_EQ(DetectEncoding("▲７六歩\xE6\xAD"), TextEncoding::Utf8);
    // The same two bytes are followed by a line break here, so the character is broken off inside
    // the text and not by its end. That rules out UTF-8.
    EXPECT_EQ(DetectEncoding("▲７六歩\xE6\xAD\n"), TextEncoding::Cp932);
    EXPECT_EQ(DetectEncoding("▲７六歩\xE6"), TextEncoding::Utf8);
    // The first three bytes after the ASCII-free text make a complete character, and the fourth is
    // a continuation byte with nothing to continue. It stands at the very end, but it is no cut
    // character, so it does not count as UTF-8.
    EXPECT_EQ(DetectEncoding("▲７六歩\xE6\xAD\xAD\xAD"), TextEncoding::Cp932);
    EXPECT_EQ(DetectEncoding("P1\xE6"), TextEncoding::Cp932);  // nothing else that UTF-8 would need
}

TEST(GameRecord, SfenFaultsAreNamed) {
    const std::string board = "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL";
    // The texts fail one field after the other, in the order in which SFEN writes them: side to
    // move, hands, move number, then what follows. In the last case the ranks are the right
    // number, but the final one, 8, covers just eight of the nine squares.
    const std::pair<std::string, std::string> cases[] = {
        {board, "SFEN に手番がありません"},
        {"sfen " + board, "SFEN に手番がありません"},
        {board + " x -", "SFEN の手番「x」が b でも w でもありません"},
        {board + " b", "SFEN に持駒がありません"},
        {board + " b 3", "SFEN の持駒「3」が読めません"},
        {"sfen " + board + " b - -5 moves 7g7f", "SFEN の手数「-5」が 1 以上の整数ではありません"},
        {"position sfen " + board + " b - 1 7g7f", "SFEN の後の「7g7f」が読めません"},
        {"position startpos 7g7f", "「7g7f」が読めません"},
        {"lnsgkgsnl/9/9/9/9/9/9/9/8 b -", "SFEN の盤面「lnsgkgsnl/9/9/9/9/9/9/9/8」が読めません"},
    };
    for (const auto& [text, why] : cases) {
        // Each text is read twice, once with the format given and once with the detected one.
        // Detection must therefore recognise SFEN even when it is faulty; otherwise the user would
        // get another format's message.
        const Result<GameRecord> asSfen = ReadGameRecord(text + "\n", "x.sfen", RecordFormat::Usi);
        ASSERT_FALSE(asSfen) << text;
        std::string said = asSfen.error().detail;
        EXPECT_NE(said.find(why), std::string::npos) << text << " → " << said;
        // Pasted or read from standard input, the same text is taken for SFEN and says the same.
        const Result<GameRecord> detected = ReadGameRecord(text + "\n", "", DetectFormat(text + "\n"));
        ASSERT_FALSE(detected) << text;
        said = detected.error().detail;
        EXPECT_NE(said.find(why), std::string::npos) << text << " → " << said;
    }
    // A well-formed one still reads, with or without its move number.
    for (const std::string& text :
         {"sfen " + board + " b - 1 moves 7g7f", board + " b - moves 7g7f", std::string("position startpos moves 7g7f")}) {
        const Result<GameRecord> record = ReadGameRecord(text, "x.sfen", RecordFormat::Usi);
        ASSERT_TRUE(record) << text;
        EXPECT_EQ(record->moves.size(), 1u) << text;
    }
}

TEST(GameRecord, UsiMovesReserveNoMoreThanTheTextCouldHold) {
    // Room for the moves is taken before they are read: never more than a move for five
    // characters of the text (the least a move and its blank take), whatever the text holds.
    const std::string head = "position startpos moves";
    // Both kings step forward and back, so after four moves the board is as it was and the walk
    // can be repeated without end. Each move takes five characters with its blank, the densest
    // text the limit has to allow.
    const std::string walk = " 5i5h 5a5b 5h5i 5b5a";
    std::string walks;
    for (int i = 0; i < 1000; ++i) walks += walk;
    std::string letters;
    // Makes 524,288 words in 1,048,576 characters. The limit for that length is 1,048,576 / 5 + 1
    // = 209,716, so a reader that reserved one move for each word or blank would exceed it.
    for (int i = 0; i < 1 << 19; ++i) letters += " a";
    const std::pair<std::string, size_t> cases[] = {
        {std::string(1 << 20, ' '), 0},  // blanks alone: no move
        {std::string(1 << 20, '\t'), 0},
        {letters, 0},  // one-letter words: none of them a move
        {" 5i5h" + std::string(1 << 20, ' ') + "x", 1},
        {walks, 4000},
    };
    for (const auto& [tail, moves] : cases) {
        const Result<GameRecord> record = ReadGameRecord(head + tail + "\n", "x.usi", RecordFormat::Usi);
        ASSERT_TRUE(record) << tail.substr(0, 20);
        EXPECT_EQ(record->moves.size(), moves) << tail.substr(0, 20);
        // For the walks the limit is 20,000 / 5 + 1 = 4,001 with 4,000 moves read. A vector left
        // to grow by doubling would end at 4,096, so this case also notices when the room is not
        // taken beforehand.
        EXPECT_LE(record->moves.capacity(), std::max<size_t>(moves, tail.size() / 5 + 1)) << tail.substr(0, 20);
    }
}

TEST(GameRecord, AHandOfMoreThanTheSetHoldsIsRefusedInSfenCsaAndJkf) {
    // Each format, a hand one beyond the most of its kind (歩 18, 香 桂 銀 金 4, 角 飛 2) and the
    // most itself: the first refused with the kind and the count written, the second read. (KIF
    // and KI2 read their hand lines by the numeral tables: below.)
    const std::string kings = "4k4/9/9/9/9/9/9/9/4K4";
    const std::string csaKings = "P-51OU\nP+59OU\n";
    // An empty board array is enough here, as the case is about the hands alone. hands[0] belongs
    // to the first player and hands[1] to the second.
    auto jkf = [](const std::string& hands) {
        return R"({"initial":{"preset":"OTHER","data":{"color":0,"board":[],"hands":)" + hands + "}}}";
    };
    // Builds one P line that repeats 00 and the piece code, once for each piece in the hand.
    auto csaHand = [](const char* side, const char* piece, int n) {
        std::string line = std::string("P") + side;
        for (int i = 0; i < n; ++i) line += std::string("00") + piece;
        return line + "\n";
    };
    struct Case {
        RecordFormat format;
        std::string over, why;  // beyond the most, and what the refusal says
        std::string most;  // the most of the same kind
        Side side;
        HandKind kind;
    };
    const Case cases[] = {
        {RecordFormat::Usi, "sfen " + kings + " b 40P 1", "SFEN の先手の持駒の歩が 0 から 18 枚ではありません（40 枚）",
         "sfen " + kings + " b 18P 1", Side::Sente, HandFU},
        {RecordFormat::Usi, kings + " w 3r", "SFEN の後手の持駒の飛が 0 から 2 枚ではありません（3 枚）", kings + " w 2r",
         Side::Gote, HandHI},
        {RecordFormat::Csa, csaKings + csaHand("+", "KY", 3) + csaHand("+", "KY", 3) + "+\n",
         "CSA の 4行目の先手の持駒の香が 0 から 4 枚ではありません（6 枚）", csaKings + csaHand("+", "KY", 4) + "+\n",
         Side::Sente, HandKY},
        {RecordFormat::Csa, csaKings + csaHand("-", "GI", 5) + "+\n+5958OU\n",
         "CSA の 3行目の後手の持駒の銀が 0 から 4 枚ではありません（5 枚）", csaKings + csaHand("-", "GI", 4) + "+\n+5958OU\n",
         Side::Gote, HandGI},
        {RecordFormat::Jkf, jkf(R"([{"KY":5},{}])"), "JKF の initial.data.hands[0].KY が 0 から 4 の整数ではありません（5）",
         jkf(R"([{"KY":4},{}])"), Side::Sente, HandKY},
        {RecordFormat::Jkf, jkf(R"([{},{"KA":3}])"), "JKF の initial.data.hands[1].KA が 0 から 2 の整数ではありません（3）",
         jkf(R"([{},{"KA":2}])"), Side::Gote, HandKA},
        {RecordFormat::Jkf, jkf(R"([{},{"FU":19}])"), "JKF の initial.data.hands[1].FU が 0 から 18 の整数ではありません（19）",
         jkf(R"([{},{"FU":18}])"), Side::Gote, HandFU},
    };
    for (const Case& c : cases) {
        const Result<GameRecord> refused = ReadGameRecord(c.over, "x.rec", c.format);
        ASSERT_FALSE(refused) << c.over;
        EXPECT_EQ(refused.error().kind, ErrorKind::NoPosition);
        EXPECT_EQ(refused.error().detail, c.why) << c.over;
        const Result<GameRecord> read = ReadGameRecord(c.most, "x.rec", c.format);
        ASSERT_TRUE(read) << c.most << " → " << read.error().detail;
        const Position start = read->PositionAfter(0);
        // The hand is checked in the Position and in the start board, which keep it separately.
        // Comparing with MochiMax also ties the counts typed into the cases to the limit the
        // program uses.
        EXPECT_EQ((c.side == Side::Sente ? start.sente : start.gote)[c.kind], MochiMax(c.kind)) << c.most;
        EXPECT_EQ(read->startBoard.Hand(c.side, c.kind), MochiMax(c.kind)) << c.most;
    }
}

TEST(GameRecord, KifAndKi2RecordsReadAHandBeyondTheSetAndSayWhatTheyTook) {
    // The record is read whole: its start as the diagram reader takes it, its moves, and the note.
    struct Case {
        RecordFormat format;
        std::string text;
        Side side;
        HandKind kind;
        // The count the hand ends up with, which depends on the kind: 香五 and 歩十九 leave the hand at
        // 0, while 角三 is lowered to 2. The note has a different wording for each outcome.
        int taken;
        std::string note;
    };
    const Case cases[] = {
        {RecordFormat::Kif, "手合割：平手\n先手の持駒：香五\n1 ７六歩(77)\n", Side::Sente, HandKY, 0,
         "2行目の先手の持駒の香が 0 から 4 枚ではありません（5 枚）。香は 0 枚のままです"},
        {RecordFormat::Kif, "手合割：平手\n後手の持駒：歩十九\n1 ７六歩(77)\n", Side::Gote, HandFU, 0,
         "2行目の後手の持駒の歩が 0 から 18 枚ではありません（19 枚）。歩は 0 枚のままです"},
        {RecordFormat::Ki2, "手合割：平手\n後手の持駒：角三\n▲７六歩\n", Side::Gote, HandKA, 2,
         "2行目の後手の持駒の角が 0 から 2 枚ではありません（3 枚）。角は 2 枚にしました"},
        {RecordFormat::Ki2, "手合割：平手\n後手の持駒：角二\n▲７六歩\n", Side::Gote, HandKA, 2, ""},
    };
    for (const Case& c : cases) {
        const Result<GameRecord> read = ReadGameRecord(c.text, "x.rec", c.format);
        ASSERT_TRUE(read) << c.text << " → " << read.error().detail;
        EXPECT_EQ(read->moves.size(), 1u) << c.text;
        EXPECT_EQ(read->startBoard.Hand(c.side, c.kind), c.taken) << c.text;
        // The remark belongs in `note` and not in `stop`, because reading goes on and the move
        // after the hand line is still played. A hand within the set leaves the note empty.
        EXPECT_EQ(read->note, c.note) << c.text;
        EXPECT_EQ(read->stop, "") << c.text;
    }
}

TEST(GameRecord, OnlyTextThatLooksLikeUtf16IsCalledSo) {
    // The literal is split after \x7f because the E that follows is a hex digit and would be taken
    // into the escape.
    std::string binary =
        "\x7f"
        "ELF\x02\x01\x01";
    // Two of three bytes are zero and the rest vary; for i = 3 the value is 400 & 0xFF = 144. Many
    // zero bytes alone must not be taken for UTF-16, where Latin text has its zeros at every
    // second byte.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i % 3 ? 0 : (i * 131 + 7) & 0xFF);
    EXPECT_FALSE(LooksLikeUtf16(binary));
    EXPECT_FALSE(LooksLikeUtf16("手合割：平手\n1 ７六歩(77)\n"));
    // The lengths are passed because the texts contain zero bytes, at which a plain C string would
    // end. One text has the low byte first and the next the high byte first, both without a mark.
    EXPECT_TRUE(LooksLikeUtf16(std::string("P\0I\0\n\0", 6)));
    EXPECT_TRUE(LooksLikeUtf16(std::string("\0P\0I\0+\0\n", 8)));
    const Result<GameRecord> record = ReadGameRecord(binary, "x.kif", RecordFormat::Kif);
    ASSERT_FALSE(record);
    // An empty detail makes ErrorText fall back to its general sentence with the file name. A
    // wrong guess of UTF-16 would show up here as a reason that does not apply.
    EXPECT_EQ(record.error().detail, "");
    // The sentence the faces show: no reason, so the plain one.
    EXPECT_EQ(ErrorText(record.error()), "局面が見つかりません: x.kif");
}

// JSON is UTF-8: a JKF text that is not is refused on the line where a JSON parser of its bytes
// refuses it, as it always was, though the text is decoded once for every reader.
TEST(GameRecord, AJkfTextThatIsNotUtf8IsRefusedWhereItStopsBeingUtf8) {
    const struct {
        const char* name;
        std::string bytes;
        const char* detail;
    } cases[] = {
        {"Shift_JIS in a string", "{\n\"header\":{\n\"\x8A\xFB\x90\xED\":\"x\"},\n\"moves\":[{}]}\n",
         "JKF の 3行目で JSON の書き方が誤っています"},
        {"a character cut at the end of its line", "{\n\"header\":{\"a\":\"\xE7\x8E\n\"},\"moves\":[{}]}\n",
         "JKF の 3行目で JSON の書き方が誤っています"},
        {"a syntax error before it", "{\n\"header\":{,\n\"\x8A\xFB\":\"x\"},\"moves\":[{}]}\n",
         "JKF の 2行目で JSON の書き方が誤っています"},
        {"after the record", "{\"moves\":[{}]}\n\n\x81\n", "JKF の 3行目で JSON の書き方が誤っています"},
    };
    for (const auto& c : cases) {
        const Result<GameRecord> record = ReadGameRecord(c.bytes, "x.jkf", RecordFormat::Jkf);
        ASSERT_FALSE(record) << c.name;
        EXPECT_EQ(record.error().detail, c.detail) << c.name;
    }
}

namespace vorn {
namespace {

// A line of a record can be megabytes long: a stop note, an ending or a refusal quotes its first
// few dozen characters, then "…".
TEST(GameRecord, MessagesQuoteAFewDozenCharactersOfALongLine) {
    const std::string longZ(200000, 'Z');
    // Each 歩 is three bytes, so this line is 150,000 bytes long. It shows that the cut counts
    // characters and falls between them; a cut by bytes could leave half a kanji before the dots.
    const std::string kanji = [] {
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "歩";
        return s;
    }();
    struct Case {
        RecordFormat format;
        std::string text;
        std::string quoted;  // what the stop, the ending or the refusal quotes
    };
    // The quotes are 40 characters followed by the dots, whatever the text begins with: -5152 and
    // 35 letters, or 1. and 38 digits. The cases cover the three places where such a quote can
    // appear: a stop, an ending and a refusal.
    const Case cases[] = {
        {RecordFormat::Csa, "PI\n+\n+7776FU\n-5152" + longZ + "\n", "-5152" + std::string(35, 'Z') + "…"},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%" + longZ + "\n", std::string(40, 'Z') + "…"},
        {RecordFormat::Kif, "手合割：平手\n1 ７六歩(77)\n2 " + kanji + "\n", "歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩歩…"},
        {RecordFormat::Jkf, R"({"initial":{"preset":")" + longZ + R"("}})", std::string(40, 'Z') + "…"},
        {RecordFormat::Jkf, R"({"moves":[{},{"special":")" + longZ + R"("}]})", std::string(40, 'Z') + "…"},
        {RecordFormat::Jkf, R"({"moves":[{"move":{"to":{"x":1.)" + std::string(100000, '5') + R"(}}}]})", "1." + std::string(38, '5') + "…"},
        {RecordFormat::Usi, "position startpos moves 7g7f " + longZ, std::string(40, 'Z') + "…"},
    };
    for (const Case& c : cases) {
        const Result<GameRecord> read = ReadGameRecord(c.text, "x.rec", c.format);
        // A record that was read carries the quote in its stop or its ending, a refused one in the
        // error detail. Joining the first two lets one check serve the cases whichever field is
        // filled.
        const std::string said = read ? read->stop + read->end : read.error().detail;
        EXPECT_NE(said.find(c.quoted), std::string::npos) << said.substr(0, 300);
        // The limit is in bytes. Forty kanji take 120 of them, which leaves room for the sentence
        // around the quote, while a message that repeated the line would be far beyond it.
        EXPECT_LT(said.size(), 300u) << said.substr(0, 300);
        if (read) {
            // The listing shows the same stop or ending again, so it has to stay short as well and
            // must not go back to the full line.
            EXPECT_LT(MovesListing(*read).size(), 400u);
        }
    }
}

}  // namespace
}  // namespace vorn
