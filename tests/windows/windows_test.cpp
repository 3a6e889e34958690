// What is particular to Windows: wide paths into the core, the executable's folder, file
// replacement, and the channels' failures.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "io/atomic_file.h"
#include "channel.h"
#include "io/executable_folder.h"
#include "records/kif_reader.h"
#include "io/paths.h"
#include "io/win32_text.h"

using namespace vorn;

namespace {
// Whether a write was done; its text in `error` when not.
bool Wrote(const Result<void>& done, std::string& error) {
    // `error` changes only on failure, so the `<< error` beside each assertion shows the reason
    // for that very write.
    if (!done) error = ErrorText(done.error());
    return done.ok();
}

}  // namespace

namespace {

// GetTempPathW returns the length without the closing zero and a path that ends in a backslash, so
// the folder's name is appended directly. The result of CreateDirectoryW is not looked at: a
// folder left by an earlier run is used again.
std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, buffer);
    std::wstring folder(buffer, n);
    folder += L"vorn-test-棋譜";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

}  // namespace

// The core takes paths as UTF-8, so each wide literal is converted first. For 問題012.kif the digits
// at the end of the stem give the number 12 and the rest gives the series name 問題; a new number is
// padded back to three digits, 7 becoming 007.
TEST(Windows, BoardNumberAndSeriesBaseFromWidePaths) {
    const std::string path = WideToUtf8(L"C:\\将棋\\詰将棋\\問題012.kif");
    EXPECT_EQ(BoardNumberFromPath(path), 12);
    EXPECT_EQ(SeriesBaseName(path), WideToUtf8(L"問題"));
    EXPECT_EQ(FolderOf(path), WideToUtf8(L"C:\\将棋\\詰将棋\\"));
    EXPECT_EQ(SeriesFilePath(FolderOf(path), SeriesBaseName(path), 7), WideToUtf8(L"C:\\将棋\\詰将棋\\問題007.kif"));
    // The folder here ends in .kif itself: the number has to come from the last part of the path,
    // メモ123.txt.
    EXPECT_EQ(BoardNumberFromPath(WideToUtf8(L"D:\\データ.kif\\メモ123.txt")), 123);
}

TEST(Windows, FilesWithJapaneseNamesAreReadAndReplaced) {
    const std::wstring file = TempFolder() + L"\\局面005.kif";
    FILE* f = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    const char kif[] = "\x90\xe6\x8e\xe8\x82\xcc\x8e\x9d\x8b\xee\x81\x46\x94\xf2\x81\x40\r\n";  // 先手の持駒：飛　
    // sizeof counts the literal's closing zero, which must stay out of the file.
    fwrite(kif, 1, sizeof kif - 1, f);
    fclose(f);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(WideToUtf8(file), bytes));
    const Position pos = ReadKifBoard(bytes, WideToUtf8(file));
    // The bytes hold only a line about the pieces in hand, so the 5 comes from 局面005 in the file's
    // name.
    EXPECT_EQ(pos.number, 5);
    EXPECT_EQ(pos.sente[HandHI], 1);

    // Writing over an existing file replaces it whole.
    std::string error;
    ASSERT_TRUE(Wrote(WriteFileAtomically(WideToUtf8(file), "new"), error)) << error;
    ASSERT_TRUE(Wrote(WriteFileAtomically(WideToUtf8(file), "newer"), error)) << error;
    ASSERT_TRUE(ReadWholeFile(WideToUtf8(file), bytes));
    EXPECT_EQ(bytes, "newer");
    _wremove(file.c_str());
}

// The flag in each entry marks the main file, here the text at index 0. The test first has the set
// refused while a lock is held, then writes it and watches the order of the renames.
TEST(Windows, ASetOfFilesIsLockedWhileItIsWrittenAndItsMainFileRenamedLast) {
    const std::string folder = WideToUtf8(TempFolder());
    const std::string text = folder + "\\" + WideToUtf8(L"棋譜.txt"), picture = folder + "\\" + WideToUtf8(L"棋譜-1.rvl");
    FileSet set;
    set.files = {{text, true}, {picture, false}};
    set.bytes = [](size_t i) { return std::string(i == 0 ? "text" : "picture"); };
    // Another writer holds the set (under another spelling of its name): refused, nothing written.
    SetLock held;
    // The lock is taken as 棋譜.TXT and asked for again as 棋譜.txt. Both spell one file on Windows,
    // so the second taker must find it busy.
    ASSERT_EQ(held.Take(folder + "\\" + WideToUtf8(L"棋譜.TXT")), SetLock::Outcome::Held);
    SetLock second;
    EXPECT_EQ(second.Take(text), SetLock::Outcome::Busy);
    const Result<void> refused = WriteFileSet(set);
    ASSERT_FALSE(refused);
    EXPECT_EQ(ErrorText(refused.error()), SetBusyText(text));
    std::string bytes;
    // The refusal has to come before the first write: the text file does not exist yet.
    EXPECT_FALSE(ReadWholeFile(text, bytes));
    held.Release();
    // Releasing the lock also removes its file, which would otherwise stay beside the user's
    // records.
    EXPECT_EQ(GetFileAttributesW(Utf8ToWide(SetLock::PathFor(text)).c_str()), INVALID_FILE_ATTRIBUTES);

    // The hook is a lambda without captures, so it can reach this list only because the list is
    // static. It is cleared because a static keeps its contents when the test is repeated in one
    // process.
    static std::vector<size_t> renamed;
    renamed.clear();
    SetFileSetHookForTesting([](SetStep step, size_t index, const std::string&) {
        if (step == SetStep::Renaming) renamed.push_back(index);
    });
    std::string error;
    ASSERT_TRUE(Wrote(WriteFileSet(set), error)) << error;
    // The hook outlives the test unless it is taken out, and would go on recording the renames of
    // later writes.
    SetFileSetHookForTesting(nullptr);
    // The picture, index 1, is renamed before the main file, index 0, so a main file under its
    // final name already has its picture beside it.
    EXPECT_EQ(renamed, (std::vector<size_t>{1, 0}));
    ASSERT_TRUE(ReadWholeFile(text, bytes));
    EXPECT_EQ(bytes, "text");
    ASSERT_TRUE(ReadWholeFile(picture, bytes));
    EXPECT_EQ(bytes, "picture");
    EXPECT_EQ(GetFileAttributesW(Utf8ToWide(SetLock::PathFor(text)).c_str()), INVALID_FILE_ATTRIBUTES);
    _wremove(Utf8ToWide(text).c_str());
    _wremove(Utf8ToWide(picture).c_str());
}

TEST(Windows, ExecutableFolderComesFromGetModuleFileNameW) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path(buffer, n);
    // The cut falls at the last separator and drops it, so the expected folder has no backslash at
    // its end.
    path.resize(path.find_last_of(L"\\/"));
    EXPECT_EQ(ExecutableFolder(), WideToUtf8(path));
    // The index counts from 0 while port names count from 1.
    EXPECT_EQ(SerialDevicePath(0), "COM1");
    EXPECT_EQ(SerialDevicePath(8), "COM9");
}

TEST(Windows, ChannelsThatCannotOpenSaySo) {
    const ChannelResult port = OpenSerialChannel("VORN_NO_SUCH_PORT", {});
    ASSERT_FALSE(port);
    EXPECT_FALSE(ErrorText(port.error()).empty());
    EXPECT_EQ(port.error().step, ErrorStep::OpenDevice);
    const ChannelResult printer = OpenPrinterChannel("VORN no such printer");
    ASSERT_FALSE(printer);
    EXPECT_EQ(printer.error().step, ErrorStep::OpenDevice);
    EXPECT_TRUE(PrinterPortOf("VORN no such printer").empty());
}

// Codes with a counterpart in errno must give the very same words as that errno value; missing
// file and missing path share those of ENOENT.
TEST(Windows, SystemReasonsReadJapanese) {
    // The reasons a user meets most read as on Linux; others come from the system.
    EXPECT_EQ(Win32Reason(ERROR_FILE_NOT_FOUND), SystemReason(ENOENT));
    EXPECT_EQ(Win32Reason(ERROR_PATH_NOT_FOUND), SystemReason(ENOENT));
    EXPECT_EQ(Win32Reason(ERROR_ACCESS_DENIED), SystemReason(EACCES));
    EXPECT_EQ(Win32Reason(ERROR_SHARING_VIOLATION), SystemReason(EBUSY));
    EXPECT_EQ(Win32Reason(ERROR_DISK_FULL), SystemReason(ENOSPC));
    EXPECT_FALSE(Win32Reason(ERROR_INVALID_HANDLE).empty());
    // This needs a machine without a COM98. The sentence must name the port, followed by a colon
    // and the reason.
    const ChannelResult com98 = OpenSerialChannel("COM98", {});
    ASSERT_FALSE(com98);
    EXPECT_NE(ErrorText(com98.error()).find("COM98: "), std::string::npos) << ErrorText(com98.error());
}

// Runs where a printer is installed (VORN_TEST_PRINTER; under wine, a CUPS queue wine lists as a
// Windows printer): the spooler lists it and names its port.
TEST(Windows, SpoolerListsAnInstalledPrinterAndItsPort) {
    const char* printer = std::getenv("VORN_TEST_PRINTER");
    // An empty variable counts as unset, and the test is then skipped, not failed.
    if (!printer || !*printer) GTEST_SKIP() << "no printer (VORN_TEST_PRINTER)";
    const std::vector<std::string> names = PrinterNames();
    EXPECT_NE(std::find(names.begin(), names.end(), printer), names.end());
    EXPECT_FALSE(PrinterPortOf(printer).empty());
}
