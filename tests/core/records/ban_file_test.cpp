/*
 * Checks that a board position survives being written as BAN text and read back, and that text
 * outside the format is refused. WriteBanText turns a Position into 96 numbers: the board number,
 * 81 squares column by column, and two hands of seven counts. ReadBan takes such text with a path,
 * which it puts into its error, and returns either a Position or a BadBan error with a detail.
 * Most refusals are made by changing one value in a text of zeros.
 */
#include <gtest/gtest.h>

#include "records/ban_file.h"
#include "piece_codes.h"

using namespace vorn;

namespace {
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
}  // namespace

TEST(BanFile, EmptyPositionText) {
    const std::string expected = "0\r\n" + Repeat("0 ", 81) + "\r\n" + Repeat("0 ", 7) + "\r\n" + Repeat("0 ", 7) + "\r\n";
    EXPECT_EQ(WriteBanText(Position{}), expected);
    const Result<Position> back = ReadBan(expected, "");
    ASSERT_TRUE(back) << back.error().detail;
    EXPECT_TRUE(back->IsEmpty());
}

TEST(BanFile, PositionSurvivesWriteAndRead) {
    Position pos;
    pos.number = 37;
    pos.Ban[0][0] = PieceCode(111);
    pos.Ban[0][1] = PieceCode(14);
    pos.Ban[8][8] = PieceCode(1);
    pos.Ban[4][0] = PieceCode(101);
    pos.sente[HandFU] = 11;
    pos.gote[HandHI] = 2;
    const std::string text = WriteBanText(pos);
    // Column-major squares: Ban[0][0], Ban[0][1], ... then the next column.
    EXPECT_EQ(text.substr(0, 13), "37\r\n111 14 0 ");
    const Result<Position> back = ReadBan(text, "");
    ASSERT_TRUE(back) << back.error().detail;
    EXPECT_EQ(*back, pos);

    // The values may be spread over any lines, or stand on one line.
    std::string oneLine = text;
    for (char& ch : oneLine)
        if (ch == '\r' || ch == '\n') ch = ' ';
    ASSERT_TRUE(ReadBan(oneLine, ""));
    EXPECT_EQ(*ReadBan(oneLine, ""), pos);
    std::string spread;
    for (char ch : text) spread += ch == ' ' ? std::string("\n\t") : std::string(1, ch);
    ASSERT_TRUE(ReadBan(spread, ""));
    EXPECT_EQ(*ReadBan(spread, ""), pos);
}

TEST(BanFile, MalformedOrOutOfRangeFilesAreRefusedAndNothingChanges) {
    const std::string good = WriteBanText(Position{});
    // Each value takes two characters, a zero and a blank, so the value at index starts at index *
    // 2. Index 0 is the board number, 1 to 81 are squares and 82 to 95 the hands: withValue(84,
    // "5") puts five 金 into a hand, one more than the set holds.
    auto withValue = [&](int index, const std::string& value) {
        std::string text = "0 " + Repeat("0 ", 95);
        return text.replace(static_cast<size_t>(index) * 2, 1, value);
    };
    const std::pair<const char*, std::string> cases[] = {
        {"fewer than 96 values", "0\r\n" + Repeat("0 ", 80)},
        {"empty file", ""},
        {"not a number", withValue(10, "x")},
        {"number glued to text", withValue(10, "5a")},
        {"board number 1000", withValue(0, "1000")},
        {"board number -1", withValue(0, "-1")},
        {"piece code 15", withValue(5, "15")},
        {"piece code 100", withValue(5, "100")},
        {"piece code 115", withValue(81, "115")},
        {"飛 count 3", withValue(82, "3")},
        {"金 count 5", withValue(84, "5")},
        {"歩 count 19", withValue(95, "19")},
        {"huge value", withValue(3, "99999999999999999999")},
    };
    for (const auto& [what, text] : cases) {
        const Result<Position> read = ReadBan(text, "x.ban");
        ASSERT_FALSE(read) << what;
        EXPECT_EQ(read.error().kind, ErrorKind::BadBan) << what;
        EXPECT_EQ(read.error().path, "x.ban") << what;
        EXPECT_FALSE(read.error().detail.empty()) << what;
    }
    // 18 歩 is the full set and still accepted, so the limit refuses 19 and not 18.
    const Result<Position> highest = ReadBan(withValue(95, "18"), "");
    EXPECT_TRUE(highest) << highest.error().detail;
}
