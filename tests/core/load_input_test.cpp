// The one input loader both faces use: sources, move selections and the errors it returns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "load_input.h"
#include "piece_codes.h"
#include "records/ban_file.h"
#include "records/kif_reader.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// A directory for one test, made under the system's temporary directory and removed with
// everything in it when the object goes out of scope. The random number in its name keeps tests
// that run at the same time apart, so the tests may reuse names such as b.ban.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("vorn-load-" + std::to_string(std::random_device{}()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ignored;
        // The overload with an error code does not throw for a failed removal; an exception
        // leaving a destructor would end the whole test program.
        fs::remove_all(path, ignored);
    }
    // Writes the bytes and returns the full path. The stream is a temporary, so it is closed at
    // the end of its statement and the file is complete before a caller opens it. Binary mode
    // keeps the CR LF of the BAN text as it is on Windows.
    std::string Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const char kUsi[] = "position startpos moves 7g7f 3c3d\n";

// A selection as the command line reads it.
MoveSelection Moves(const char* text) { return *MoveSelection::Parse(text); }

// Each row runs one source and one selection through LoadInput and compares the result with
// positions got by calling the readers directly, so the loader is held to the same answer as the
// readers beneath it.
TEST(LoadInput, EachSourceAndSelection) {
    Folder dir;
    const std::string kif = std::string(VORN_SAMPLES_DIR) + "/../kif/mondai012.kif";
    Position banPos = ReadKifBoard(Slurp(kif), "");
    banPos.number = 7;
    const std::string ban = dir.Put("b.ban", WriteBanText(banPos));
    const std::string usi = dir.Put("r.usi", kUsi);
    // Read under the path that LoadInput will get, because the board number of a record is taken
    // from the file name.
    const GameRecord record = *ReadGameRecord(kUsi, usi, RecordFormat::Usi);

    struct Case {
        const char* name;
        InputSource source;
        const char* moves;
        std::vector<int> numbers;
        std::vector<Position> positions;
        bool hasRecord;
    };
    // The USI text holds two moves, so 0-last becomes 0, 1, 2 and last,0 becomes 2, 0: the
    // positions come in the order asked, not in the order of play. The KIF file at move 0 is
    // expected without a record, since the request does not set needRecord.
    const Case cases[] = {
        {"BAN", InputSource::File(ban), "0", {0}, {banPos}, false},
        {"BAN, 00: the start alone as well", InputSource::File(ban), "00", {0}, {banPos}, false},
        {"KIF move 0: the diagram reader", InputSource::File(kif), "0", {0}, {*ReadKifPosition(Slurp(kif), kif)}, false},
        {"record with moves",
         InputSource::File(usi),
         "0-last",
         {0, 1, 2},
         {record.PositionAfter(0), record.PositionAfter(1), record.PositionAfter(2)},
         true},
        {"record, last first",
         InputSource::File(usi),
         "last,0",
         {2, 0},
         {record.PositionAfter(2), record.PositionAfter(0)},
         true},
        {"pasted bytes",
         InputSource::Pasted(kUsi),
         "1",
         {1},
         {ReadGameRecord(kUsi, "", RecordFormat::Usi)->PositionAfter(1)},
         true},
    };
    for (const Case& c : cases) {
        LoadRequest request;
        request.moves = Moves(c.moves);
        const Result<LoadedInput> loaded = LoadInput(c.source, request);
        ASSERT_TRUE(loaded) << c.name << ": " << ErrorText(loaded.error());
        EXPECT_EQ(loaded->moves, c.numbers) << c.name;
        EXPECT_TRUE(loaded->positions == c.positions) << c.name;
        EXPECT_EQ(loaded->record.has_value(), c.hasRecord) << c.name;
        EXPECT_EQ(loaded->ban, c.source.path == ban) << c.name;
    }

    // The window asks for the record of a KIF file too.
    LoadRequest withRecord;
    withRecord.needRecord = true;
    const Result<LoadedInput> kifRecord = LoadInput(InputSource::File(kif), withRecord);
    ASSERT_TRUE(kifRecord);
    ASSERT_TRUE(kifRecord->record);
    EXPECT_EQ(kifRecord->positions[0], kifRecord->record->start);
}

TEST(LoadInput, StandardInput) {
    Folder dir;
    const std::string usi = dir.Put("in.usi", kUsi);
    // Standard input is replaced for the whole process, so this has to come before LoadInput,
    // where the argument - stands for standard input. With no file name to go by, the format
    // checked below has to come from the text.
    ASSERT_TRUE(std::freopen(usi.c_str(), "rb", stdin));
    LoadRequest request;
    request.moves = Moves("2");
    const Result<LoadedInput> loaded = LoadInput(InputSource::Argument("-"), request);
    ASSERT_TRUE(loaded) << ErrorText(loaded.error());
    EXPECT_EQ(loaded->path, "-");
    EXPECT_EQ(loaded->format, RecordFormat::Usi);
    EXPECT_EQ(loaded->positions, std::vector<Position>{ReadGameRecord(kUsi, "", RecordFormat::Usi)->PositionAfter(2)});
    // Let go of the file, so that its folder can be removed (Windows keeps an open file).
#ifdef _WIN32
    std::freopen("NUL", "rb", stdin);
#else
    std::freopen("/dev/null", "rb", stdin);
#endif
}

TEST(LoadInput, ErrorsSayWhy) {
    Folder dir;
    Position pos;
    const std::string ban = dir.Put("b.ban", WriteBanText(pos));
    const std::string badBan = dir.Put("bad.ban", "1 2 3");
    const std::string usi = dir.Put("r.usi", kUsi);
    const std::string noise = dir.Put("noise.kif", "\x01\x02 nothing here");
    // A directory with the name of a KIF file: the loader has to look at what the path is, not at
    // its ending.
    fs::create_directory(dir.path / "folder.kif");
    const std::string folder = (dir.path / "folder.kif").string();
    const std::string missing = (dir.path / "missing.kif").string();
    struct Case {
        InputSource source;
        const char* moves;
        bool repeats;
        ErrorKind kind;
        std::string text;
    };
    // With two moves read, 5 and 9 lie beyond the record. In 1,0-2 the range gives 1 a second
    // time, which is a usage error while repeats is false. Setting repeats lifts that rule alone:
    // 9,1,1 still ends at move 9.
    const Case cases[] = {
        {InputSource::File(missing), "0", false, ErrorKind::NotFound,
         "入力ファイルを開けません: " + missing + ": ファイルまたはフォルダが見つかりません"},
        {InputSource::File(folder), "0", false, ErrorKind::NotRegularFile,
         "入力ファイルを開けません: " + folder + ": フォルダです"},
        {InputSource::File(noise), "0", false, ErrorKind::NoPosition, "局面が見つかりません: " + noise},
        {InputSource::Pasted(""), "0", false, ErrorKind::NoPosition, "局面が見つかりません: "},
        {InputSource::File(badBan), "0", false, ErrorKind::BadBan, ""},
        {InputSource::File(ban), "1", false, ErrorKind::BanHasNoMoves, "BANファイルには指し手がありません: " + ban},
        {InputSource::File(usi), "5", false, ErrorKind::NoSuchMove, usi + ": 5手目の局面はありません（読めた指し手は 2 手まで）"},
        {InputSource::File(usi), "1-last/4,9", false, ErrorKind::NoSuchMove,
         usi + ": 9手目の局面はありません（読めた指し手は 2 手まで）"},
        {InputSource::File(usi), "1,0-2", false, ErrorKind::Usage, "--move で同じ局面が2回指定されています: 1手目"},
        // Whichever of a repeat and a move beyond comes first in the order asked.
        {InputSource::File(usi), "1,1,9", false, ErrorKind::Usage, "--move で同じ局面が2回指定されています: 1手目"},
        {InputSource::File(usi), "9,1,1", false, ErrorKind::NoSuchMove, usi + ": 9手目の局面はありません（読めた指し手は 2 手まで）"},
        {InputSource::File(usi), "9,1,1", true, ErrorKind::NoSuchMove, usi + ": 9手目の局面はありません（読めた指し手は 2 手まで）"},
    };
    for (const Case& c : cases) {
        LoadRequest request;
        request.moves = Moves(c.moves);
        request.repeats = c.repeats;
        const Result<LoadedInput> loaded = LoadInput(c.source, request);
        ASSERT_FALSE(loaded) << c.source.path << " " << c.moves;
        EXPECT_EQ(loaded.error().kind, c.kind) << c.source.path << " " << c.moves;
        if (!c.text.empty()) {
            EXPECT_EQ(ErrorText(loaded.error()), c.text);
        }
    }
    // A position asked for twice is fine when repeats are allowed (an embosser run).
    LoadRequest twice;
    twice.moves = Moves("1,1");
    twice.repeats = true;
    const Result<LoadedInput> loaded = LoadInput(InputSource::File(usi), twice);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->moves, (std::vector<int>{1, 1}));
}

}  // namespace
// The request's as decides how a file is read; its name counts under ByName alone. The first three
// rows succeed, the last two hand move text to the BAN reader and get BadBan.
TEST(LoadInput, AFileIsReadAsTheKindAskedForWhateverItsName) {
    Folder folder;
    Position pos;
    // A piece and a board number make this differ from an empty Position, so the comparison at the
    // end shows that the content was read.
    pos.Ban[0][0] = PieceCode(111);
    pos.number = 4;
    const std::string banText = WriteBanText(pos);
    struct Case {
        const char* name;
        std::string bytes;
        LoadRequest::As as;
        bool ban;  // read as a BAN file
        bool ok;
    } cases[] = {
        {"a.ban", banText, LoadRequest::As::ByName, true, true},
        {"a.ban.txt", banText, LoadRequest::As::Ban, true, true},  // its name says no BAN file
        {"a.usi.ban", kUsi, LoadRequest::As::Record, false, true},  // its name says a BAN file
        {"b.usi.ban", kUsi, LoadRequest::As::ByName, true, false},  // read by its name: no BAN file
        {"b.usi", kUsi, LoadRequest::As::Ban, true, false},
    };
    for (const Case& c : cases) {
        LoadRequest request;
        request.as = c.as;
        // A record is asked for in every row, so a BAN row without one shows that the kind of file
        // decides and not the request.
        request.needRecord = true;
        const Result<LoadedInput> loaded = LoadInput(InputSource::File(folder.Put(c.name, c.bytes)), request);
        ASSERT_EQ(loaded.ok(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(loaded.error().kind, ErrorKind::BadBan) << c.name;
            continue;
        }
        EXPECT_EQ(loaded->ban, c.ban) << c.name;
        EXPECT_EQ(loaded->record.has_value(), !c.ban) << c.name;
        if (c.ban) {
            EXPECT_EQ(loaded->positions.front(), pos) << c.name;
        }
    }
}

}  // namespace vorn
