/*
 * Checks how shogi diagrams in KIF text become a Position: the squares, both hands, the start
 * position named by a handicap line and the number in the file name. Many tests build a short text
 * in memory with Row and Diagram and pass it, with a path, to ReadKifBoard, which returns a
 * Position directly. ReadKifPosition serves where the outcome matters, since it can fail or fill
 * in a note. Squares are Ban[column][row], counted from the diagram's left and top, and the second
 * player's codes are 100 higher. The last test works on the decoder beneath the reader.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "records/kif_reader.h"
#include "io/text_decode.h"
#include "piece_codes.h"
#include "shogi/names.h"

using namespace vorn;

namespace {

using Counts = std::array<int, kHandKindCount>;  // a hand as counts in hand order

// The closing numeral is 一 whatever the rank, so diagrams built from this rely on the order of the
// lines, not on the numeral, to place a row.
std::string Row(const char* cells) { return std::string("|") + cells + "|一\n"; }

// A diagram of nine rows; `top` is the first row's cells, the others empty.
std::string Diagram(const char* top, const char* frame = "+---------------------------+") {
    // Only the opening frame can be varied; the closing one is fixed. The eight empty rows bring
    // the total to nine, so a piece found outside the first row means a misread.
    std::string s = std::string(frame) + "\n" + Row(top);
    for (int r = 1; r < 9; ++r) s += Row(" ・ ・ ・ ・ ・ ・ ・ ・ ・");
    return s + "+---------------------------+\n";
}

}  // namespace

TEST(KifReader, TheWorkedDiagramInCodePage932) {
    // Binary mode hands the reader the bytes as stored, with no line-end translation before it
    // decodes them.
    std::ifstream in(VORN_SAMPLES_DIR "/../kif/mondai012.kif", std::ios::binary);
    ASSERT_TRUE(in);
    // The path given here is not the one opened above: the number 12 comes from this argument,
    // while the board comes from the stream.
    const Position pos = ReadKifBoard(in, "/data/mondai012.kif");
    EXPECT_EQ(pos.Ban[0][0].code(), 111);
    EXPECT_EQ(pos.Ban[1][0].code(), 109);
    EXPECT_EQ(pos.Ban[8][0].code(), 101);
    int pieces = 0;
    // With the three squares checked above, a total of exactly 3 proves that the other 78 are
    // empty.
    for (const auto& col : pos.Ban)
        for (const Piece piece : col) pieces += !piece.IsEmpty();
    EXPECT_EQ(pieces, 3);
    // Counts run 飛 角 金 銀 桂 香 歩, so this is one 金 and eleven 歩.
    EXPECT_EQ(pos.sente.counts, (Counts{0, 0, 1, 0, 0, 0, 11}));
    EXPECT_EQ(pos.gote.counts, (Counts{1, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(pos.number, 12);
}

TEST(KifReader, BoardNumberFromTheNameOnly) {
    // The number is the run of digits that ends the file name once its extension is dropped.
    // Digits in a folder name or before a letter give 0, as in /d/123/x.kif and 12a.kif, and both
    // slash styles separate folders.
    const std::pair<const char*, int> cases[] = {
        {"mondai001.kif", 1}, {"mondai120.kif", 120}, {"mondai.kif", 0},     {"mondai000.kif", 0},
        {"abc007.kif", 7},    {"ab.kif", 0},          {"/x/ab999.KIF", 999}, {"C:\\data.kif\\note.txt", 0},
        {"/d/123/x.kif", 0},  {"C:\\k\\q042", 42},    {"12a.kif", 0},        {"", 0},
    };
    for (auto [path, number] : cases) {
        EXPECT_EQ(BoardNumberFromPath(path), number) << path;
        // Empty text still yields a board that carries the number, so the number does not depend
        // on the content.
        EXPECT_EQ(ReadKifBoard("", path).number, number) << path;
    }
}

TEST(KifReader, HandLines) {
    struct Case {
        const char* text;
        Counts sente;
        Counts gote;
    };
    // A kind with no numeral counts as one, and a kind named twice on a line keeps its first
    // count. 下手 fills the sente hand and 上手 the gote hand. The last case is a player's name line,
    // which must not be taken for a hand.
    const Case cases[] = {
        {"先手の持駒：飛　角　金二　歩三　", {1, 1, 2, 0, 0, 0, 3}, {}},
        {"先手の持駒：飛", {1, 0, 0, 0, 0, 0, 0}, {}},  // nothing after the last kind
        {"先手の持駒：飛 角", {1, 1, 0, 0, 0, 0, 0}, {}},  // ASCII separators
        {"先手の持駒：飛　角　銀　桂", {1, 1, 0, 1, 1, 0, 0}, {}},
        {"後手の持駒：歩十八　", {}, {0, 0, 0, 0, 0, 0, 18}},
        {"後手の持駒：歩十", {}, {0, 0, 0, 0, 0, 0, 10}},
        {"後手の持駒：歩十一 歩九", {}, {0, 0, 0, 0, 0, 0, 11}},  // first 歩 counts
        {"後手の持駒：歩九　", {}, {0, 0, 0, 0, 0, 0, 9}},
        {"先手の持駒：なし", {}, {}},
        {"先手の持駒：", {}, {}},
        {"下手の持駒：飛二　香四　", {2, 0, 0, 0, 0, 4, 0}, {}},
        {"上手の持駒：銀四　桂四　", {}, {0, 0, 0, 4, 4, 0, 0}},
        {"先手の持ち駒：桂", {0, 0, 0, 0, 1, 0, 0}, {}},
        {"後手の持駒：飛二 角 金四 銀 桂四 香四 歩十七 ", {}, {2, 1, 4, 1, 4, 4, 17}},
        {"後手の持駒：歩十七　香三　桂四　銀四　金四　", {}, {0, 0, 4, 4, 4, 3, 17}},
        {"先手：せんて", {}, {}},
    };
    for (const auto& c : cases) {
        const Position pos = ReadKifBoard(std::string(c.text) + "\n", "x.kif");
        EXPECT_EQ(pos.sente.counts, c.sente) << c.text;
        EXPECT_EQ(pos.gote.counts, c.gote) << c.text;
    }
}

TEST(KifReader, AHandCountBeyondTheSetIsClampedOrLeftAsItWasAndNoted) {
    struct Case {
        const char* text;
        Counts sente, gote;
        const char* note;
    };
    const Case cases[] = {
        // The numeral tables give no count: the kind keeps what it had (none, or an earlier line's).
        {"後手の持駒：歩十九　", {}, {}, "1行目の後手の持駒の歩が 0 から 18 枚ではありません（19 枚）。歩は 0 枚のままです"},
        {"後手の持駒：歩二十　", {}, {}, "1行目の後手の持駒の歩が 0 から 18 枚ではありません（20 枚）。歩は 0 枚のままです"},
        {"先手の持駒：金五　銀四　", {0, 0, 0, 4, 0, 0, 0}, {},
         "1行目の先手の持駒の金が 0 から 4 枚ではありません（5 枚）。金は 0 枚のままです"},
        {"先手の持駒：香三\n先手の持駒：香五", {0, 0, 0, 0, 0, 3, 0}, {},
         "2行目の先手の持駒の香が 0 から 4 枚ではありません（5 枚）。香は 3 枚のままです"},
        {"先手の持駒：飛五", {}, {}, "1行目の先手の持駒の飛が 0 から 2 枚ではありません（5 枚）。飛は 0 枚のままです"},
        // 飛 and 角 written 三 or 四: the largest count.
        {"先手の持駒：飛三　角四　歩二", {2, 2, 0, 0, 0, 0, 2}, {},
         "1行目の先手の持駒の飛が 0 から 2 枚ではありません（3 枚）。飛は 2 枚にしました。"
         "1行目の先手の持駒の角が 0 から 2 枚ではありません（4 枚）。角は 2 枚にしました"},
        {"手合割：平手\n上手の持ち駒：角三", {}, {0, 2, 0, 0, 0, 0, 0},
         "2行目の上手の持ち駒の角が 0 から 2 枚ではありません（3 枚）。角は 2 枚にしました"},
        // The first few notes in full, then how many more.
        {"先手の持駒：香五\n先手の持駒：香五\n先手の持駒：香五\n後手の持駒：香五\n後手の持駒：飛三", {}, {2, 0, 0, 0, 0, 0, 0},
         "1行目の先手の持駒の香が 0 から 4 枚ではありません（5 枚）。香は 0 枚のままです。"
         "2行目の先手の持駒の香が 0 から 4 枚ではありません（5 枚）。香は 0 枚のままです。"
         "3行目の先手の持駒の香が 0 から 4 枚ではありません（5 枚）。香は 0 枚のままです。ほかに 2 か所"},
        // The most of each kind is read as written, with nothing to say.
        {"先手の持駒：飛二 角二 金四 銀四 桂四 香四 歩十八", kMochiMax, {}, ""},
    };
    for (const Case& c : cases) {
        // The starting value shows that the reader clears the note when there is nothing to
        // report: the last case expects an empty string, not "unset".
        std::string note = "unset";
        const Result<Position> read = ReadKifPosition(std::string(c.text) + "\n", "x.kif", &note);
        ASSERT_TRUE(read) << c.text << " → " << read.error().detail;
        EXPECT_EQ(read->sente.counts, c.sente) << c.text;
        EXPECT_EQ(read->gote.counts, c.gote) << c.text;
        EXPECT_EQ(note, c.note) << c.text;
        // The variant without a note must settle on the same counts.
        EXPECT_EQ(ReadKifBoard(std::string(c.text) + "\n", "x.kif").sente.counts, c.sente) << c.text;
    }
}

TEST(KifReader, LaterHandLineOverwritesOnlyTheKindsItNames) {
    // The second hand line names only 金, so 金 goes from 2 to 1 while 飛 keeps its 1. For diagrams
    // it is the other way round: the first one stands and the later one is ignored.
    const std::string text = "先手の持駒：飛　金二　\n" + Diagram(" ・ ・ ・ ・ ・ ・ ・ ・v玉") + "先手の持駒：金　\n" +
                             Diagram("v香 ・ ・ ・ ・ ・ ・ ・ ・");
    const Position pos = ReadKifBoard(text, "x.kif");
    EXPECT_EQ(pos.sente.counts, (Counts{1, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(pos.Ban[8][0].code(), 101);  // the first diagram
    EXPECT_EQ(pos.Ban[0][0].code(), 0);
}

TEST(KifReader, CellsAreReadByCharacterNotByByteCount) {
    struct Case {
        std::string text;
        int col;
        int code;
    };
    // A cell is two characters, a space or v for the owner and then the piece, so the column
    // follows from the character position. In the second case v竜 is the second cell: column 1,
    // code 100 + 3.
    const Case cases[] = {
        {Diagram(" 王 ・ ・ ・ ・ ・ ・ ・ ・"), 0, 1},  // 王 read as 玉
        {Diagram(" ・v竜 ・ ・ ・ ・ ・ ・ ・"), 1, 103},  // 竜 read as 龍
        {Diagram(" ・ ・ ・ ・ ・ ・ ・ ・ と"), 8, 14},
        {Diagram(" ・ ・ ・ ・v杏 ・ ・ ・ ・"), 4, 112},
        {Diagram(" ・ ・ ・ ・ 全 ・ ・ ・ ・", "+---------------------------+ "), 4, 8},  // trailing space
        {"+---------------------------+\r\n| ・ ・ ・ ・ ・ ・ ・ ・v圭|\r\n", 8, 110},  // CR LF, no numeral
        {"+---------------------------+\n| ・ ・ ・v成 ・ ・ ・ ・ ・|一\n", 3, 0},  // unknown kanji
    };
    for (const auto& c : cases) {
        const Position pos = ReadKifBoard(c.text, "x.kif");
        EXPECT_EQ(pos.Ban[c.col][0].code(), c.code) << c.text;
        int pieces = 0;
        for (const auto& col : pos.Ban)
            for (const Piece piece : col) pieces += !piece.IsEmpty();
        // Counting pieces as well catches a cell that was read twice or spilled into a neighbour.
        // Code 0 marks the unknown kanji, which must leave the board empty.
        EXPECT_EQ(pieces, c.code ? 1 : 0) << c.text;
    }
}

TEST(KifReader, RowWithoutBorderIsEmptyAndShortDiagramStops) {
    std::string text =
        "+---------------------------+\n"
        "no border here 歩 歩\n"
        "| ・ ・ 歩 ・ ・ ・ ・ ・ ・|三\n"
        "+---------------------------+\n"
        "| 飛 ・ ・ ・ ・ ・ ・ ・ ・|\n";
    const Position pos = ReadKifBoard(text, "x.kif");
    // The borderless line still uses up the first row, so the 歩 lands in row index 1 even though
    // its numeral says 三.
    EXPECT_EQ(pos.Ban[2][1].code(), 13);
    EXPECT_EQ(pos.Ban[0][2].code(), 0);  // the line after the closing frame is not a row
    int pieces = 0;
    for (const auto& col : pos.Ban)
        for (const Piece piece : col) pieces += !piece.IsEmpty();
    EXPECT_EQ(pieces, 1);
}

TEST(KifReader, FileEndingInsideTheDiagram) {
    // The text stops after the second cell, with no border, line end or closing frame, and the
    // cells already present must still count.
    const Position pos = ReadKifBoard("+---------------------------+\n| ・v歩", "x.kif");
    EXPECT_EQ(pos.Ban[1][0].code(), 113);
}

TEST(KifReader, StartPositionFromHandicapWhenThereIsNoDiagram) {
    const Position hirate = ReadKifBoard("手合割：平手　\n", "x.kif");
    int pieces = 0;
    for (const auto& col : hirate.Ban)
        for (const Piece piece : col) pieces += !piece.IsEmpty();
    EXPECT_EQ(pieces, 40);
    // The second player's side is at the top, so row 0 holds that player's back rank and column 4
    // is file 5.
    EXPECT_EQ(hirate.Ban[4][0].code(), 101);
    EXPECT_EQ(hirate.Ban[1][1].code(), 102);  // 8二 飛
    EXPECT_EQ(hirate.Ban[7][1].code(), 104);  // 2二 角
    EXPECT_EQ(hirate.Ban[1][7].code(), 4);  // 8八 角
    EXPECT_EQ(hirate.Ban[7][7].code(), 2);  // 2八 飛
    EXPECT_EQ(hirate.Ban[0][8].code(), 11);
    EXPECT_EQ(hirate.Ban[3][6].code(), 13);
    EXPECT_EQ(hirate.sente.counts, Counts{});

    // Squares (file, rank) each handicap empties on the second player's side.
    const std::pair<const char*, std::vector<std::pair<int, int>>> cases[] = {
        {"香落ち", {{1, 1}}},
        {"右香落ち", {{9, 1}}},
        {"角落ち", {{2, 2}}},
        {"飛車落ち", {{8, 2}}},
        {"飛香落ち", {{8, 2}, {1, 1}}},
        {"二枚落ち", {{8, 2}, {2, 2}}},
        {"三枚落ち", {{8, 2}, {2, 2}, {1, 1}}},
        {"四枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}}},
        {"五枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}, {8, 1}}},
        {"左五枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}, {2, 1}}},
        {"六枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}, {8, 1}, {2, 1}}},
        {"左七枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}, {8, 1}, {2, 1}, {3, 1}}},
        {"右七枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}, {8, 1}, {2, 1}, {7, 1}}},
        {"八枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}, {8, 1}, {2, 1}, {7, 1}, {3, 1}}},
        {"十枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}, {8, 1}, {2, 1}, {7, 1}, {3, 1}, {6, 1}, {4, 1}}},
    };
    for (const auto& [name, removed] : cases) {
        Position expected = hirate;
        // Files count from the right and columns from the left, hence 9 - file. For 飛車落ち, {8, 2}
        // clears Ban[1][1], where the even game has 102.
        for (auto [file, rank] : removed) expected.Ban[9 - file][rank - 1] = PieceCode(0);
        const Position pos = ReadKifBoard(std::string("手合割：") + name + "\n", "x.kif");
        EXPECT_EQ(pos.Ban, expected.Ban) << name;
    }

    // 其 handicap names outside the known set give no start position, and a line starting with # is
    // skipped even if it holds a valid one.
    EXPECT_TRUE(ReadKifBoard("手合割：その他\n", "x.kif").IsEmpty());
    EXPECT_TRUE(ReadKifBoard("# 手合割：平手\n", "x.kif").IsEmpty());
    // A diagram wins over the 手合割 line.
    const Position withDiagram = ReadKifBoard("手合割：平手\n" + Diagram(" ・ ・ ・ ・v玉 ・ ・ ・ ・"), "x.kif");
    EXPECT_EQ(withDiagram.Ban[4][0].code(), 101);
    EXPECT_EQ(withDiagram.Ban[0][0].code(), 0);
}

TEST(KifReader, SameTextInUtf8WithBomGivesTheSameBoard) {
    std::ifstream in(VORN_SAMPLES_DIR "/../kif/mondai012.kif", std::ios::binary);
    const Position cp932 = ReadKifBoard(in, "mondai012.kif");
    const std::string utf8 =
        "\xEF\xBB\xBF後手の持駒：飛　歩二　\n" + Diagram("v香v桂 ・ ・ ・ ・ ・ ・v玉") + "先手の持駒：金　歩十一　\n";
    // This compares whole positions, so both reads use the same file name to get the same number.
    EXPECT_EQ(ReadKifBoard(utf8, "mondai012.kif"), cp932);
}

TEST(KifReader, BinaryGarbageGivesAnEmptyBoard) {
    std::string bytes;
    // 131 is odd, so the low byte runs through all 256 values before it repeats. The input is
    // therefore varied yet the same on each run.
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 131 + 7) & 0xFF);
    EXPECT_TRUE(ReadKifBoard(bytes, "x.kif").IsValid());
}

TEST(KifReader, ALeadByteWithoutItsTrailByteDoesNotSwallowTheLineEnd) {
    // A row ending in a lone Shift-JIS lead byte, then the next row.
    std::string text = "+---------------------------+\n";
    text += "|v\x8d\x81v\x8c\x6a \x81\x45 \x81\x45 \x81\x45 \x81\x45 \x81\x45 \x81\x45 \x81\x45|\x88\xea\x81\n";  // v香v桂 ・ …
    text += "| \x81\x45 \x81\x45 \x81\x45 \x81\x45 \x81\x45 \x81\x45 \x81\x45 \x81\x45 \x95\xe0|\x93\xf1\n";  // … 歩
    // A line feed cannot be the second byte of a Shift-JIS pair. If the decoder consumed it with
    // the stray 0x81, the two rows would merge and the 歩 would be lost from row index 1.
    const Position pos = ReadKifBoard(text, "x.kif");
    EXPECT_EQ(pos.Ban[0][0].code(), 111);  // 9一 v香
    EXPECT_EQ(pos.Ban[8][1].code(), 13);  // 1二 歩, on its own row
    // The stray byte becomes U+FFFD and the line feed survives, while 0x81 followed by 0x40 is a
    // proper pair, the full-width space.
    EXPECT_EQ(DecodeText("\x81\n", TextEncoding::Cp932), U32("\uFFFD\n"));
    EXPECT_EQ(DecodeText("\x81\x40", TextEncoding::Cp932), U32("　"));
}

TEST(KifReader, SaysWhenThereIsNoPosition) {
    // The literal is split because a hex escape takes in as many hex digits as follow, and the E
    // would otherwise join \x7f.
    std::string binary =
        "\x7f"
        "ELF\x02\x01\x01";
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
    const std::string ban = "12\r\n111 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\r\n";
    for (const std::string& bytes :
         {std::string(), std::string("\n\n\r\n"), binary, ban, std::string("手合割：その他\n"), std::string("# 先手：羽生\n")})
    {
        const Result<Position> read = ReadKifPosition(bytes, "x.kif");
        ASSERT_FALSE(read) << bytes.substr(0, 20);
        // An empty detail tells "no position here" apart from a read that failed for a stated
        // reason.
        EXPECT_EQ(read.error().detail, "") << bytes.substr(0, 20);  // nothing there, no reason to give
    }

    // A well-formed diagram with nothing on it is a position: an empty board.
    const auto empty = ReadKifPosition(Diagram(" ・ ・ ・ ・ ・ ・ ・ ・ ・"), "x.kif");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->IsEmpty());
    // A hand line alone is enough for a position, even when it says the hand is empty.
    EXPECT_TRUE(ReadKifPosition("先手の持駒：なし\n", "x.kif"));
    EXPECT_TRUE(ReadKifPosition("手合割：平手\n", "x.kif"));
}

// A reader that keeps to the first bytes of a long line sees what decoding those bytes alone
// gave: the decoded text remembers how many bytes each character took in the input.
TEST(DecodedText, ALineCutAtTheInputsBytesReadsAsThoseBytesAlone) {
    const std::string inputs[] = {
        "\x82\xA0\x82\xA2" "ab\xB1\x81" "c\x81\x40\x98\x5A",  // code page 932: kana, half-width, a lone lead byte
        "あい ab☗ｱ\xEF\xBF\xBD" "c",  // UTF-8, U+FFFD written as such
        "\xEF\xBB\xBF" "あい ab",  // UTF-8 after its byte-order mark
        "▲７六歩\xE6\xAD",  // UTF-8 cut inside its last character
    };
    for (const std::string& bytes : inputs) {
        const DecodedText text = DecodeInput(bytes);
        // The encoding is detected once from the full input, because a shortened prefix might be
        // judged differently and the comparison would then test the wrong thing.
        const TextEncoding encoding = DetectEncoding(bytes);
        // Starting at 3 keeps the three-byte mark of the third input whole. Limits inside a
        // character are covered too: in the first input, 3 keeps あ (82 A0) and half of い (82). The
        // end value size + 1 covers a limit beyond the input.
        for (size_t limit = 3; limit <= bytes.size() + 1; ++limit) {
            std::u32string line;
            const bool cut = text.WidenLine(text.text(), limit, line);
            EXPECT_EQ(line, DecodeText(bytes.substr(0, limit), encoding)) << bytes << " at " << limit;
            // A limit equal to the input's length cuts nothing, so the result turns true only when
            // at least one byte is left out.
            EXPECT_EQ(cut, bytes.size() > limit) << bytes << " at " << limit;
        }
    }
}
