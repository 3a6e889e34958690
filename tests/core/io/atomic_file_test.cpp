// The file writer and reader on POSIX: what stands at the target decides what a write does,
// and no write goes through a link or loses the old file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <thread>

#include "io/atomic_file.h"
#include "records/ban_file.h"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

// Whether a write was done; its text in `error` when not.
bool Wrote(const Result<void>& done, std::string& error) {
    if (!done) error = ErrorText(done.error());
    return done.ok();
}

class Folder {
public:
    Folder() {
        char name[] = "/tmp/vorn-file-test.XXXXXX";
        path_ = ::mkdtemp(name);
        ::chmod(path_.c_str(), 0755);
    }
    ~Folder() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct stat Lstat(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

}  // namespace

TEST(SafeFile, NewAndExistingRegularFiles) {
    Folder dir;
    std::string error;
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(Wrote(WriteFileAtomically(dir / "new.ban", "one"), error)) << error;
    EXPECT_EQ(Slurp(dir / "new.ban"), "one");
    EXPECT_EQ(Lstat(dir / "new.ban").st_mode & 0777, 0666 & ~mask);

    // An existing file keeps its permission bits; a hard link to it keeps the old contents.
    ::chmod((dir / "new.ban").c_str(), 0640);
    ASSERT_EQ(::link((dir / "new.ban").c_str(), (dir / "hard.ban").c_str()), 0);
    ASSERT_TRUE(Wrote(WriteFileAtomically(dir / "new.ban", "two"), error)) << error;
    EXPECT_EQ(Slurp(dir / "new.ban"), "two");
    EXPECT_EQ(Lstat(dir / "new.ban").st_mode & 0777, 0640u);
    EXPECT_EQ(Slurp(dir / "hard.ban"), "one");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"hard.ban", "new.ban"}));  // no temporary left
}

TEST(SafeFile, ALinkIsFollowedAndStaysALink) {
    Folder dir;
    fs::create_directory(dir / "real");
    Put(dir / "real/target.rvi", "old");
    fs::create_symlink("real/target.rvi", dir / "link.rvi");
    fs::create_symlink("real/absent.rvi", dir / "dangling.rvi");
    std::string error;
    ASSERT_TRUE(Wrote(WriteFileAtomically(dir / "link.rvi", "new"), error)) << error;
    ASSERT_TRUE(Wrote(WriteFileAtomically(dir / "dangling.rvi", "made"), error)) << error;
    EXPECT_TRUE(S_ISLNK(Lstat(dir / "link.rvi").st_mode));
    EXPECT_EQ(Slurp(dir / "real/target.rvi"), "new");
    EXPECT_EQ(Slurp(dir / "real/absent.rvi"), "made");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"dangling.rvi", "link.rvi", "real"}));
}

TEST(SafeFile, DevicesAndPipesAreWrittenIntoAndFoldersRefused) {
    Folder dir;
    std::string error;
    // A character device stays what it is.
    ASSERT_TRUE(Wrote(WriteFileAtomically("/dev/null", "x"), error)) << error;
    EXPECT_TRUE(S_ISCHR(Lstat("/dev/null").st_mode));
    // A FIFO gets the bytes.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = Slurp(dir / "pipe"); });
    EXPECT_TRUE(Wrote(WriteFileAtomically(dir / "pipe", "through the pipe"), error)) << error;
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(Lstat(dir / "pipe").st_mode));
    // A folder at the target, even an empty one, is an error and stays.
    fs::create_directory(dir / "out.ban");
    EXPECT_FALSE(Wrote(WriteFileAtomically(dir / "out.ban", "x"), error));
    EXPECT_NE(error.find("フォルダです"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(dir / "out.ban"));
    // A device that is full says so.
    EXPECT_FALSE(Wrote(WriteFileAtomically("/dev/full", "x"), error));
    EXPECT_NE(error.find("/dev/full: ディスクの空き容量が足りません"), std::string::npos) << error;
}

TEST(SafeFile, LongestNamesWork) {
    Folder dir;
    std::string error;
    const std::string name = std::string(251, 'n') + ".ban";  // 255 bytes, the file system's limit
    ASSERT_TRUE(Wrote(WriteFileAtomically(dir / name, "x"), error)) << error;
    ASSERT_TRUE(Wrote(WriteFileAtomically(dir / name, "y"), error)) << error;
    EXPECT_EQ(Slurp(dir / name), "y");
}

TEST(SafeFile, AWriteProtectedFileIsRefusedWithTheReason) {
    Folder dir;
    Put(dir / "kept.ban", "old");
    ::chmod((dir / "kept.ban").c_str(), 0444);
    // As an ordinary user (root may write anything): a child that gives up root first.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::string error;
        const bool wrote = Wrote(WriteFileAtomically(dir / "kept.ban", "new"), error);
        ::_exit(wrote ? 1 : error.find("アクセスが拒否されました") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Slurp(dir / "kept.ban"), "old");
}

TEST(SafeFile, RootKeepsTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    Folder dir;
    Put(dir / "theirs.ban", "old");
    ASSERT_EQ(::chown((dir / "theirs.ban").c_str(), 1234, 5678), 0);
    std::string error;
    ASSERT_TRUE(Wrote(WriteFileAtomically(dir / "theirs.ban", "new"), error)) << error;
    EXPECT_EQ(Lstat(dir / "theirs.ban").st_uid, 1234u);
    EXPECT_EQ(Lstat(dir / "theirs.ban").st_gid, 5678u);
}

namespace {

void MakeOld(const std::string& path) {
    const time_t old = ::time(nullptr) - 120;
    const utimbuf times{old, old};
    ::utime(path.c_str(), &times);
}

// The names in a folder that start with the writer's temporary prefix.
std::vector<std::string> Temporaries(const Folder& dir) {
    std::vector<std::string> names;
    for (const std::string& name : dir.Names())
        if (name.rfind(".vorn-tmp-", 0) == 0) names.push_back(name);
    return names;
}

// A writer that is killed after writing: its temporary stays behind, named by its process.
void KilledWriter(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        SafeFile file;
        if (file.Open(path) && file.Write("half")) ::_exit(0);  // no clean-up: as if killed
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

// The random part of a temporary's name comes from a generator that the system's entropy seeds
// now and then, not from the entropy itself for every letter (where the system's source is
// slow, that was most of a batch's time): far fewer reads of it than names, names that never
// repeat across threads, and every letter of the alphabet in use.
TEST(TemporaryName, TheSystemsEntropySeedsAGeneratorAndNamesNeverRepeat) {
    constexpr int kThreads = 4, kEach = 4000;
    const unsigned long long readsBefore = temp_name::EntropyReads();
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (auto& names : made)
        threads.emplace_back([&names] {
            for (int i = 0; i < kEach; ++i) names.push_back(temp_name::RandomTail());
        });
    for (auto& t : threads) t.join();
    const unsigned long long reads = temp_name::EntropyReads() - readsBefore;
    EXPECT_LT(reads, static_cast<unsigned long long>(kThreads * kEach / 4))
        << "entropy words read for " << kThreads * kEach << " names";

    std::set<std::string> all;
    std::set<char> letters;
    const std::string prefix = temp_name::Prefix("0123abcd", 42, "1f");
    for (const auto& names : made)
        for (const std::string& tail : names) {
            all.insert(tail);
            letters.insert(tail.begin(), tail.end());
            std::string host, start;
            unsigned long pid = 0;
            EXPECT_TRUE(temp_name::Parse(prefix + tail, host, pid, start)) << tail;
        }
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(letters.size(), 62u);
}

TEST(SafeFile, AUsersFilesAreNeverRemovedWhateverTheirNames) {
    Folder dir;
    // Names of the user's own, among them the names older versions used for temporaries.
    const std::vector<std::string> users = {".vorn-backup", ".vorn-config",    ".vorn-Stale1",
                                            ".vorn-AbC123", ".vorn-tmp-notes", ".vorn-tmp-Hdeadbeef-P1-S0-x",
                                            "other.tmp"};
    for (const std::string& name : users) {
        Put(dir / name, "mine");
        MakeOld(dir / name);
    }
    std::string error;
    ASSERT_TRUE(Wrote(WriteFileAtomically(dir / "out.ban", "x"), error)) << error;
    for (const std::string& name : users) EXPECT_EQ(Slurp(dir / name), "mine") << name;
}

TEST(SafeFile, TemporariesOfAKilledWriterAreRemovedOnceOld) {
    Folder dir;
    KilledWriter(dir / "a.ban");
    const std::vector<std::string> left = Temporaries(dir);
    ASSERT_EQ(left.size(), 1u);
    // Fresh: kept (a writer on a slow disk may not have got further).
    // The clean-up runs once per folder and process: each write in a process of its own.
    auto writeInChild = [&](const std::string& path) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::string e;
            ::_exit(Wrote(WriteFileAtomically(path, "x"), e) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(writeInChild(dir / "b.ban"));
    EXPECT_EQ(Temporaries(dir), left);
    // Old, and its writer is gone: removed.
    MakeOld(dir / left[0]);
    ASSERT_TRUE(writeInChild(dir / "c.ban"));
    EXPECT_TRUE(Temporaries(dir).empty());
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"b.ban", "c.ban"}));
}

TEST(SafeFile, ALiveBatchKeepsItsTemporariesWhileAnotherWriterWrites) {
    Folder dir;
    // A batch in another process writes and closes its temporaries, then waits before renaming
    // them, as a long batch does; meanwhile they grow old and another writer writes there.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t batch = ::fork();
    if (batch == 0) {
        std::vector<std::unique_ptr<SafeFile>> files;
        for (int i = 0; i < 3; ++i) {
            files.push_back(std::make_unique<SafeFile>());
            if (!files.back()->Open(dir / ("b" + std::to_string(i) + ".ban")) || !files.back()->Write("batch") ||
                !files.back()->CloseTemporary(false))
                ::_exit(1);
        }
        char c = 'r';
        if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(2);
        ::_exit(FinishAll(files) ? 0 : 3);
    }
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    const std::vector<std::string> held = Temporaries(dir);
    ASSERT_EQ(held.size(), 3u);
    for (const std::string& name : held) MakeOld(dir / name);
    std::string error;
    ASSERT_TRUE(Wrote(WriteFileAtomically(dir / "second.ban", "x"), error)) << error;
    EXPECT_EQ(Temporaries(dir), held);
    ASSERT_EQ(::write(toChild[1], &c, 1), 1);
    int status = 0;
    ::waitpid(batch, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* name : {"b0.ban", "b1.ban", "b2.ban"}) EXPECT_EQ(Slurp(dir / name), "batch") << name;
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

TEST(SafeFile, AHeldTemporaryIsKept) {
    Folder dir;
    // A writer that holds its temporary open and locked (as a single write does) keeps it, even
    // when its name says its process is gone.
    KilledWriter(dir / "a.ban");
    const std::vector<std::string> left = Temporaries(dir);
    ASSERT_EQ(left.size(), 1u);
    MakeOld(dir / left[0]);
    const int held = ::open((dir / left[0]).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::string error;
    ASSERT_TRUE(Wrote(WriteFileAtomically(dir / "out.ban", "x"), error)) << error;
    ::close(held);
    EXPECT_EQ(Temporaries(dir), left);
}

TEST(SafeFile, LinksInASharedStickyFolderAreFollowedOnlyWhereTheKernelWould) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root (to plant another user's link)";
    Folder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    Put(dir / "roots.ban", "precious");
    struct Case {
        const char* link;
        uid_t owner;
        bool followed;
    };
    for (const Case& c : {Case{"planted.ban", 1234, false}, Case{"own.ban", 0, true}}) {
        Put(dir / "roots.ban", "precious");
        fs::create_symlink(dir / "roots.ban", dir / c.link);
        ASSERT_EQ(::lchown((dir / c.link).c_str(), c.owner, c.owner), 0);
        std::string error;
        EXPECT_EQ(Wrote(WriteFileAtomically(dir / c.link, "written"), error), c.followed) << c.link << error;
        EXPECT_EQ(Slurp(dir / "roots.ban"), c.followed ? "written" : "precious") << c.link;
        EXPECT_TRUE(S_ISLNK(Lstat(dir / c.link).st_mode)) << c.link;
        if (!c.followed) {
            EXPECT_NE(error.find("シンボリックリンク"), std::string::npos) << error;
        }
    }
    // The folder's owner may plant links for others; a folder that is not sticky follows any.
    ASSERT_EQ(::chown(dir.path().c_str(), 1234, 1234), 0);
    std::string error;
    EXPECT_TRUE(Wrote(WriteFileAtomically(dir / "planted.ban", "owner's"), error)) << error;
    EXPECT_EQ(Slurp(dir / "roots.ban"), "owner's");
    ASSERT_EQ(::chown(dir.path().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    EXPECT_TRUE(Wrote(WriteFileAtomically(dir / "planted.ban", "not sticky"), error)) << error;
    EXPECT_EQ(Slurp(dir / "roots.ban"), "not sticky");
}

TEST(SafeFile, AWritableFileInAFolderThatIsNotSaysItIsTheFolder) {
    Folder dir;
    fs::create_directory(dir / "locked");
    Put(dir / "locked/open.ban", "old");
    ::chmod((dir / "locked/open.ban").c_str(), 0666);
    ::chmod((dir / "locked").c_str(), 0555);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::string error;
        if (Wrote(WriteFileAtomically(dir / "locked/open.ban", "new"), error)) ::_exit(1);
        const std::string expected = "フォルダに書き込めません: " + dir / "locked" + ": アクセスが拒否されました";
        ::_exit(error.find(expected) != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Slurp(dir / "locked/open.ban"), "old");
    ::chmod((dir / "locked").c_str(), 0755);
}

TEST(SafeFile, AnUnfinishedFileLeavesTheTargetAsItWas) {
    Folder dir;
    Put(dir / "keep.rvl", "old");
    {
        SafeFile file;
        ASSERT_TRUE(file.Open(dir / "keep.rvl"));
        ASSERT_TRUE(file.Write("half"));
    }  // dropped: a cancel or an error
    EXPECT_EQ(Slurp(dir / "keep.rvl"), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep.rvl"});

    // A batch whose second target cannot be written replaces none.
    fs::create_directory(dir / "b.ban");
    std::vector<std::unique_ptr<SafeFile>> files;
    for (const char* name : {"keep.rvl", "c.ban"}) {
        files.push_back(std::make_unique<SafeFile>());
        ASSERT_TRUE(files.back()->Open(dir / name));
        files.back()->Write("new");
    }
    SafeFile refused;
    EXPECT_FALSE(refused.Open(dir / "b.ban"));
    const Result<void> done = FinishAll(files);
    ASSERT_TRUE(done) << ErrorText(done.error());
    EXPECT_EQ(Slurp(dir / "keep.rvl"), "new");
    EXPECT_EQ(Slurp(dir / "c.ban"), "new");
}

TEST(ReadInputFile, RefusesWhatIsNotARecord) {
    Folder dir;
    struct Case {
        std::string path;
        const char* reason;
    };
    fs::create_directory(dir / "folder.kif");
    // One byte over the limit (a sparse file: nothing is written to the disk).
    Put(dir / "huge.kif", "");
    fs::resize_file(dir / "huge.kif", kMaxInputBytes + 1);
    for (const Case& c :
         {Case{"/dev/zero", "通常のファイルではありません（デバイス）"},
          Case{dir / "huge.kif", "ファイルが大きすぎます（64 MiB まで）"}, Case{dir / "folder.kif", "フォルダです"},
          Case{dir / "absent.kif", "見つかりません"}, Case{dir / "ctl\x01name.kif", "ctl\\x01name.kif"}}) {
        const Result<std::string> read = ReadInputFile(c.path);
        ASSERT_FALSE(read) << c.path;
        EXPECT_NE(ErrorText(read.error()).find(c.reason), std::string::npos) << ErrorText(read.error());
    }
    Put(dir / "ok.kif", std::string(200000, 'k'));
    const Result<std::string> read = ReadInputFile(dir / "ok.kif");
    ASSERT_TRUE(read) << ErrorText(read.error());
    EXPECT_EQ(read->size(), 200000u);
}

TEST(ReadInputFile, AFileWithoutReadPermissionSaysSo) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    Folder dir;
    Put(dir / "secret.kif", "x");
    ::chmod((dir / "secret.kif").c_str(), 0200);
    const Result<std::string> read = ReadInputFile(dir / "secret.kif");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, ErrorKind::AccessDenied);
    EXPECT_EQ(ErrorText(read.error()), "入力ファイルを開けません: " + std::string(dir / "secret.kif") +
                                           ": アクセスが拒否されました（読み取りの許可がありません）");
}

TEST(ReadInputFile, AFifoOrASocketIsRefusedWithoutWaiting) {
    Folder dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.kif").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "socket.kif";
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A link to the FIFO is the FIFO.
    fs::create_symlink(dir / "fifo.kif", dir / "link.kif");
    struct Case {
        std::string path;
        const char* reason;
    };
    for (const Case& c : {Case{dir / "fifo.kif", "通常のファイルではありません（名前付きパイプ）"},
                          Case{dir / "link.kif", "通常のファイルではありません（名前付きパイプ）"},
                          Case{socketPath, "通常のファイルではありません（ソケット）"}}) {
        // In a child that a timer ends: a read that waits for a writer never returns.
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(5);
            const Result<std::string> read = ReadInputFile(c.path);
            if (read) ::_exit(1);
            ::_exit(ErrorText(read.error()) == "入力ファイルを開けません: " + c.path + ": " + c.reason ? 0 : 2);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.path << " status " << status;
    }
    ::close(sock);
}

TEST(BanFile, AValueTooLargeIsShownAsWritten) {
    const Result<Position> read = ReadBan("123456789012345678901234567890 0 0", "");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().detail.find("123456789012345678901234567890"), std::string::npos) << read.error().detail;
}

TEST(SafeFile, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
    Folder dir;
    Put(dir / "victim", "precious");
    // Someone plants links at the names the writer will try first; it takes the next name.
    static int calls;
    calls = 0;
    SetTemporaryNameSourceForTesting([] {
        ++calls;
        return std::string(calls < 3 ? ".vorn-AAAAA" : ".vorn-BBBBB") + std::to_string(calls);
    });
    fs::create_symlink(dir / "victim", dir / ".vorn-AAAAA1");
    fs::create_symlink(dir / "absent", dir / ".vorn-AAAAA2");
    std::string error;
    const bool ok = Wrote(WriteFileAtomically(dir / "out.ban", "mine"), error);
    SetTemporaryNameSourceForTesting(nullptr);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(Slurp(dir / "victim"), "precious");
    EXPECT_FALSE(fs::exists(dir / "absent"));
    EXPECT_EQ(Slurp(dir / "out.ban"), "mine");
    EXPECT_EQ(calls, 3);
}

// --- A set of files replaced together: its lock and the order of its renames -------------------

namespace {

// A text and its three pictures; the files of a set made as "TAG0" … "TAG3".
struct SetFixture {
    Folder dir;
    FileSet Set(const std::string& tag) const {
        FileSet set;
        set.files = {{dir / "o.txt", true}, {dir / "o-1.rvl", false}, {dir / "o-2.rvl", false}, {dir / "o-3.rvl", false}};
        set.bytes = [tag](size_t i) { return tag + std::to_string(i); };
        return set;
    }
    void PutOld() const {
        const FileSet set = Set("old");
        for (size_t i = 0; i < set.files.size(); ++i) Put(set.files[i].path, set.bytes(i));
    }
    std::vector<std::string> Contents() const {
        std::vector<std::string> out;
        for (const char* name : {"o.txt", "o-1.rvl", "o-2.rvl", "o-3.rvl"}) out.push_back(Slurp(dir / name));
        return out;
    }
};
const std::vector<std::string> kOldSet = {"old0", "old1", "old2", "old3"};
const std::vector<std::string> kNewSet = {"new0", "new1", "new2", "new3"};

// What the hook does at one step of a write.
SetStep g_stopStep = SetStep::Written;
size_t g_stopIndex = 0;
enum class StopBy { Nothing, Kill, Folder } g_stopBy = StopBy::Nothing;
std::vector<size_t> g_renamed;

void StopAt(SetStep step, size_t index, const std::string& path) {
    if (step == SetStep::Renaming) g_renamed.push_back(index);
    if (g_stopBy == StopBy::Nothing || step != g_stopStep || index != g_stopIndex) return;
    if (g_stopBy == StopBy::Kill) ::kill(::getpid(), SIGKILL);
    // A folder where the file goes: its rename fails.
    fs::remove(path);
    fs::create_directory(path);
}

}  // namespace

TEST(FileSet, TheMainFileIsRenamedLastAndACancelLeavesTheOldSet) {
    SetFixture f;
    f.PutOld();
    g_renamed.clear();
    g_stopBy = StopBy::Nothing;
    SetFileSetHookForTesting(StopAt);
    // Cancelled after two files: nothing replaced, no temporary left.
    size_t heard = 0;
    const Result<void> cancelled = WriteFileSet(f.Set("new"), [&](size_t done, size_t total) {
        EXPECT_EQ(total, 4u);
        heard = done;
        return done < 2;
    });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(ErrorText(cancelled.error()), kWriteCancelledText);
    EXPECT_EQ(heard, 2u);
    EXPECT_EQ(f.Contents(), kOldSet);
    EXPECT_TRUE(Temporaries(f.dir).empty());
    EXPECT_TRUE(g_renamed.empty());

    std::string error;
    ASSERT_TRUE(Wrote(WriteFileSet(f.Set("new")), error)) << error;
    EXPECT_EQ(g_renamed, (std::vector<size_t>{1, 2, 3, 0}));
    EXPECT_EQ(f.Contents(), kNewSet);
    EXPECT_EQ(f.dir.Names(), (std::vector<std::string>{"o-1.rvl", "o-2.rvl", "o-3.rvl", "o.txt"}));  // the lock is gone
    SetFileSetHookForTesting(nullptr);
}

// After the renames, each folder that took a file is flushed once, so that the new names are on
// the disk when the write says it is done: a set's files and a batch's alike.
TEST(FileSet, EachFolderOfTheRenamedFilesIsFlushed) {
    static std::vector<std::string> flushed;
    SetFileSetHookForTesting([](SetStep step, size_t, const std::string& path) {
        if (step == SetStep::FolderFlushed) flushed.push_back(path);
    });
    Folder dir;
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    const std::vector<std::string> both = {dir / "a", dir / "b"};
    FileSet set;
    set.files = {{dir / "a/o.txt", true}, {dir / "b/o-1.rvl", false}, {dir / "a/o-2.rvl", false}};
    set.bytes = [](size_t i) { return std::to_string(i); };
    std::string error;
    ASSERT_TRUE(Wrote(WriteFileSet(set), error)) << error;
    std::sort(flushed.begin(), flushed.end());
    EXPECT_EQ(flushed, both);

    flushed.clear();
    std::vector<std::unique_ptr<SafeFile>> batch;
    for (const char* name : {"b/x.ban", "a/y.ban", "b/z.ban"}) {
        batch.push_back(std::make_unique<SafeFile>());
        ASSERT_TRUE(batch.back()->Open(dir / name) && batch.back()->Write("x")) << batch.back()->error();
    }
    ASSERT_TRUE(Wrote(FinishAll(batch), error)) << error;
    std::sort(flushed.begin(), flushed.end());
    EXPECT_EQ(flushed, both);
    SetFileSetHookForTesting(nullptr);
}

TEST(FileSet, AWriteStoppedPartWayNeverLeavesANewMainFile) {
    // Killed while the temporaries are written: the old set, whole. Killed or failing among the
    // renames: the old main file still, never the new one with old pictures. After a kill the
    // next writer takes the lock the killed one left, and writes the whole set.
    struct Case {
        StopBy by;
        SetStep step;
        size_t index;
        bool oldSetWhole;
    };
    const Case cases[] = {
        {StopBy::Kill, SetStep::Written, 0, true},
        {StopBy::Kill, SetStep::Written, 3, true},
        {StopBy::Kill, SetStep::Renaming, 2, false},
        {StopBy::Kill, SetStep::Renaming, 0, false},  // the main file's own rename
        {StopBy::Folder, SetStep::Renaming, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.by)) + " at " + std::to_string(static_cast<int>(c.step)) + "/" +
                     std::to_string(c.index));
        SetFixture f;
        f.PutOld();
        g_stopBy = c.by;
        g_stopStep = c.step;
        g_stopIndex = c.index;
        if (c.by == StopBy::Kill) {
            const pid_t child = ::fork();
            if (child == 0) {
                SetFileSetHookForTesting(StopAt);
                (void)WriteFileSet(f.Set("new"));
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            SetFileSetHookForTesting(StopAt);
            EXPECT_FALSE(WriteFileSet(f.Set("new")));
            SetFileSetHookForTesting(nullptr);
            EXPECT_TRUE(Temporaries(f.dir).empty());
        }
        EXPECT_EQ(Slurp(f.dir / "o.txt"), "old0");
        if (c.oldSetWhole) {
            EXPECT_EQ(f.Contents(), kOldSet);
        }
        if (c.by == StopBy::Folder) continue;
        std::string error;
        ASSERT_TRUE(Wrote(WriteFileSet(f.Set("new")), error)) << error;
        EXPECT_EQ(f.Contents(), kNewSet);
    }
    g_stopBy = StopBy::Nothing;
}

TEST(FileSet, ASecondWriterOfTheSetIsRefusedWhileTheFirstHoldsIt) {
    SetFixture f;
    f.PutOld();
    SetLock held;
    ASSERT_EQ(held.Take(f.dir / "o.txt"), SetLock::Outcome::Held);
    SetLock second;
    EXPECT_EQ(second.Take(f.dir / "o.txt"), SetLock::Outcome::Busy);
    const Result<void> refused = WriteFileSet(f.Set("new"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(ErrorText(refused.error()),
              "同じファイルをほかの処理が保存しているところです。終わってからやり直してください: " + (f.dir / "o.txt"));
    EXPECT_EQ(f.Contents(), kOldSet);
    EXPECT_TRUE(Temporaries(f.dir).empty());
    // A file alone needs no lock.
    std::string error;
    FileSet alone;
    alone.files = {{f.dir / "o.txt", true}};
    alone.bytes = [](size_t) { return std::string("alone"); };
    ASSERT_TRUE(Wrote(WriteFileSet(alone), error)) << error;
    EXPECT_EQ(Slurp(f.dir / "o.txt"), "alone");

    held.Release();
    EXPECT_FALSE(fs::exists(SetLock::PathFor(f.dir / "o.txt")));
    ASSERT_TRUE(Wrote(WriteFileSet(f.Set("new")), error)) << error;
    EXPECT_EQ(f.Contents(), kNewSet);
}

namespace {

// Anything in a folder but the set's own files and `also`.
std::vector<std::string> Strays(const Folder& dir, const std::set<std::string>& also = {}) {
    std::vector<std::string> strays;
    for (const std::string& name : dir.Names())
        if (!also.count(name) && name != "o.txt" && name.rfind("o-", 0) != 0) strays.push_back(name);
    return strays;
}

// Runs `work` in a child process; its exit status.
int InChild(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

}  // namespace

TEST(FileSet, NamesThatDifferInCaseAreOtherSetsWhereTheFileSystemTellsThemApart) {
#ifndef __linux__
    GTEST_SKIP() << "Linux tells names apart by case";
#endif
    SetFixture f;
    f.PutOld();
    Put(f.dir / "O.txt", "another record");
    SetLock other;
    ASSERT_EQ(other.Take(f.dir / "O.txt"), SetLock::Outcome::Held);
    EXPECT_NE(SetLock::PathFor(f.dir / "O.txt"), SetLock::PathFor(f.dir / "o.txt"));
    std::string error;
    ASSERT_TRUE(Wrote(WriteFileSet(f.Set("new")), error)) << error;
    EXPECT_EQ(f.Contents(), kNewSet);
    EXPECT_EQ(Slurp(f.dir / "O.txt"), "another record");
}

// A link at the main file's name: the lock stands beside the file it names, so that a writer
// through the link and one of the file itself exclude each other.
TEST(FileSet, AWriteThroughALinkIsLockedBesideTheFileTheLinkNames) {
    Folder dir;
    fs::create_directory(dir / "real");
    Put(dir / "real/o.txt", "old");
    fs::create_symlink("real/o.txt", dir / "link.txt");
    EXPECT_EQ(SetLock::PathFor(dir / "link.txt"), SetLock::PathFor(dir / "real/o.txt"));
    SetLock held;
    ASSERT_EQ(held.Take(dir / "real/o.txt"), SetLock::Outcome::Held);
    FileSet set;
    set.files = {{dir / "link.txt", true}, {dir / "link-1.rvl", false}};
    set.bytes = [](size_t i) { return "new" + std::to_string(i); };
    const Result<void> refused = WriteFileSet(set);
    ASSERT_FALSE(refused);
    EXPECT_EQ(ErrorText(refused.error()), SetBusyText(dir / "link.txt"));
    EXPECT_EQ(Slurp(dir / "real/o.txt"), "old");
    EXPECT_FALSE(fs::exists(dir / "link-1.rvl"));
    held.Release();
    std::string error;
    ASSERT_TRUE(Wrote(WriteFileSet(set), error)) << error;
    EXPECT_EQ(Slurp(dir / "real/o.txt"), "new0");
    EXPECT_TRUE(S_ISLNK(Lstat(dir / "link.txt").st_mode));
    EXPECT_TRUE(fs::is_empty(dir / "real") || Strays(dir, {"real", "link.txt", "link-1.rvl"}).empty());
}

// Whatever stands at the lock's name that is not a lock file of this user's own: the write is
// refused, saying why, and nothing is written, followed or removed.
TEST(FileSet, ALockThatCannotBeTakenRefusesTheWrite) {
    struct Case {
        const char* what;
        std::function<void(const Folder&, const std::string& lock)> plant;
        const char* reason;
        bool sticky;
    };
    const Case cases[] = {
        {"a link to a file", [](const Folder& d, const std::string& lock) { fs::create_symlink(d / "victim", lock); },
         "シンボリックリンクがあります", false},
        {"a dangling link", [](const Folder& d, const std::string& lock) { fs::create_symlink(d / "absent", lock); },
         "シンボリックリンクがあります", false},
        {"a FIFO", [](const Folder&, const std::string& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         "名前付きパイプがあります", false},
        {"a folder", [](const Folder&, const std::string& lock) { fs::create_directory(lock); }, "フォルダがあります", false},
        {"another user's link in a sticky folder",
         [](const Folder& d, const std::string& lock) {
             fs::create_symlink(d / "victim", lock);
             ASSERT_EQ(::lchown(lock.c_str(), 1234, 1234), 0);
         },
         "シンボリックリンクがあります", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sticky && ::geteuid() != 0) continue;  // planting another user's link needs root
        SetFixture f;
        if (c.sticky) ASSERT_EQ(::chmod(f.dir.path().c_str(), 01777), 0);
        f.PutOld();
        Put(f.dir / "victim", "precious");
        const std::string lock = SetLock::PathFor(f.dir / "o.txt");
        c.plant(f.dir, lock);
        const Result<void> refused = WriteFileSet(f.Set("new"));
        ASSERT_FALSE(refused);
        EXPECT_EQ(ErrorText(refused.error()),
                  "ファイルの組を保存するためのロックを取れないので、何も書きませんでした: " + lock + ": " + c.reason);
        EXPECT_EQ(f.Contents(), kOldSet);
        EXPECT_EQ(Slurp(f.dir / "victim"), "precious");
        EXPECT_FALSE(fs::exists(f.dir / "absent"));
        EXPECT_TRUE(fs::exists(fs::symlink_status(lock))) << "what stands there stays";
        EXPECT_TRUE(Temporaries(f.dir).empty());
    }
}

// A FIFO or a device at one of a set's names would hold the writer (or take a part of the set the
// rest cannot follow): the set is refused before anything is made, naming the file.
TEST(FileSet, WhatIsNotARegularFileAtASetsNameIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        bool fifo;  // else a link to the null device
        const char* what;
    };
    for (const Case& c : {Case{"o.txt", true, "名前付きパイプ"}, Case{"o-2.rvl", true, "名前付きパイプ"},
                          Case{"o-3.rvl", false, "デバイス"}}) {
        SCOPED_TRACE(c.name);
        SetFixture f;
        f.PutOld();
        const std::string path = f.dir / c.name;
        fs::remove(path);
        int reader = -1;
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);  // so that a writer that opens it is not held
            ASSERT_GE(reader, 0);
        } else {
            fs::create_symlink("/dev/null", path);
        }
        const Result<void> refused = WriteFileSet(f.Set("new"));
        ASSERT_FALSE(refused);
        EXPECT_EQ(ErrorText(refused.error()), "ファイルを保存できませんでした: " + path + ": 通常のファイルではありません（" +
                                                  c.what + "）。組で保存するファイルは通常のファイルに限るので、何も書きませんでした");
        for (const char* name : {"o.txt", "o-1.rvl", "o-2.rvl", "o-3.rvl"}) {
            if (std::string(name) == c.name) continue;
            EXPECT_EQ(Slurp(f.dir / name), "old" + std::string(1, name[0] == 'o' && name[1] == '.' ? '0' : name[2])) << name;
        }
        EXPECT_EQ(Strays(f.dir), std::vector<std::string>{}) << "no temporary, no lock";
        if (reader >= 0) {
            char byte;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
            ::close(reader);
        }
    }
}

// A writer killed at each step of a set's write: after the next write into the folder (of the
// set, or of any other file), the folder holds the old set whole up to the record of the
// renames, and the new set whole from it on; no record is left.
TEST(FileSet, AWriterKilledAtAnyStepLeavesTheOldSetOrTheNextWriteCompletesTheNew) {
    struct Case {
        SetStep step;
        size_t index;
        bool becomesNew;
    };
    // The renames go o-1, o-2, o-3, then o.txt (0).
    const Case cases[] = {
        {SetStep::Written, 3, false}, {SetStep::Recorded, 0, true}, {SetStep::Renaming, 1, true},
        {SetStep::Renaming, 2, true}, {SetStep::Renaming, 3, true}, {SetStep::Renaming, 0, true},
        {SetStep::FolderFlushed, 0, true},
    };
    static std::vector<std::string> seen;
    for (const bool sameSet : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.step)) + "/" + std::to_string(c.index) + (sameSet ? " same set" : " other file"));
            SetFixture f;
            f.PutOld();
            g_stopBy = StopBy::Kill;
            g_stopStep = c.step;
            g_stopIndex = c.index;
            const int status = InChild([&] {
                SetFileSetHookForTesting(StopAt);
                (void)WriteFileSet(f.Set("new"));
            });
            g_stopBy = StopBy::Nothing;
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            const std::vector<std::string> expected = c.becomesNew ? kNewSet : kOldSet;
            std::string error;
            if (sameSet) {
                // The next write of the set finds the set whole before it writes anything.
                seen.clear();
                SetFileSetHookForTesting([](SetStep step, size_t index, const std::string& path) {
                    if (step != SetStep::Written || index != 0) return;
                    const std::string folder = path.substr(0, path.rfind('/'));
                    for (const char* name : {"o.txt", "o-1.rvl", "o-2.rvl", "o-3.rvl"}) seen.push_back(Slurp(folder + "/" + name));
                });
                ASSERT_TRUE(Wrote(WriteFileSet(f.Set("third")), error)) << error;
                SetFileSetHookForTesting(nullptr);
                EXPECT_EQ(seen, expected);
                EXPECT_EQ(f.Contents(), (std::vector<std::string>{"third0", "third1", "third2", "third3"}));
            } else {
                ASSERT_EQ(InChild([&] { (void)WriteFileAtomically(f.dir / "other.ban", "x"); }), 0);
                EXPECT_EQ(f.Contents(), expected);
            }
            for (const std::string& name : f.dir.Names()) EXPECT_NE(name.rfind(".vorn-set-", 0), 0u) << name;
        }
}
