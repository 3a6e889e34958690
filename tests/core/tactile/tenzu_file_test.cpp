#include <gtest/gtest.h>

#include <memory>

#include "tactile/tenzu_file.h"
#include "piece_codes.h"

using namespace vorn;

namespace {

std::unique_ptr<Tenzu> Render(const Position& pos) {
    auto t = std::make_unique<Tenzu>();
    RenderTenzu(pos, *t);
    return t;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

TEST(TenzuFile, HeaderRows) {
    Position holding;
    holding.sente[HandKI] = 1;
    const struct {
        const Position pos;
        Layout layout;
        const char* header;
    } cases[] = {
        {Position{}, Layout::IJ, "RUVOIJA4,0,480"}, {Position{}, Layout::A4, "RUVOA4,31,675"},
        {Position{}, Layout::B5, "RUVOB5,31,634"},  {holding, Layout::IJ, "RUVOIJA4,0,512"},
        {holding, Layout::A4, "RUVOA4,31,715"},     {holding, Layout::B5, "RUVOB5,31,665"},
    };
    for (const auto& c : cases) {
        const std::string text = TenzuFileText(*Render(c.pos), c.layout);
        EXPECT_EQ(Lines(text)[0], c.header);
        EXPECT_EQ(text.find("\r\n"), std::string(c.header).size());  // first line end right after the header
        EXPECT_NE(text.back(), '\n');
    }
}

TEST(TenzuFile, InkJetFileIsOneRunOfKindTwo) {
    auto t = Render(Position{});
    const std::string file = TenzuFileText(*t, Layout::IJ);
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 13), "2AJ@@BH@@BM@@");  // dots (36,0), (60,0), (65,0)
    EXPECT_EQ((lines[1].size() - 1) % 4, 0u);

    const std::string clip = TenzuClipText(*t, Layout::IJ);
    EXPECT_EQ(clip, "\r\n" + lines[1]);
}

TEST(TenzuFile, A4RunsAlternateKindsAndCodeLargeCoordinates) {
    Position pos;
    pos.sente[HandFU] = 18;
    pos.Ban[0][0] = PieceCode(104);
    for (Layout layout : {Layout::A4, Layout::B5}) {
        const auto lines = Lines(TenzuFileText(*Render(pos), layout));
        ASSERT_GT(lines.size(), 3u);
        for (size_t i = 1; i < lines.size(); ++i) {
            ASSERT_GE(lines[i].size(), 5u);
            EXPECT_TRUE(lines[i][0] == '1' || lines[i][0] == '2');
            EXPECT_EQ((lines[i].size() - 1) % 4, 0u);
            for (char ch : lines[i].substr(1)) EXPECT_TRUE(ch >= '@' && ch <= '[') << ch;
            if (i > 1) {
                EXPECT_NE(lines[i][0], lines[i - 1][0]);
            }
        }
        EXPECT_EQ(lines[1][0], '2');  // the heading comes first
    }
    // The first player's hand row of the A4 picture: the 歩 cell's first dot at (0, 701) is @@ZY.
    const std::string a4 = TenzuFileText(*Render(pos), Layout::A4);
    EXPECT_NE(a4.find("@@ZY"), std::string::npos);
    const std::string clip = TenzuClipText(*Render(pos), Layout::B5);
    EXPECT_EQ(clip.substr(0, 3), "\r\n2");
}
