// The one text of each error: what vorn-cli prints and the window shows.
#include <gtest/gtest.h>

#include <cerrno>

#include "io/atomic_file.h"
#include "io/error.h"

namespace vorn {
namespace {

Error Make(ErrorKind kind, std::string path, int code, std::string detail, ErrorStep step = ErrorStep::None) {
    Error e;
    e.kind = kind;
    e.path = std::move(path);
    e.code = code;
    e.detail = std::move(detail);
    e.step = step;
    return e;
}

TEST(ErrorText, EachKindInJapanese) {
    using K = ErrorKind;
    using S = ErrorStep;
    struct Case {
        Error error;
        const char* line;
        const char* dialog;  // nullptr: the same as the line
    };
    const Case cases[] = {
        {Make(K::NotFound, "a/b.kif", ENOENT, "", S::OpenInput),
         "入力ファイルを開けません: a/b.kif: ファイルまたはフォルダが見つかりません", nullptr},
        {Make(K::AccessDenied, "x.kif", EACCES, "", S::OpenInput),
         "入力ファイルを開けません: x.kif: アクセスが拒否されました（読み取りの許可がありません）", nullptr},
        {Make(K::AccessDenied, "y.kif", EPERM, "", S::ReadInput),
         "入力ファイルを読めません: y.kif: アクセスが拒否されました（読み取りの許可がありません）", nullptr},
        {Make(K::AccessDenied, "-", EACCES, "", S::ReadStdin), "標準入力を読めません: アクセスが拒否されました（読み取りの許可がありません）",
         nullptr},
        {Make(K::AccessDenied, "out.rvl", EACCES, "ファイルを作成できませんでした", S::Write),
         "ファイルを作成できませんでした: out.rvl: アクセスが拒否されました（書き込みの許可がありません）", nullptr},
        {Make(K::AccessDenied, "/dev/ttyS0", EACCES, "", S::OpenDevice),
         "/dev/ttyS0: アクセスが拒否されました（書き込みの許可がありません）", nullptr},
        {Make(K::NotRegularFile, "d.kif", EISDIR, "", S::OpenInput), "入力ファイルを開けません: d.kif: フォルダです", nullptr},
        {Make(K::NotRegularFile, "p.kif", 0, "名前付きパイプ", S::OpenInput),
         "入力ファイルを開けません: p.kif: 通常のファイルではありません（名前付きパイプ）", nullptr},
        {Make(K::NotRegularFile, "q.kif", 0, "", S::OpenInput), "入力ファイルを開けません: q.kif: 通常のファイルではありません",
         nullptr},
        {Make(K::TooLarge, "h.kif", 0, "", S::OpenInput),
         "入力ファイルを開けません: h.kif: ファイルが大きすぎます（64 MiB まで）", nullptr},
        {Make(K::SystemError, "e.kif", EIO, "", S::ReadInput), "入力ファイルを読めません: e.kif: 入出力エラーです", nullptr},
        {Make(K::TooLarge, "-", 0, "", S::ReadStdin), "標準入力を読めません: ファイルが大きすぎます（64 MiB まで）", nullptr},
        {Make(K::NotFound, "c\x01.kif", ENOENT, "", S::OpenInput),
         "入力ファイルを開けません: c\\x01.kif: ファイルまたはフォルダが見つかりません", nullptr},
        {Make(K::SystemError, "out.rvl", ENOSPC, "ファイルに書き込めませんでした", S::Write),
         "ファイルに書き込めませんでした: out.rvl: ディスクの空き容量が足りません", nullptr},
        {Make(K::AccessDenied, "d/out.rvl", EACCES, "d", S::WriteFolder),
         "ファイルを保存できませんでした: d/out.rvl: フォルダに書き込めません: d: "
         "アクセスが拒否されました（書き込みの許可がありません）",
         nullptr},
        {Make(K::NotFound, "gone.ini", ENOENT, ""), "gone.ini: ファイルまたはフォルダが見つかりません", nullptr},
        {Make(K::NoPosition, "n.kif", 0, ""), "局面が見つかりません: n.kif", "局面が見つかりません。\nn.kif"},
        {Make(K::NoPosition, "j.jkf", 0, "JKF の形が正しくありません"), "j.jkf: JKF の形が正しくありません",
         "JKF の形が正しくありません\nj.jkf"},
        {Make(K::BadBan, "b.ban", 0, "BANファイルの値が足りません"), "BANファイルの値が足りません (b.ban)",
         "BANファイルの値が足りません\nb.ban"},
        {Make(K::BanHasNoMoves, "b.ban", 0, ""), "BANファイルには指し手がありません: b.ban", nullptr},
        {Make(K::NoSuchMove, "r.kif", 0, "9手目の局面はありません（読めた指し手は 3 手まで）"),
         "r.kif: 9手目の局面はありません（読めた指し手は 3 手まで）", nullptr},
        {Make(K::Usage, "", 0, "--move で同じ局面が2回指定されています: 3手目"), "--move で同じ局面が2回指定されています: 3手目",
         nullptr},
        {Make(K::Message, "w.rvl", 0, "ファイルを保存できませんでした: w.rvl"), "ファイルを保存できませんでした: w.rvl", nullptr},
        // The kinds of a sentence composed where it happened: the sentence as it is.
        {Make(K::Cancelled, "", 0, kWriteCancelledText), kWriteCancelledText, nullptr},
        {Make(K::Unsupported, "", 0, "データビット長 5 はこのシステムのシリアルポートでは使えません。"),
         "データビット長 5 はこのシステムのシリアルポートでは使えません。", nullptr},
        {Make(K::OutputConflict, "o.txt", 0, "出力ファイル名が重なります: o.txt"), "出力ファイル名が重なります: o.txt", nullptr},
        {Make(K::NotBraille, "", 0, "「漢」は点字にできません"), "「漢」は点字にできません", nullptr},
        {Make(K::DeviceError, "/dev/ttyS0", EIO, "/dev/ttyS0: シリアルポートを設定できませんでした", S::OpenDevice),
         "/dev/ttyS0: シリアルポートを設定できませんでした", nullptr},
        {Make(K::DeviceError, "q", 0, "印刷を開始できません: 拒否されました", S::StartJob), "印刷を開始できません: 拒否されました",
         nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorText(c.error), c.line);
        EXPECT_EQ(ErrorText(c.error, ErrorLayout::Dialog), c.dialog ? c.dialog : c.line);
    }
}

TEST(ErrorText, SystemCodesGiveTheirKind) {
    struct Case {
        int code;
        ErrorKind kind;
    };
    for (const Case& c :
         {Case{ENOENT, ErrorKind::NotFound}, Case{EACCES, ErrorKind::AccessDenied}, Case{EPERM, ErrorKind::AccessDenied},
          Case{EISDIR, ErrorKind::NotRegularFile}, Case{EIO, ErrorKind::SystemError}}) {
        const Error e = Error::FromSystem(c.code, "f", ErrorStep::Write);
        EXPECT_EQ(e.kind, c.kind) << c.code;
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(ErrorReason(e), SystemReason(c.code));  // a read's refusal: the table above
    }
}

TEST(ErrorText, ResultHoldsAValueOrAnError) {
    Result<int> good(7);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 7);
    Result<int> bad(Error::FromSystem(ENOENT, "f"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ErrorKind::NotFound);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// What a message shows of a name or a record's text: nothing a terminal or a dialog would act on,
// reorder or hide; every other character as it is.
TEST(DisplayPath, EscapesControlsReorderingMarksAndBytesThatAreNoCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"棋譜/game.kif", "棋譜/game.kif"},
        {"a\x1b[2Jb\x07\x08\x7f", "a\\x1B[2Jb\\x07\\x08\\x7F"},
        {"\xc2\x9b" "31m \xc2\x85", "\\u009B31m \\u0085"},  // C1: CSI, NEL
        {"abc\xe2\x80\xaetxt.exe", "abc\\u202Etxt.exe"},  // right-to-left override
        {"\xe2\x81\xa6x\xe2\x80\x8b\xef\xbb\xbf", "\\u2066x\\u200B\\uFEFF"},
        {"\x9b\xff", "\\x9B\\xFF"},  // no UTF-8 character
        {"\x83\x65\x83\x58\x83\x67.kif", "\\x83e\\x83X\\x83g.kif"},  // a Shift-JIS name
        {"\xe6\xad", "\\xE6\\xAD"},  // a character cut short
        {"\xc0\xaf\xed\xa0\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},  // overlong, surrogate
        {"é ☗ 😀", "é ☗ 😀"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(DisplayPath(text), shown) << text;
}

}  // namespace
}  // namespace vorn
