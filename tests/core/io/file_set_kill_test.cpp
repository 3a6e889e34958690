// A set of a text and 300 pictures written by a process that is killed: at random points of its
// write, and just after its first rename. After each kill, once the next write into the folder
// has run, the folder holds the old set whole or the new one whole. (A kill at a random time of
// a write of 1,000 pictures falls among the renames a few times in fifty; a kill at a random step
// of it, and a moment after, falls there about every other time.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "io/atomic_file.h"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

constexpr size_t kPictures = 300;
// The hook's calls in one write: each file written, the record, each rename, the folder flushed.
constexpr int kSteps = static_cast<int>(2 * (kPictures + 1) + 2);

// What the writer and the test share across the fork.
struct Shared {
    std::atomic<int> steps{0};  // hook calls so far
    std::atomic<int> renames{0};  // renames begun
    std::atomic<int> killAt{0};  // the step at which the writer kills itself (0: never)
};
Shared* g_shared = nullptr;

void Hook(SetStep step, size_t, const std::string&) {
    if (step == SetStep::Renaming) g_shared->renames.fetch_add(1);
    const int n = g_shared->steps.fetch_add(1) + 1;
    if (n == g_shared->killAt.load()) ::kill(::getpid(), SIGKILL);
}

std::string PictureName(size_t i) { return "o-" + std::to_string(i) + ".rvl"; }

std::string Bytes(const std::string& tag, size_t i) { return tag + ":" + std::to_string(i) + std::string(200, 'x'); }

FileSet KillSet(const std::string& dir, const std::string& tag) {
    FileSet set;
    set.files.push_back({dir + "/o.txt", true});
    for (size_t i = 1; i <= kPictures; ++i) set.files.push_back({dir + "/" + PictureName(i), false});
    set.bytes = [tag](size_t i) { return Bytes(tag, i); };
    return set;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a reader of the folder sees: the tag of the set when it is whole, else what is mixed.
std::string WholeSet(const std::string& dir) {
    const std::string text = Slurp(dir + "/o.txt");
    const std::string tag = text.substr(0, text.find(':'));
    if (text != Bytes(tag, 0)) return "a broken text: " + text.substr(0, 40);
    for (size_t i = 1; i <= kPictures; ++i)
        if (Slurp(dir + "/" + PictureName(i)) != Bytes(tag, i))
            return "the text of " + tag + " beside " + PictureName(i) + " of " + Slurp(dir + "/" + PictureName(i)).substr(0, 8);
    return tag;
}

// Whether a child has ended (it is left to be waited for).
bool Ended(pid_t child) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

pid_t StartWriter(const std::string& dir, const std::string& tag) {
    const pid_t child = ::fork();
    if (child == 0) {
        SetFileSetHookForTesting(Hook);
        ::_exit(WriteFileSet(KillSet(dir, tag)) ? 0 : 3);
    }
    return child;
}

// The next write into the folder, by another process (as a user's next save would be).
void NextWrite(const std::string& dir) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(WriteFileAtomically(dir + "/other.ban", "x") ? 0 : 3);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class FileSetKill : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vorn-kill-test.XXXXXX";
        dir_ = ::mkdtemp(name);
        void* shared = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        g_shared = new (shared) Shared;
        // The first set, written by a writer left alone.
        const pid_t first = StartWriter(dir_, "g0");
        int status = 0;
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(WholeSet(dir_), "g0");
    }
    void TearDown() override {
        ::munmap(g_shared, sizeof(Shared));
        fs::remove_all(dir_);
    }
    // One writer of generation `n`, killed when `kill` says; then the next write, and what the
    // folder holds, which must be the last whole set or this one. Where the kill fell is counted.
    void KillOnce(int n, const std::function<void(pid_t)>& kill) {
        const std::string before = WholeSet(dir_), tag = "g" + std::to_string(n);
        g_shared->steps = 0;
        g_shared->renames = 0;
        const pid_t writer = StartWriter(dir_, tag);
        kill(writer);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        const int renames = g_shared->renames.load();
        ++(WIFEXITED(status) ? finished_ : renames == 0 ? beforeRenames_ : amongRenames_);
        NextWrite(dir_);
        const std::string after = WholeSet(dir_);
        EXPECT_TRUE(after == before || after == tag) << "killed after " << renames << " renames: " << after;
        // The killed writer's temporaries are kept for a minute (the next writer cannot tell it
        // is gone sooner); the test removes them, and asks that no record of renames is left.
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(name.rfind(".vorn-set-", 0), 0u) << name;
            if (name.rfind(".vorn-tmp-", 0) == 0) fs::remove(entry.path());
        }
    }
    std::string dir_;
    int finished_ = 0, beforeRenames_ = 0, amongRenames_ = 0;
};

}  // namespace

TEST_F(FileSetKill, JustAfterTheFirstRename) {
    // The writer kills itself as the second rename begins: one new picture beside the old text.
    for (int n = 1; n <= 25; ++n) {
        g_shared->killAt = static_cast<int>(kPictures + 1) + 1 + 2;
        KillOnce(n, [](pid_t) {});
        g_shared->killAt = 0;
    }
    EXPECT_EQ(amongRenames_, 25);
}

TEST_F(FileSetKill, AtRandomPoints) {
    // Each writer is killed once it has reached a random step of its write, a random moment
    // after it: within a rename, a flush or the record as often as between them.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(1, kSteps), micros(0, 500);
    for (int n = 1; n <= 200; ++n)
        KillOnce(n, [&](pid_t writer) {
            const int target = step(random);
            // Until the writer has reached the step (or ended): a state, not a time.
            while (g_shared->steps.load() < target && !Ended(writer)) std::this_thread::yield();
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros(random));
            while (std::chrono::steady_clock::now() < until) {
            }
            ::kill(writer, SIGKILL);
        });
    std::printf("200 kills: %d before the renames, %d among them (or the flush after), %d after the write had finished\n", beforeRenames_,
                amongRenames_, finished_);
}
