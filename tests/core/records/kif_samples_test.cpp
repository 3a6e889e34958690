// Real KIF files written by other shogi software: each loads with the board and hands a
// player reads in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "records/kif_reader.h"
#include "text_variants.h"

using namespace vorn;

namespace {

using Counts = std::array<int, kHandKindCount>;  // a hand as counts in hand order

// Opens the named sample under VORN_SAMPLES_DIR and parses it from the stream. The full path goes
// to the reader along with the stream.
Position Load(const std::string& name) {
    std::string path = VORN_SAMPLES_DIR;
    path += '/';
    path += name;
    // Binary mode keeps the CR and LF bytes as stored; text mode would turn CR LF into LF on
    // Windows.
    std::ifstream in(path, std::ios::binary);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in a
    // void function. After a failed open the read below still runs.
    EXPECT_TRUE(in) << path;
    return ReadKifBoard(in, path);
}

// Counts occupied squares only; pieces in hand are left out. A full set-up gives 40, and with one
// bishop in each hand it gives 38.
int PieceCount(const Position& pos) {
    int n = 0;
    for (const auto& col : pos.Ban)
        for (const Piece piece : col) n += !piece.IsEmpty();
    return n;
}

// Square by file and rank, as a shogi player names it.
int At(const Position& pos, int file, int rank) { return pos.At(Square::At(file, rank)).code(); }

}  // namespace

TEST(KifSamples, EveryFileLoadsAPosition) {
    int files = 0;
    // The iteration order is unspecified, so the checks hang on the file name and not on position.
    for (const auto& entry : std::filesystem::directory_iterator(VORN_SAMPLES_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name == "SOURCES.md") continue;
        ++files;
        const Position pos = Load(name);
        EXPECT_TRUE(pos.IsValid()) << name;
        // A reader that returned a bare board would fail here.
        EXPECT_GT(PieceCount(pos), 0) << name;
    }
    // The exact total catches a lost sample and an empty folder, where the loop would check
    // nothing. Adding or removing a sample means changing this number.
    EXPECT_EQ(files, 24);
}

TEST(KifSamples, BoardsAndHands) {
    struct Case {
        const char* file;
        int pieces;
        Counts sente;
        Counts gote;
        int number;
        // A code of 0 is an empty square, and gote's pieces are sente's codes plus 100: the king
        // is 1 at ５九 and 101 at ５一. An empty list checks no squares.
        std::vector<std::tuple<int, int, int>> squares;  // file, rank, code
    };
    // Not every sample needs a row. Handicap rows can be checked by subtraction: 香落ち leaves 40 - 1
    // = 39 pieces with １一 empty and the other lance, 111, at ９一; 八枚落ち leaves 40 - 8 = 32.
    const Case cases[] = {
        // 上手/下手 hand lines of a handicap record.
        {"kfjs-9fu.kif", 10, {2, 0, 0, 0, 0, 4, 0}, {0, 0, 0, 4, 4, 0, 0}, 0, {{1, 1, 101}, {9, 9, 0}}},
        // Hands written with ASCII spaces; 馬 and と on the board.
        {"kfjs-kifu_for_iphone.kif",
         5,
         {0, 0, 0, 1, 0, 0, 0},
         {2, 1, 4, 1, 4, 4, 17},
         0,
         {{5, 1, 101}, {3, 4, 5}, {5, 3, 14}, {6, 1, 107}}},
        // Hands without the trailing full-width space.
        {"kfjs-shogidokoro.kifu", 9, {1, 1, 0, 1, 1, 0, 0}, {1, 0, 3, 3, 2, 4, 13}, 0, {{2, 1, 109}, {2, 2, 101}, {5, 1, 5}}},
        {"tsumemi-1te001.kif", 2, {0, 0, 1, 0, 0, 0, 0}, {2, 2, 3, 4, 4, 4, 17}, 1, {}},
        {"tsumemi-1te010.kif", 10, {}, {2, 0, 3, 2, 2, 3, 17}, 10, {}},
        {"tsumemi-3te003.kif", 5, {0, 0, 1, 0, 0, 0, 0}, {2, 0, 3, 4, 4, 3, 17}, 3, {}},
        {"kfjs-taichitsume.kif", 8, {0, 0, 1, 1, 0, 0, 0}, {2, 2, 3, 1, 3, 3, 15}, 0, {}},
        {"kfjs-32ryu-cumbersome.kif", 8, {}, {0, 0, 4, 4, 4, 3, 17}, 0, {}},
        // Handicap and no-diagram records take their 手合割 start.
        {"kfjs-20081220kyoochi.kif", 39, {}, {}, 0, {{1, 1, 0}, {9, 1, 111}, {5, 9, 1}}},
        {"kfjs-8mai.kif", 32, {}, {}, 0, {{5, 1, 101}, {6, 1, 106}, {4, 1, 106}, {8, 2, 0}}},
        {"kfjs-ryuou201409020101.kif", 40, {}, {}, 101, {}},
        {"pyshogi-habu-fujii-2006.kif", 40, {}, {}, 6, {}},
        {"tsumemi-branchedgame-utf8bom.kif", 40, {}, {}, 0, {}},
        {"kfjs-no_henka.kifu", 40, {}, {}, 0, {}},
        {"shogihome-kfw770-utf8bom.kifu", 40, {}, {}, 0, {}},
        {"shogihome-utf8-content.kif", 40, {}, {}, 0, {}},
        // UTF-8 diagrams.
        {"shogihome-scenario18.kifu", 38, {0, 1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}, 0, {{2, 2, 0}, {8, 8, 0}}},
        {"shogihome-scenario03.kifu", 14, {}, {}, 0, {}},
        {"bioshogi-piyo-sonota-ouvshikaku.utf8-crlf.kif", 3, {}, {}, 0, {{5, 1, 101}, {8, 8, 4}, {2, 8, 2}}},
        {"bioshogi-piyo-sonota-ouvshikaku.cp932-crlf.kif", 3, {}, {}, 0, {{5, 1, 101}, {8, 8, 4}, {2, 8, 2}}},
        {"bioshogi-bod-basic.cp932-lf.kif",
         24,
         {0, 0, 0, 2, 0, 0, 4},
         {1, 1, 1, 1, 1, 1, 4},
         0,
         {{6, 2, 5}, {3, 2, 3}, {9, 1, 111}}},
    };
    for (const auto& c : cases) {
        const Position pos = Load(c.file);
        EXPECT_EQ(PieceCount(pos), c.pieces) << c.file;
        // The whole array is compared, so a row's {} demands zero of every kind and is not a
        // skipped check.
        EXPECT_EQ(pos.sente.counts, c.sente) << c.file;
        EXPECT_EQ(pos.gote.counts, c.gote) << c.file;
        EXPECT_EQ(pos.number, c.number) << c.file;
        for (auto [file, rank, code] : c.squares) EXPECT_EQ(At(pos, file, rank), code) << c.file << " " << file << rank;
    }
}

TEST(KifSamples, LineEndsDoNotChangeThePosition) {
    for (const auto& entry : std::filesystem::directory_iterator(VORN_SAMPLES_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name == "SOURCES.md") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Braces are needed: with parentheses this line would declare a function.
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The untouched bytes set the expected position, and the same name is passed each time, so
        // only the line ends differ between the two reads.
        const Position expected = ReadKifBoard(bytes, name);
        for (const char* eol : {"\r\n", "\n", "\r"})
            EXPECT_EQ(ReadKifBoard(WithLineEnds(bytes, eol), name), expected)
                << name << " with " << (eol[0] == '\r' ? eol[1] ? "CR LF" : "CR" : "LF");
    }
}
