// Braille records: the cells and readings of braille-record.md, its examples, the document's
// layout at its edges, the three files, and the endings and starts the readers give.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "tactile/braille_cells.h"
#include "tactile/braille_files.h"
#include "tactile/braille_pages.h"
#include "load_input.h"
#include "tactile/braille_record.h"
#include "records/game_record.h"
#include "tactile/tenzu.h"
#include "io/text_decode.h"
#include "io/paths.h"

using namespace vorn;

namespace {

BrailleCells Dots(std::initializer_list<const char*> cells) {
    BrailleCells out;
    for (const char* dots : cells) {
        BrailleCell c = 0;
        for (const char* p = dots; *p; ++p)
            if (*p >= '1' && *p <= '6') c |= static_cast<BrailleCell>(1 << (*p - '1'));
        out.push_back(c);
    }
    return out;
}

BrailleCells Cells(const char* utf8) { return CellsOfText(U32(utf8)); }

GameRecord Record(std::string_view text, RecordFormat format) {
    const Result<GameRecord> record = ReadGameRecord(text, "", format);
    EXPECT_TRUE(record.ok());
    return record ? *record : GameRecord{};
}

// A KIF record of the standard start from moves written KIF style, and a special move.
std::string Kif(std::initializer_list<const char*> moves, const char* special = nullptr) {
    std::string out = "手合割：平手\n手数----指手---------消費時間--\n";
    int n = 0;
    for (const char* m : moves) out += std::to_string(++n) + " " + m + "\n";
    if (special) out += std::to_string(++n) + " " + special + "\n";
    return out;
}

// The page line of page n: blank cells, then 数符 and the number, its last digit in cell W.
BrailleCells PageLine(size_t n, int width) {
    BrailleCells number = Cells(std::to_string(n).c_str());
    BrailleCells line(static_cast<size_t>(width) - number.size(), kBlankCell);
    line.insert(line.end(), number.begin(), number.end());
    return line;
}

// The expected .txt of pages given as ink lines (the page lines are added here, each page's
// first).
std::string ExpectedTxt(const std::vector<std::vector<const char*>>& pages, int width, int lines) {
    std::string out;
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p) out += '\f';
        out += UnicodeBraille(PageLine(p + 1, width)) + "\n";
        for (int l = 0; l < lines - 1; ++l) {
            if (l < static_cast<int>(pages[p].size())) out += UnicodeBraille(Cells(pages[p][static_cast<size_t>(l)]));
            out += '\n';
        }
    }
    return out;
}

std::string Txt(const GameRecord& record, BrailleOptions options = {}) {
    return BrailleTxt(BuildBrailleDocument(record, options));
}

}  // namespace

TEST(BrailleCells, KanaAndNumbersAsTheNotationFixesThem) {
    struct Case {
        const char* text;
        BrailleCells cells;
    } cases[] = {
        {"アイウエオ", Dots({"1", "12", "14", "124", "24"})},
        {"カサタナハマラ", Dots({"16", "156", "135", "13", "136", "1356", "15"})},
        {"ヤユヨワヲン", Dots({"34", "346", "345", "3", "35", "356"})},
        {"ギ", Dots({"5", "126"})},
        {"ペ", Dots({"6", "12346"})},
        {"キョ", Dots({"4", "246"})},
        {"リュ", Dots({"4", "145"})},
        {"チュ", Dots({"4", "1345"})},
        {"ギョ", Dots({"45", "246"})},
        {"ジュ", Dots({"45", "1456"})},
        {"ドー", Dots({"5", "2345", "25"})},
        {"ッ", Dots({"2"})},
        {"1234567890", Dots({"3456", "1", "12", "14", "145", "15", "124", "1245", "125", "24", "245"})},
        {"1 2", Dots({"3456", "1", "", "3456", "12"})},
        // つなぎ符 before a kana of the ア and ラ rows after a digit, not before others.
        {"55ウマ", Dots({"3456", "15", "15", "36", "14", "1356"})},
        {"5ラ", Dots({"3456", "15", "36", "15"})},
        {"76フ", Dots({"3456", "1245", "124", "1346"})},
        {"28リュー", Dots({"3456", "12", "125", "4", "145", "25"})},
        {"5ギ", Dots({"3456", "15", "5", "126"})},
    };
    for (const Case& c : cases) EXPECT_EQ(Cells(c.text), c.cells) << c.text;
    // The examples as Unicode braille.
    EXPECT_EQ(UnicodeBraille(Cells("76フ")), "⠼⠛⠋⠭");
    EXPECT_EQ(UnicodeBraille(Cells("55ウマ")), "⠼⠑⠑⠤⠉⠵");
}

TEST(BrailleCells, TheDotPictureCellsAgreeWithTheKanaTable) {
    for (int d = 0; d <= 9; ++d) EXPECT_EQ(DigitCell(d), SuujiCell[static_cast<size_t>(d)]);
    EXPECT_EQ(Cells("バンメン"), (BrailleCells{16, 37, 52, 63, 52}));
    EXPECT_EQ(Cells("ゴテ"), (BrailleCells{16, 42, 31}));
    EXPECT_EQ(Cells("センテ"), (BrailleCells{59, 52, 31}));
    EXPECT_EQ(Cells("1").front(), 60);
}

TEST(BrailleCells, BrailleAscii) {
    EXPECT_EQ(AsciiOfCell(0), ' ');
    EXPECT_EQ(AsciiOfCell(kNumberSignCell), '#');
    EXPECT_EQ(AsciiOfCell(1), 'A');
    EXPECT_EQ(AsciiOfCell(0x3F), '=');
    EXPECT_EQ(UnicodeOfCell(0x3F), U'\u283F');
}

TEST(BrailleCells, UserTextIsKanaDigitsAndBlanks) {
    struct Case {
        const char* in;
        const char* out;
    } ok[] = {
        {"はぶ　よしはる", "ハブ ヨシハル"},
        {"ﾊﾌﾞ ﾖｼﾊﾙ", "ハブ ヨシハル"},
        {"ﾎﾟﾝ", "ポン"},
        {"だい３６き", "ダイ36キ"},
        {"  きょう  ", "キョウ"},
        {"リューオー", "リューオー"},
        {"ｷｮｰ", "キョー"},
    };
    for (const Case& c : ok) {
        const auto text = CheckKanaText(c.in);
        ASSERT_TRUE(text) << c.in << ": " << text.error().detail;
        EXPECT_EQ(EncodeUtf8(*text), c.out);
    }
    EXPECT_FALSE(CheckKanaText("ゔぃ"));  // ィ after ヴ is not written
    EXPECT_EQ(EncodeUtf8(*CheckKanaText("")), "");
    for (const auto& [in, named] : std::initializer_list<std::pair<const char*, const char*>>{{"羽生", "羽"},
                                                                                              {"はぶA", "A"},
                                                                                              {"ャ", "ャ"},
                                                                                              {"ファ", "ァ"},
                                                                                              {"はぶ・よしはる", "・"},
                                                                                              {"ｶﾟ", "ﾟ"},
                                                                                              {"ﾞ", "ﾞ"},
                                                                                              {"ゕ", "ゕ"},
                                                                                              {"キャャ", "ャ"}}) {
        const auto text = CheckKanaText(in);
        ASSERT_FALSE(text) << in;
        EXPECT_NE(ErrorText(text.error()).find(std::string("「") + named + "」"), std::string::npos) << ErrorText(text.error());
    }
}

// Every piece, relative word and action has its reading.
TEST(BrailleReadings, MoveWords) {
    struct Case {
        const char* move;
        const char* reading;
    } cases[] = {
        // the examples of the notation
        {"▲７六歩", "76フ"},
        {"△同　銀", "ドーギン"},
        {"▲５五角打", "55カクウツ"},
        {"▲２八龍", "28リュー"},
        {"△５五馬", "55ウマ"},
        {"▲５八金上", "58キンアガル"},
        {"▲３三銀不成", "33ギンナラズ"},
        {"▲２二角成", "22カクナリ"},
        // every piece
        {"▲１九香", "19キョー"},
        {"▲２九桂", "29ケイ"},
        {"▲４九金", "49キン"},
        {"▲２八飛", "28ヒシャ"},
        {"▲５九玉", "59ギョク"},
        {"△５一王", "51ギョク"},
        {"▲４三と", "43ト"},
        {"▲１二成香", "12ナリキョー"},
        {"▲２二成桂", "22ナリケイ"},
        {"▲３二成銀", "32ナリギン"},
        {"▲２八竜", "28リュー"},
        // every relative word, alone and together
        {"▲５八金右", "58キンミギ"},
        {"▲５八金左", "58キンヒダリ"},
        {"▲５八金直", "58キンスグ"},
        {"▲５八金寄", "58キンヨル"},
        {"▲５八金引", "58キンヒク"},
        {"▲５八金左上", "58キンヒダリアガル"},
        {"△同　金右寄", "ドーキンミギヨル"},
        {"▲２三桂左成", "23ケイヒダリナリ"},
        {"▲２三桂右不成", "23ケイミギナラズ"},
        {"△同金", "ドーキン"},
        {"", ""},
        {"▲", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeUtf8(MoveReading(c.move)), c.reading) << c.move;
}

TEST(BrailleRecord, TheDocumentOfAShortGame) {
    // 打 is not written where no bishop on the board could reach 5五.
    const GameRecord record =
        Record(Kif({"７六歩(77)", "３四歩(33)", "２二角成(88)", "同　銀(31)", "５五角打"}, "投了"), RecordFormat::Kif);
    EXPECT_EQ(Txt(record),
              ExpectedTxt({{"      キフ", "ヒラテ", "1 76フ 34フ 22カクナリ ドーギン", "5 55カク", "マデ 5テデ センテノ カチ"}},
                          32, 18));
}

TEST(BrailleRecord, TitlePlayersAndDiagrams) {
    const GameRecord record = Record(Kif({"７六歩(77)", "３四歩(33)", "２六歩(27)"}), RecordFormat::Kif);
    BrailleOptions options;
    options.title = U"ダイ1キョク";
    options.sente = U"ヤマダ";
    options.gote = U"サトー";
    options.diagrams = {0, 2};
    const BrailleDocument doc = BuildBrailleDocument(record, options);
    // Diagram 1 at move 0 is a line of its own; diagram 2 is captioned with the move it follows.
    EXPECT_EQ(BrailleTxt(doc), ExpectedTxt({{"      ダイ1キョク", "センテ ヤマダ", "ゴテ サトー", "ヒラテ", "ズ1", "1 76フ 34フ",
                                             "ズ2 34フマデ", "3 26フ", "マデ 3テ"}},
                                           32, 18));
    ASSERT_EQ(doc.diagrams.size(), 2u);
    EXPECT_EQ(doc.diagrams[0].move, 0);
    EXPECT_EQ(doc.diagrams[1].number, 2);
    EXPECT_EQ(doc.diagrams[1].move, 2);
    EXPECT_EQ(DiagramPosition(record, 2).number, 2);
    Position after = record.PositionAfter(2);
    after.number = 2;  // a diagram carries its move as the board number
    EXPECT_EQ(DiagramPosition(record, 2), after);
}

TEST(BrailleRecord, LayoutEdges) {
    const GameRecord record = Record(Kif({"７六歩(77)", "３四歩(33)", "２六歩(27)"}, "中断"), RecordFormat::Kif);
    // "1 76フ 34フ 26フ" is 17 cells: it just fits in 17 and not in 16.
    BrailleOptions options;
    options.width = 17;
    EXPECT_EQ(Txt(record, options), ExpectedTxt({{"      キフ", "ヒラテ", "1 76フ 34フ 26フ", "マデ 3テデ チューダン"}}, 17, 18));
    // The end line, 16 cells, just fits in 16.
    options.width = 16;
    EXPECT_EQ(Txt(record, options),
              ExpectedTxt({{"      キフ", "ヒラテ", "1 76フ 34フ", "3 26フ", "マデ 3テデ チューダン"}}, 16, 18));
    // A diagram at the last move: its caption comes before the end.
    options.width = 32;
    options.diagrams = {3};
    EXPECT_EQ(Txt(record, options),
              ExpectedTxt({{"      キフ", "ヒラテ", "1 76フ 34フ 26フ", "ズ1 26フマデ", "マデ 3テデ チューダン"}}, 32, 18));
    // A page that ends on the end line: no empty page after it; one line fewer and the end
    // line is the next page's first below its page line.
    options.diagrams = {};
    options.lines = 5;
    EXPECT_EQ(Txt(record, options), ExpectedTxt({{"      キフ", "ヒラテ", "1 76フ 34フ 26フ", "マデ 3テデ チューダン"}}, 32, 5));
    options.lines = 4;
    EXPECT_EQ(Txt(record, options),
              ExpectedTxt({{"      キフ", "ヒラテ", "1 76フ 34フ 26フ"}, {"マデ 3テデ チューダン"}}, 32, 4));
}

// The rules a print record keeps: no line opens with a bare ドー (after a line break, a page
// turn or a caption, the square comes first), a diagram after a move is captioned with that move
// and マデ while one at move 0 is ズN alone, and the sides of a start where △ moves first are シタテ
// and ウワテ.
TEST(BrailleRecord, LineStartsCaptionsAndSidesAsPrintWritesThem) {
    const GameRecord game =
        Record(Kif({"７六歩(77)", "３四歩(33)", "２二角成(88)", "同　銀(31)", "５五角打"}, "投了"), RecordFormat::Kif);
    // Set-up positions: the standard pieces with △ to move, and 飛車落ち's pieces with ▲ to move.
    const GameRecord goteFirst = Record("PI\n-\n-3334FU\n+2726FU\n%TORYO\n", RecordFormat::Csa);
    const GameRecord senteFirst = Record("PI82HI\n+\n+7776FU\n%TORYO\n", RecordFormat::Csa);
    const GameRecord threePieces = Record("手合割：三枚落ち\n1 ６二銀(71)\n2 投了\n", RecordFormat::Kif);
    struct Case {
        const char* what;
        const GameRecord* record;
        int width, lines;
        std::vector<int> diagrams;
        bool names;
        std::vector<std::vector<const char*>> pages;
    } cases[] = {
        {"a 同 that does not fit its line", &game, 26, 18, {}, false,
         {{"      キフ", "ヒラテ", "1 76フ 34フ 22カクナリ", "4 22ドーギン 55カク", "マデ 5テデ センテノ カチ"}}},
        {"a 同 after a page turn", &game, 26, 4, {}, false,
         {{"      キフ", "ヒラテ", "1 76フ 34フ 22カクナリ"}, {"4 22ドーギン 55カク", "マデ 5テデ センテノ カチ"}}},
        {"a 同 within its line stays ドー", &game, 32, 4, {}, false,
         {{"      キフ", "ヒラテ", "1 76フ 34フ 22カクナリ ドーギン"}, {"5 55カク", "マデ 5テデ センテノ カチ"}}},
        {"a 同 after a caption", &game, 32, 18, {3}, false,
         {{"      キフ", "ヒラテ", "1 76フ 34フ 22カクナリ", "ズ1 22カクナリマデ", "4 22ドーギン 55カク",
           "マデ 5テデ センテノ カチ"}}},
        {"diagrams at move 0 and at a 同", &game, 32, 18, {0, 4}, false,
         {{"      キフ", "ヒラテ", "ズ1", "1 76フ 34フ 22カクナリ ドーギン", "ズ2 22ドーギンマデ", "5 55カク",
           "マデ 5テデ センテノ カチ"}}},
        {"a set-up position with △ to move", &goteFirst, 32, 18, {0, 2}, true,
         {{"      キフ", "シタテ シモテ", "ウワテ ウエテ", "ズ1", "1 34フ 26フ", "ズ2 26フマデ", "マデ 2テデ シタテノ カチ"}}},
        {"a set-up position with ▲ to move", &senteFirst, 32, 18, {}, true,
         {{"      キフ", "センテ シモテ", "ゴテ ウエテ", "ズ1", "1 76フ", "マデ 1テデ センテノ カチ"}}},
        {"三枚落ち", &threePieces, 32, 18, {1}, true,
         {{"      キフ", "シタテ シモテ", "ウワテ ウエテ", "ズ1", "1 62ギン", "ズ2 62ギンマデ", "マデ 1テデ ウワテノ カチ"}}},
    };
    for (const Case& c : cases) {
        BrailleOptions options;
        options.width = c.width;
        options.lines = c.lines;
        options.diagrams = c.diagrams;
        if (c.names) {
            options.sente = U"シモテ";
            options.gote = U"ウエテ";
        }
        EXPECT_TRUE(CheckBrailleWidth(*c.record, options)) << c.what;
        EXPECT_EQ(Txt(*c.record, options), ExpectedTxt(c.pages, c.width, c.lines)) << c.what;
    }
    EXPECT_TRUE(HandicapSides(threePieces.startBoard));
    EXPECT_TRUE(HandicapSides(goteFirst.startBoard));
    EXPECT_FALSE(HandicapSides(senteFirst.startBoard));
    EXPECT_FALSE(HandicapSides(game.startBoard));
    // The default page is the double-sided book's, 32 × 18.
    EXPECT_EQ(BrailleOptions{}.width, 32);
    EXPECT_EQ(BrailleOptions{}.lines, 18);
}

// A move is never split, nor any other word: a width that cannot hold a line start of the record
// (its number, a blank, the move with its square before ドー), a caption, a title word after its
// six blanks or a word of a name is refused, naming the longest and the width it needs. At that
// width no line ends with a cell that begins a kana or a number.
TEST(BrailleRecord, AWidthThatWouldCutAWordIsRefused) {
    // ▲５三銀左不成 (1 53ギンヒダリナラズ: 17 cells) cut at 16 left a 濁音符 at the line's end.
    const GameRecord silver = Record("position sfen 4k4/9/9/3S1S3/9/9/9/9/4K4 b - 1 moves 6d5c", RecordFormat::Usi);
    std::string usi = "position sfen 4k4/9/9/3S1S3/9/9/9/9/4K4 b - 1 moves";
    for (int i = 0; i < 25; ++i) usi += " 5i5h 5a5b 5h5i 5b5a";
    const GameRecord late = Record(usi + " 6d5c", RecordFormat::Usi);
    const GameRecord game =
        Record(Kif({"７六歩(77)", "３四歩(33)", "２二角成(88)", "同　銀(31)", "５五角打"}, "投了"), RecordFormat::Kif);
    const GameRecord threePieces = Record("手合割：三枚落ち\n1 ６二銀(71)\n2 投了\n", RecordFormat::Kif);
    struct Case {
        const GameRecord* record;
        int width;
        std::vector<int> diagrams;
        const char32_t* title;
        const char32_t* sente;
        const char* refusal;  // nullptr: it fits
    } cases[] = {
        {&silver, 16, {}, U"", U"", "「1手目 ▲５三銀左不成」は 1 行 16 マスに入りません（17 マス以上にしてください）"},
        {&silver, 17, {}, U"", U"", nullptr},
        {&late, 18, {}, U"", U"", "「101手目 ▲５三銀左不成」は 1 行 18 マスに入りません（19 マス以上にしてください）"},
        {&late, 19, {}, U"", U"", nullptr},
        // ズ2 53ギンヒダリナラズマデ (ズ1 is the set-up start)
        {&silver, 21, {1}, U"", U"", "「第2図は▲５三銀左不成まで」は 1 行 21 マスに入りません（22 マス以上にしてください）"},
        {&silver, 22, {1}, U"", U"", nullptr},
        // ズ1 22ドーギンマデ: the square of the 同 counts.
        {&game, 16, {4}, U"", U"", "「第1図は△同　銀まで」は 1 行 16 マスに入りません（17 マス以上にしてください）"},
        {&game, 17, {4}, U"", U"", nullptr},
        // A title word after six blanks; two words go on two lines.
        {&game, 24, {}, U"ジュゲムジュゲムゴコーノスリキレ", U"",
         "題名の「ジュゲムジュゲムゴコーノスリキレ」は 1 行 24 マスに入りません（25 マス以上にしてください）"},
        {&game, 25, {}, U"ジュゲムジュゲムゴコーノスリキレ", U"", nullptr},
        {&game, 16, {}, U"ジュゲムジュゲム ゴコーノスリキレ", U"", nullptr},
        {&game, 16, {}, U"", U"アイウエオカキクケコサシスセソタチ",
         "先手の名前の「アイウエオカキクケコサシスセソタチ」は 1 行 16 マスに入りません（17 マス以上にしてください）"},
        {&threePieces, 16, {}, U"", U"アイウエオカキクケコサシスセソタチ",
         "下手の名前の「アイウエオカキクケコサシスセソタチ」は 1 行 16 マスに入りません（17 マス以上にしてください）"},
        // The longest is named: the caption (22) before the move (17).
        {&silver, 16, {1}, U"", U"", "「第2図は▲５三銀左不成まで」は 1 行 16 マスに入りません（22 マス以上にしてください）"},
    };
    const BrailleCells prefixes = Dots({"3456", "5", "6", "4", "45", "46", "36"});
    for (const Case& c : cases) {
        BrailleOptions options;
        options.width = c.width;
        options.diagrams = c.diagrams;
        options.title = c.title;
        options.sente = c.sente;
        const Result<void> fits = CheckBrailleWidth(*c.record, options);
        const std::string context = std::to_string(c.width) + " " + EncodeUtf8(c.title) + EncodeUtf8(c.sente);
        if (c.refusal) {
            ASSERT_FALSE(fits) << context;
            EXPECT_EQ(fits.error().kind, ErrorKind::Usage);
            EXPECT_EQ(ErrorText(fits.error()), c.refusal);
        } else {
            EXPECT_TRUE(fits) << context << ": " << ErrorText(fits.error());
        }
        // Even a refused width gives no line longer than W; a width that fits cuts no word.
        const BrailleDocument doc = BuildBrailleDocument(*c.record, options);
        for (const auto& page : doc.pages)
            for (const BrailleLine& line : page) {
                EXPECT_LE(static_cast<int>(line.cells.size()), c.width) << context;
                if (!c.refusal && !line.cells.empty()) {
                    EXPECT_EQ(std::count(prefixes.begin(), prefixes.end(), line.cells.back()), 0) << context << EncodeUtf8(line.text);
                }
            }
    }
    // The move that needs 17 stands whole on its line at 17.
    BrailleOptions seventeen;
    seventeen.width = 17;
    EXPECT_EQ(Txt(silver, seventeen), ExpectedTxt({{"      キフ", "ズ1", "1 53ギンヒダリナラズ", "マデ 1テ"}}, 17, 18));
}

TEST(BrailleRecord, EndLines) {
    // After two moves the first player is to move: 投了 there is a win of the second player.
    struct Case {
        const char* special;
        const char* end;
    } cases[] = {
        {"投了", "マデ 2テデ ゴテノ カチ"},       {"詰み", "マデ 2テデ ゴテノ カチ"},
        {"切れ負け", "マデ 2テデ ゴテノ カチ"},   {"反則負け", "マデ 2テデ ゴテノ カチ"},
        {"反則勝ち", "マデ 2テデ センテノ カチ"}, {"入玉勝ち", "マデ 2テデ センテノ カチ"},
        {"千日手", "マデ 2テデ センニチテ"},      {"持将棋", "マデ 2テデ ジショーギ"},
        {"中断", "マデ 2テデ チューダン"},        {"不詰", "マデ 2テデ フヅメ"},
        {"封じ手", "マデ 2テデ チューダン"},      {nullptr, "マデ 2テ"},
    };
    for (const Case& c : cases) {
        const GameRecord record = Record(Kif({"７六歩(77)", "３四歩(33)"}, c.special), RecordFormat::Kif);
        EXPECT_EQ(Txt(record), ExpectedTxt({{"      キフ", "ヒラテ", "1 76フ 34フ", c.end}}, 32, 18)) << c.end;
    }
    // The examples of the notation.
    for (const char* end : {"マデ 76テデ センテノ カチ", "マデ 120テデ センニチテ", "マデ 30テ"})
        EXPECT_FALSE(Cells(end).empty());
}

TEST(BrailleRecord, EndingsOfEveryFormat) {
    struct Case {
        RecordFormat format;
        const char* text;
        GameEnd ending;
        std::optional<Side> winner;
    } cases[] = {
        {RecordFormat::Ki2, "▲７六歩 △３四歩\nまで2手で後手の勝ち\n", GameEnd::Resign, Side::Gote},
        {RecordFormat::Ki2, "▲７六歩\nまで1手で時間切れにより先手の勝ち\n", GameEnd::TimeUp, Side::Sente},
        {RecordFormat::Ki2, "▲７六歩\nまで1手で詰み\n", GameEnd::Mate, Side::Sente},
        {RecordFormat::Ki2, "▲７六歩\nまで1手で中断\n", GameEnd::Interrupted, std::nullopt},
        {RecordFormat::Ki2, "▲７六歩\nまで1手で千日手\n", GameEnd::Repetition, std::nullopt},
        {RecordFormat::Ki2, "▲７六歩\nまで1手で持将棋\n", GameEnd::Jishogi, std::nullopt},
        {RecordFormat::Ki2, "▲７六歩 △３四歩\nまで2手で先手の反則負け\n", GameEnd::IllegalLoss, Side::Gote},
        {RecordFormat::Ki2, "▲７六歩 △３四歩\nまで2手で先手の反則勝ち\n", GameEnd::IllegalWin, Side::Sente},
        {RecordFormat::Ki2, "▲７六歩 △３四歩\nまで2手で先手の入玉勝ち\n", GameEnd::EnteringWin, Side::Sente},
        {RecordFormat::Ki2, "▲７六歩\n", GameEnd::None, std::nullopt},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%TORYO\n", GameEnd::Resign, Side::Sente},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%CHUDAN\n", GameEnd::Interrupted, std::nullopt},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%SENNICHITE\n", GameEnd::Repetition, std::nullopt},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%JISHOGI\n", GameEnd::Jishogi, std::nullopt},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%TSUMI\n", GameEnd::Mate, Side::Sente},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%TIME_UP,T3\n", GameEnd::TimeUp, Side::Sente},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%KACHI\n", GameEnd::EnteringWin, Side::Gote},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%ILLEGAL_MOVE\n", GameEnd::IllegalLoss, Side::Sente},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%+ILLEGAL_ACTION\n", GameEnd::IllegalLoss, Side::Gote},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n%-ILLEGAL_ACTION\n", GameEnd::IllegalLoss, Side::Sente},
        {RecordFormat::Csa, "PI\n+\n+7776FU\n", GameEnd::None, std::nullopt},
        {RecordFormat::Jkf,
         R"({"header":{},"moves":[{},{"move":{"from":{"x":7,"y":7},"to":{"x":7,"y":6},"color":0,"piece":"FU"}},{"special":"TORYO"}]})",
         GameEnd::Resign, Side::Sente},
        {RecordFormat::Jkf, R"({"header":{},"moves":[{},{"special":"SENNICHITE"}]})", GameEnd::Repetition, std::nullopt},
        {RecordFormat::Kif, "手合割：平手\n1 ７六歩(77)\n2 投了\nまで1手で先手の勝ち\n", GameEnd::Resign, Side::Sente},
        {RecordFormat::Kif, "手合割：平手\n1 ７六歩(77)\nまで1手で先手の勝ち\n", GameEnd::Resign, Side::Sente},
    };
    for (const Case& c : cases) {
        const GameRecord record = Record(c.text, c.format);
        EXPECT_EQ(record.ending, c.ending) << c.text;
        EXPECT_EQ(record.winner, c.winner) << c.text;
    }
}

TEST(BrailleRecord, StartsAreKnownByTheirPosition) {
    // 二枚落ち set out piece by piece in CSA: 上手 moves first.
    const char* csa =
        "P1-KY-KE-GI-KI-OU-KI-GI-KE-KY\n"
        "P2 *  *  *  *  *  *  *  *  * \n"
        "P3-FU-FU-FU-FU-FU-FU-FU-FU-FU\n"
        "P4 *  *  *  *  *  *  *  *  * \n"
        "P5 *  *  *  *  *  *  *  *  * \n"
        "P6 *  *  *  *  *  *  *  *  * \n"
        "P7+FU+FU+FU+FU+FU+FU+FU+FU+FU\n"
        "P8 * +KA *  *  *  *  * +HI * \n"
        "P9+KY+KE+GI+KI+OU+KI+GI+KE+KY\n"
        "-\n-6162KI\n%TORYO\n";
    const GameRecord two = Record(csa, RecordFormat::Csa);
    EXPECT_EQ(StartOf(two.startBoard).kind, StartKind::Handicap);
    EXPECT_EQ(StartOf(two.startBoard).name, U"二枚落ち");
    BrailleOptions options;
    options.sente = U"シモテ";
    options.gote = U"ウエテ";
    EXPECT_EQ(
        Txt(two, options),
        ExpectedTxt({{"      キフ", "シタテ シモテ", "ウワテ ウエテ", "ニマイオチ", "1 62キン", "マデ 1テデ ウワテノ カチ"}}, 32,
                    18));
    for (const auto& [name, reading] :
         std::initializer_list<std::pair<const char*, const char*>>{{"香落ち", "キョーオチ"},
                                                                    {"右香落ち", "ミギキョーオチ"},
                                                                    {"角落ち", "カクオチ"},
                                                                    {"飛車落ち", "ヒシャオチ"},
                                                                    {"飛香落ち", "ヒキョーオチ"},
                                                                    {"二枚落ち", "ニマイオチ"},
                                                                    {"四枚落ち", "ヨンマイオチ"},
                                                                    {"六枚落ち", "ロクマイオチ"},
                                                                    {"八枚落ち", "ハチマイオチ"},
                                                                    {"十枚落ち", "ジューマイオチ"}}) {
        const GameRecord record = Record(std::string("手合割：") + name + "\n手数----指手--\n", RecordFormat::Kif);
        EXPECT_EQ(Txt(record), ExpectedTxt({{"      キフ", reading, "マデ 0テ"}}, 32, 18)) << name;
    }
    // Any other start is a diagram at move 0 (ズ1 in place of the start's name, with no move).
    const GameRecord three = Record("手合割：三枚落ち\n手数----指手--\n", RecordFormat::Kif);
    options.diagrams = {0};
    const BrailleDocument doc = BuildBrailleDocument(three, options);
    EXPECT_EQ(BrailleTxt(doc), ExpectedTxt({{"      キフ", "シタテ シモテ", "ウワテ ウエテ", "ズ1", "マデ 0テ"}}, 32, 18));
    EXPECT_EQ(doc.diagrams.size(), 1u);
    const GameRecord midGame =
        Record("sfen lnsgkgsnl/1r5b1/ppppppppp/9/9/2P6/PP1PPPPPP/1B5R1/LNSGKGSNL w - 2 moves 3c3d", RecordFormat::Usi);
    EXPECT_EQ(Txt(midGame), ExpectedTxt({{"      キフ", "ズ1", "1 34フ", "マデ 1テ"}}, 32, 18));
}

TEST(BrailleRecord, PagesAndPageNumbers) {
    std::vector<const char*> moves;
    for (int i = 0; i < 20; ++i) {
        moves.push_back("４八玉(59)");
        moves.push_back("６二玉(51)");
        moves.push_back("５九玉(48)");
        moves.push_back("５一玉(62)");
    }
    std::string kif = "手合割：平手\n";
    for (size_t i = 0; i < moves.size(); ++i) kif += std::to_string(i + 1) + " " + moves[i] + "\n";
    const BrailleDocument doc = BuildBrailleDocument(Record(kif, RecordFormat::Kif), BrailleOptions{});
    ASSERT_GE(doc.pages.size(), 2u);
    EXPECT_EQ(doc.lines, 18);  // the default: the page of a double-sided book
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        ASSERT_EQ(doc.pages[p].size(), 18u);
        const BrailleCells& number = doc.pages[p].front().cells;
        EXPECT_EQ(number.size(), 32u);
        EXPECT_EQ(number[32 - 2], kNumberSignCell);
        EXPECT_EQ(number.back(), DigitCell(static_cast<int>(p + 1)));
        for (const BrailleLine& line : doc.pages[p]) EXPECT_LE(line.cells.size(), 32u);
    }
    const std::string txt = BrailleTxt(doc);
    EXPECT_EQ(std::count(txt.begin(), txt.end(), '\f'), static_cast<long>(doc.pages.size()) - 1);
    EXPECT_EQ(std::count(txt.begin(), txt.end(), '\n'), static_cast<long>(doc.pages.size()) * 18);
}

TEST(BrailleFiles, BrfAndPefHoldTheSamePages) {
    const GameRecord record = Record(Kif({"７六歩(77)", "３四歩(33)"}, "投了"), RecordFormat::Kif);
    BrailleOptions options;
    options.lines = 4;
    const BrailleDocument doc = BuildBrailleDocument(record, options);
    // The page line first: the page number 数符 1 is "#A"; then the title, キ 1-2-6 ("<"),
    // フ 1-3-4-6 ("X").
    const std::string brf = BrailleBrf(doc);
    EXPECT_EQ(brf.substr(0, 44), std::string(30, ' ') + "#A\r\n      <X\r\n");
    EXPECT_NE(brf.find("\r\n\f" + std::string(30, ' ') + "#B\r\n"), std::string::npos);
    // The same pages, cell for cell, as the .txt.
    const std::u32string txt = U32(BrailleTxt(doc));
    std::string fromTxt;
    for (const char32_t c : txt) {
        if (c == U'\n')
            fromTxt += "\r\n";
        else if (c == U'\f')
            fromTxt += '\f';
        else
            fromTxt += AsciiOfCell(static_cast<BrailleCell>(c - 0x2800));
    }
    EXPECT_EQ(brf, fromTxt);

    const std::string pef = BraillePef(doc);
    EXPECT_EQ(pef.substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    for (const char* part :
         {"<pef version=\"2008-1\" xmlns=\"http://www.daisy.org/ns/2008/pef\">", "<dc:format>application/x-pef+xml</dc:format>",
          "<dc:identifier>vorn-", "<dc:title>キフ</dc:title>", "<dc:language>ja</dc:language>", "<volume cols=\"32\" rows=\"4\""})
        EXPECT_NE(pef.find(part), std::string::npos) << part;
    std::string rows;  // the rows of every page, as text lines
    size_t pages = 0;
    for (size_t at = 0; (at = pef.find("<page>", at)) != std::string::npos; ++at) ++pages;
    EXPECT_EQ(pages, doc.pages.size());
    for (size_t at = 0; (at = pef.find("<row", at)) != std::string::npos;) {
        if (pef.compare(at, 6, "<row/>") == 0) {
            rows += "\n";
            at += 6;
            continue;
        }
        const size_t end = pef.find("</row>", at);
        rows += pef.substr(at + 5, end - at - 5) + "\n";
        at = end;
    }
    std::string plain = BrailleTxt(doc);
    plain.erase(std::remove(plain.begin(), plain.end(), '\f'), plain.end());
    EXPECT_EQ(rows, plain);
    EXPECT_EQ(BraillePef(doc), pef);  // the same document, the same file
}

TEST(BrailleFiles, ExtensionsChooseTheFile) {
    EXPECT_EQ(BrailleFileKindOf("a.txt"), BrailleFileKind::Txt);
    EXPECT_EQ(BrailleFileKindOf("dir/A.BRF"), BrailleFileKind::Brf);
    EXPECT_EQ(BrailleFileKindOf("x.pef"), BrailleFileKind::Pef);
    EXPECT_EQ(BrailleFileKindOf("x.rvl"), std::nullopt);
    EXPECT_EQ(BrailleFileKindOf("x.pef/y"), std::nullopt);
}

// The cells of a text page read back from a layout's picture.
std::vector<BrailleCells> ReadBack(const Tenzu& t, Layout layout, int width, int lines) {
    const BraillePageGeometry g = BraillePageGeometryOf(layout);
    const RasterView r = t.view(layout);
    const uint8_t kind = layout == Layout::IJ ? 1 : 2;
    std::vector<BrailleCells> out;
    for (int l = 0; l < lines; ++l) {
        BrailleCells line;
        for (int c = 0; c < width; ++c) {
            const int x = g.step * c, y = g.pitch * l;
            BrailleCell cell = 0;
            for (int dot = 0; dot < 6; ++dot)
                if (r.at(x + (dot / 3) * g.across, y + (dot % 3) * g.down) == kind) cell |= static_cast<BrailleCell>(1 << dot);
            line.push_back(cell);
        }
        while (!line.empty() && line.back() == kBlankCell) line.pop_back();
        out.push_back(line);
    }
    return out;
}

TEST(BraillePages, WhatEachLayoutHolds) {
    EXPECT_EQ(BraillePageGeometryOf(Layout::IJ).width, 30);
    EXPECT_EQ(BraillePageGeometryOf(Layout::IJ).lines, 26);
    EXPECT_EQ(BraillePageGeometryOf(Layout::A4).width, 40);
    EXPECT_EQ(BraillePageGeometryOf(Layout::A4).lines, 27);
    EXPECT_EQ(BraillePageGeometryOf(Layout::B5).width, 32);
    EXPECT_EQ(BraillePageGeometryOf(Layout::B5).lines, 24);
}

TEST(BraillePages, TheCellsReadBackFromThePictureAreTheTextPages) {
    std::string kif = "手合割：平手\n";
    const char* moves[] = {"４八玉(59)", "６二玉(51)", "５九玉(48)", "５一玉(62)"};
    for (int i = 0; i < 120; ++i) kif += std::to_string(i + 1) + " " + moves[i % 4] + "\n";
    kif += "121 千日手\n";
    const GameRecord record = Record(kif, RecordFormat::Kif);
    static Tenzu t;
    for (const Layout layout : {Layout::IJ, Layout::A4, Layout::B5}) {
        const BraillePageGeometry g = BraillePageGeometryOf(layout);
        BrailleOptions options;
        options.width = g.width;
        options.lines = g.lines;
        options.diagrams = {0, 60, 120};
        options.title = U"ダイ1キョク";
        const BrailleDocument doc = BuildBrailleDocument(record, options);
        const std::vector<TactilePage> pages = TactilePages(doc);
        ASSERT_EQ(pages.size(), doc.pages.size() + 3);
        size_t diagrams = 0;
        for (const TactilePage& page : pages) {
            RenderTactilePage(doc, record, page, t, layout);
            if (page.diagram) {
                // The diagram stands after the text page of its reference line.
                EXPECT_EQ(page.index, diagrams++);
                static Tenzu expected;
                RenderTenzuLayout(DiagramPosition(record, doc.diagrams[page.index].move), expected, layout);
                const RasterView a = t.view(layout), b = expected.view(layout);
                EXPECT_TRUE(std::equal(a.data, a.data + a.width * a.height, b.data));
                continue;
            }
            // The page line at the top of the picture, the text below it.
            std::vector<BrailleCells> want;
            for (const BrailleLine& line : doc.pages[page.index]) want.push_back(line.cells);
            EXPECT_EQ(want.front(), PageLine(page.index + 1, g.width));
            EXPECT_EQ(ReadBack(t, layout, g.width, g.lines), want);
        }
        EXPECT_EQ(diagrams, 3u);
    }
}

// A long record with its diagrams is quick: 300 moves, 11 diagrams drawn in A4, the .txt.
TEST(BraillePages, ALongRecordWithDiagramsIsQuick) {
    std::string kif = "手合割：平手\n";
    const char* moves[] = {"４八玉(59)", "６二玉(51)", "５九玉(48)", "５一玉(62)"};
    for (int i = 0; i < 300; ++i) kif += std::to_string(i + 1) + " " + moves[i % 4] + "\n";
    const auto start = std::chrono::steady_clock::now();
    const GameRecord record = Record(kif, RecordFormat::Kif);
    BrailleOptions options;
    options.diagrams = MoveSelection::Parse("0-300/30")->Select(300, kMaxBrailleDiagrams).moves;
    const BrailleDocument doc = BuildBrailleDocument(record, options);
    const std::string txt = BrailleTxt(doc);
    static Tenzu t;
    for (const BrailleDiagram& d : doc.diagrams) RenderTenzuLayout(DiagramPosition(record, d.move), t, Layout::A4);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(doc.diagrams.size(), 11u);
    EXPECT_LT(seconds, 2.0);
}

TEST(BraillePages, FilesAreWrittenTogetherOrNotAtAll) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vorn-together-" + std::to_string(std::random_device{}()));
    fs::create_directory(dir);
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string a = (dir / "a.brf").string(), b = (dir / "a-1.rvl").string();
    { std::ofstream(a) << "old"; }

    // One path twice: refused before anything is written.
    const Result<void> twice = WriteFilesTogether({{a, "new"}, {b, "x"}, {a, "again"}});
    ASSERT_FALSE(twice);
    EXPECT_EQ(ErrorText(twice.error()), "出力ファイル名が重なります: " + a);
    EXPECT_EQ(slurp(a), "old");
    EXPECT_FALSE(fs::exists(b));

    // A target that cannot be written (a folder): the other file keeps its old text.
    fs::create_directory(dir / "folder.rvl");
    const Result<void> refused = WriteFilesTogether({{a, "new"}, {(dir / "folder.rvl").string(), "x"}});
    ASSERT_FALSE(refused);
    EXPECT_NE(ErrorText(refused.error()).find((dir / "folder.rvl").string()), std::string::npos) << ErrorText(refused.error());
    EXPECT_EQ(slurp(a), "old");

    ASSERT_TRUE(WriteFilesTogether({{a, "new"}, {b, "x"}}));
    EXPECT_EQ(slurp(a), "new");
    EXPECT_EQ(slurp(b), "x");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// The pictures an earlier, longer save left: those numbered on from this save's last, up to the
// first number that is not there, in the kind this save writes (pages, or a text's diagrams in
// its layout), and a text's diagrams in the other kind of picture from the first.
TEST(BraillePages, PicturesOfAnEarlierLongerSaveAreFound) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vorn-earlier-" + std::to_string(std::random_device{}()));
    fs::create_directory(dir);
    for (const char* name : {"g-1.rvl", "g-2.rvl", "g-3.rvl", "g-4.rvl", "g-6.rvl", "g-1.rvi", "g-2.rvi", "g-3.rvi", "g-001.rvl",
                             "g-002.rvl", "g-003.rvl", "g-004.rvl"})
        std::ofstream(dir / name) << "old";
    const GameRecord record = Record(Kif({"７六歩(77)", "３四歩(33)", "２六歩(27)"}), RecordFormat::Kif);
    BrailleOptions options;
    options.diagrams = {0, 2};
    const BrailleDocument doc = BuildBrailleDocument(record, options);  // two diagrams, three tactile pages
    using Names = std::vector<std::string>;
    Names found[6];
    const std::pair<const char*, Layout> saves[] = {{"g.txt", Layout::A4}, {"g.PEF", Layout::B5}, {"g.brf", Layout::IJ},
                                                    {"g.rvl", Layout::A4}, {"g.rvi", Layout::IJ}, {"other.txt", Layout::A4}};
    for (size_t i = 0; i < std::size(saves); ++i)
        for (const std::string& file : EarlierPicturesBeyond(doc, (dir / saves[i].first).string(), saves[i].second))
            found[i].emplace_back(FileNameOf(file));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    ASSERT_EQ(TactilePages(doc).size(), 3u);
    EXPECT_EQ(found[0], (Names{"g-3.rvl", "g-4.rvl", "g-1.rvi", "g-2.rvi", "g-3.rvi"}));  // g-6 is past a gap
    EXPECT_EQ(found[1], found[0]);
    EXPECT_EQ(found[2], (Names{"g-3.rvi", "g-1.rvl", "g-2.rvl", "g-3.rvl", "g-4.rvl"}));
    EXPECT_EQ(found[3], Names{"g-004.rvl"});
    EXPECT_EQ(found[4], Names{});
    EXPECT_EQ(found[5], Names{});
    EXPECT_EQ(EarlierPicturesText({"d/g-004.rvl"}), "前に保存した点図 g-004.rvl は、今回の保存には含まれません（そのまま残しています）。");
    EXPECT_EQ(EarlierPicturesText({"d/g-3.rvl", "d/g-4.rvl"}),
              "前に保存した点図 2 ファイル（g-3.rvl、g-4.rvl）は、今回の保存には含まれません（そのまま残しています）。");
    EXPECT_EQ(EarlierPicturesText({"d/g-3.rvl", "d/g-4.rvl", "d/g-1.rvi", "d/g-2.rvi"}),
              "前に保存した点図 4 ファイル（g-3.rvl、g-4.rvl、g-1.rvi …）は、今回の保存には含まれません（そのまま残しています）。");
}

// One request, one check for both faces: the layout against the kind of file, and a page
// against the picture or the embosser's paper (a size not set follows it, a size set is
// refused), each refusal one sentence with the face's own hint.
TEST(BrailleRequest, ThePageIsCheckedByOneRuleWithEachFacesHint) {
    using enum BrailleFace;
    using enum BrailleOutput;
    const BraillePageGeometry a4 = BraillePageGeometryOf(Layout::A4);
    const std::string a4Holds = "A4 の頁に入るのは 1 行 " + std::to_string(a4.width) + " マス、" + std::to_string(a4.lines) + " 行までです";
    struct Case {
        BrailleFace face;
        BrailleOutput output;
        std::optional<Layout> layout;
        EmbosserModel embosser;
        int width, lines;  // 0: not set
        std::string refusal;  // empty: taken
        Layout layoutTaken = Layout::A4;
        int widthTaken = 0, linesTaken = 0;
    };
    const Case cases[] = {
        // .rvl with IJ, and .rvi with A4 or B5: refused, naming the kind that fits.
        {CommandLine, Rvl, Layout::IJ, {}, 0, 0, ".rvl の頁は a4 か b5 のレイアウトです（.rvi が ij）。"},
        {Dialog, Rvl, Layout::IJ, {}, 0, 0,
         ".rvl の頁は a4 か b5 のレイアウトです（.rvi が ij）。ＩＪ の頁は「点図の頁 ＩＪ (*.rvi)」で保存してください。"},
        {CommandLine, Rvi, Layout::A4, {}, 0, 0, ".rvi の頁は ij のレイアウトです（a4 と b5 は .rvl）。"},
        {Dialog, Rvi, Layout::B5, {}, 0, 0,
         ".rvi の頁は ij のレイアウトです（a4 と b5 は .rvl）。Ａ４ と Ｂ５ の頁は「点図の頁 Ａ４・Ｂ５ (*.rvl)」で保存してください。"},
        // No layout chosen: A4 for .rvl, IJ for .rvi; the default width follows the IJ picture.
        {Dialog, Rvl, std::nullopt, {}, 0, 0, "", Layout::A4, std::min(32, a4.width), std::min(18, a4.lines)},
        {Dialog, Rvi, std::nullopt, {}, 0, 0, "", Layout::IJ, 30, 18},
        // A size set that the picture does not hold, in each face's words.
        {CommandLine, Rvl, std::nullopt, {}, a4.width + 1, 0, "",},
        {Dialog, Rvl, std::nullopt, {}, a4.width + 1, 0, ""},
        // The embosser's paper: the default page follows it, a size set is refused with the
        // face's way to another embosser; the layout chosen is its paper's whatever was asked.
        {CommandLine, Embosser, std::nullopt, EmbosserModel::Everest, 0, 0, "", Layout::IJ, 30, 18},
        {Dialog, Embosser, Layout::B5, EmbosserModel::BasicD, 0, 0, "", Layout::IJ, 30, 18},
        {Dialog, Embosser, std::nullopt, EmbosserModel::Everest, 28, 26, "", Layout::IJ, 28, 26},
        {CommandLine, Embosser, std::nullopt, EmbosserModel::Everest, 32, 0,
         "点字プリンタ ＥＶＥＲＥＳＴ（Ａ４単票）の頁に入るのは 1 行 30 マス、26 行までです（指定: 1 行 32 マス、18 行）。"
         "--width を 30 以下にするか、--model で別の点字プリンタを選んでください。"},
        {Dialog, Embosser, std::nullopt, EmbosserModel::Everest, 32, 0,
         "点字プリンタ ＥＶＥＲＥＳＴ（Ａ４単票）の頁に入るのは 1 行 30 マス、26 行までです（指定: 1 行 32 マス、18 行）。"
         "1行のマス数を 30 以下にするか、印刷の設定… で別の点字プリンタを選んでください。"},
        {Dialog, Embosser, std::nullopt, EmbosserModel::Esa721_8x10, 40, 30,
         "点字プリンタ ＥＳＡ７２１（８×１０インチ連続紙）の頁に入るのは 1 行 32 マス、24 行までです（指定: 1 行 40 マス、30 行）。"
         "1行のマス数を 32 以下、1頁の行数を 24 以下にするか、印刷の設定… で別の点字プリンタを選んでください。"},
        {CommandLine, Embosser, std::nullopt, EmbosserModel::Esa721_8x10, 0, 30,
         "点字プリンタ ＥＳＡ７２１（８×１０インチ連続紙）の頁に入るのは 1 行 32 マス、24 行までです（指定: 1 行 32 マス、30 行）。"
         "--lines を 24 以下にするか、--model で別の点字プリンタを選んでください。"},
        // A text has no picture to fit.
        {CommandLine, Text, Layout::IJ, {}, 48, 50, "", Layout::IJ, 48, 50},
    };
    for (const Case& c : cases) {
        BrailleRecordRequest request;
        request.face = c.face;
        request.output = c.output;
        request.layout = c.layout;
        request.embosser = c.embosser;
        request.width = c.width;
        request.lines = c.lines;
        std::string refusal = c.refusal;
        if (c.output == Rvl && c.width > a4.width)  // the picture's sentence, computed from what A4 holds
            refusal = a4Holds + (c.face == CommandLine ? "（--width 16〜" : "（1行のマス数 16〜") + std::to_string(a4.width) +
                      (c.face == CommandLine ? "、--lines 3〜" : "、1頁の行数 3〜") + std::to_string(a4.lines) + "）";
        const Result<BraillePageChoice> page = CheckBraillePage(request);
        const std::string name = std::to_string(&c - cases);
        if (!refusal.empty()) {
            ASSERT_FALSE(page) << name;
            EXPECT_EQ(page.error().kind, ErrorKind::Usage) << name;
            EXPECT_EQ(page.error().detail, refusal) << name;
            continue;
        }
        ASSERT_TRUE(page) << name << ": " << page.error().detail;
        EXPECT_EQ(page->layout, c.layoutTaken) << name;
        EXPECT_EQ(page->width, c.widthTaken) << name;
        EXPECT_EQ(page->lines, c.linesTaken) << name;
    }
}

// The whole request for a record: the names and the diagrams in the face's words, the
// document at the page taken, and every file it writes.
TEST(BrailleRequest, ARecordsRequestGivesItsDocumentAndEveryFileOrOneRefusal) {
    const GameRecord game = Record(Kif({"７六歩(77)", "３四歩(33)", "２二角成(88)", "同　銀(31)"}), RecordFormat::Kif);
    BrailleRecordRequest request;
    request.title = "たいきょく";
    request.sente = "やまだ";
    request.diagrams = MoveSelection::Parse("2,last");
    request.path = "/tmp/x/対局.txt";
    Result<BrailleRecordPlan> plan = PlanBrailleRecord(game, request);
    ASSERT_TRUE(plan) << plan.error().detail;
    BrailleOptions options;
    options.title = U"タイキョク";
    options.sente = U"ヤマダ";
    options.diagrams = {2, 4};
    EXPECT_EQ(BrailleTxt(plan->doc), BrailleTxt(BuildBrailleDocument(game, options)));
    EXPECT_EQ(plan->files, (std::vector<std::string>{"/tmp/x/対局.txt", "/tmp/x/対局-1.rvl", "/tmp/x/対局-2.rvl"}));
    // Pages for an embosser: its page, and no file.
    request.output = BrailleOutput::Embosser;
    plan = PlanBrailleRecord(game, request);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->doc.width, 30);
    EXPECT_EQ(plan->layout, Layout::IJ);
    EXPECT_TRUE(plan->files.empty());

    struct Case {
        const char *title, *diagrams;
        BrailleFace face;
        ErrorKind kind;
        std::string refusal;
    };
    const Case cases[] = {
        {"第1局", "", BrailleFace::CommandLine, ErrorKind::Usage, "--title: 「第」は点字にできません"},
        {"第1局", "", BrailleFace::Dialog, ErrorKind::Usage, "題名：「第」は点字にできません"},
        {"", "0,x", BrailleFace::Dialog, ErrorKind::Usage, "図を入れる手：N、last、または 10,20,30 や 0-60/10、40-last の形で指定してください"},
        {"", "9", BrailleFace::Dialog, ErrorKind::NoSuchMove, "9手目の局面はありません（読めた指し手は 4 手まで）"},
        {"", "10-last", BrailleFace::CommandLine, ErrorKind::NoSuchMove, "10手目の局面はありません（読めた指し手は 4 手まで）"},
    };
    for (const Case& c : cases) {
        BrailleRecordRequest bad;
        bad.title = c.title;
        bad.diagrams = DiagramsOf(c.diagrams);
        bad.face = c.face;
        const Result<BrailleRecordPlan> refused = PlanBrailleRecord(game, bad);
        ASSERT_FALSE(refused) << c.title << c.diagrams;
        EXPECT_EQ(refused.error().kind, c.kind) << c.title << c.diagrams;
        EXPECT_TRUE(refused.error().path.empty());
        EXPECT_TRUE(refused.error().detail.starts_with(c.refusal)) << refused.error().detail;
    }
}

// A record's plan makes each move's text once: the width is checked against every move (as the
// first of a line, and in its caption) in the same pass that writes the document, whether the
// page holds them or not.
TEST(BrailleRequest, APlanMakesEachMovesTextOnce) {
    static size_t made;
    SetMoveTextHookForTesting([] { ++made; });
    const GameRecord game = Record(Kif({"７六歩(77)", "３四歩(33)", "２二角成(88)", "同　銀(31)", "５八金右(49)"}), RecordFormat::Kif);
    size_t counted[2];
    std::optional<Result<BrailleRecordPlan>> plans[2];
    for (int narrow = 0; narrow < 2; ++narrow) {
        BrailleRecordRequest request;
        request.diagrams = MoveSelection::Parse("1-last");
        if (narrow) {
            request.width = kMinBrailleWidth;
            request.title = "ながいながいだいめいです";  // 6 + 16 cells
        }
        made = 0;
        plans[narrow] = PlanBrailleRecord(game, request);
        counted[narrow] = made;
    }
    SetMoveTextHookForTesting(nullptr);
    ASSERT_TRUE(*plans[0]) << plans[0]->error().detail;
    EXPECT_EQ((*plans[0])->doc.diagrams.size(), 5u);
    ASSERT_FALSE(*plans[1]);
    EXPECT_EQ(plans[1]->error().detail, "題名の「ナガイナガイダイメイデス」は 1 行 16 マスに入りません（22 マス以上にしてください）");
    EXPECT_EQ(counted[0], game.moves.size());
    EXPECT_EQ(counted[1], game.moves.size());
}
