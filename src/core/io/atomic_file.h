// Writing files so that a target is either replaced completely or left as it was, and reading
// inputs with a size limit.
//
// What a write guarantees:
// - A regular file at the target is replaced by a rename from a temporary file made in the
//   same folder exclusively (never through a link planted there), under an unpredictable
//   hidden name that also names the writing process (".vorn-tmp-H<host>-P<pid>-S<start>-<random>"). The data reaches the disk
//   before the rename, and the rename before success is reported. The replaced file keeps its permission bits (and, when running
//   as root, its owner and group); hard links to the old file keep the old contents.
// - A symbolic link at the target is followed: the file it names is replaced in its own folder
//   and the link stays a link. In a sticky folder that everyone may write (/tmp), only a link of
//   the user's own or of the folder's owner is followed, as the kernel's own rule for links does.
// - A target that exists and is not a regular file (a character device, a FIFO, a terminal) is
//   written into directly, as a shell's redirection does. A folder at the target is an error.
// - A target the user may not write is refused, and nothing is changed.
// - Every failure message names the path and carries the system's reason.
// - Temporary files left by a killed run are removed by the next write into that folder, and
//   only those: named as the writer names its own, older than a minute, and made by a process
//   that is no longer running. A file of any other name is never touched. Those that a killed
//   set's record of its renames names are renamed as it says instead (WriteFileSet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/byte_sink.h"
#include "io/error.h"

namespace vorn {

// Inputs larger than this are refused: no game record or settings file comes near it.
constexpr size_t kMaxInputBytes = 64u << 20;

// The system's reason for an errno value, in Japanese where VORN has a text for it.
std::string SystemReason(int err);
#ifdef _WIN32
// The system's reason for a Win32 error code, in Japanese where VORN has a text for it.
std::string Win32Reason(unsigned long code);
#endif
// A path (or any text from an input) as it can be shown on one line, in a terminal or a dialog:
// the C0 controls and DEL, and every byte that is not part of a UTF-8 character, escaped as
// \xNN; the C1 controls and the marks that reorder or hide text (U+202E …) as \uNNNN.
std::string DisplayPath(std::string_view path);

// One file being written. Open() prepares the target, Write() takes the bytes block by block,
// Finish() makes them durable and puts them in place. A file that is not finished (an error, a
// cancel, an exception) is discarded on destruction and the target is left as it was.
class SafeFile : public ByteSink {
public:
    SafeFile();
    ~SafeFile() override;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // What a write may go into: anything (a device or a FIFO takes the bytes directly), or a
    // regular file only (what is not one is refused before anything is made).
    enum class Accept { Anything, RegularFile };
    bool Open(const std::string& path, Accept accept = Accept::Anything);
    bool Write(const uint8_t* data, size_t n) override;
    bool Write(std::string_view bytes) { return Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
    bool Finish();
    void Discard();
    // Why the last step failed (Japanese, naming the path and the reason).
    std::string error() const { return ErrorText(error_); }
    const Error& failure() const { return error_; }

    // Steps of Finish(), for replacing several files together (FinishAll).
    bool CloseTemporary(bool flush);
    bool Rename(bool flushFolder);
    std::string FolderPath() const;
    // The file replaced (after links) and the temporary written meanwhile ("" once renamed, or
    // when written directly).
    std::string TargetPath() const;
    std::string TemporaryPath() const;
    // Flushes the whole file system holding the temporary file; false where the system has no
    // such call (each file is then flushed on its own).
    bool FlushFileSystem();
    static void FlushFolder(const std::string& folder);

private:
    struct State;
    std::unique_ptr<State> state_;
    Error error_;
};

// Finishes several files together: every temporary file is made durable first, then each is
// renamed over its target, then each folder is flushed once. On failure the files not yet
// renamed are discarded and the error says why.
Result<void> FinishAll(std::vector<std::unique_ptr<SafeFile>>& files);

// A lock on a set of files that are replaced together, named after the set's main file: one
// writer holds it while it writes the set, and another that asks meanwhile is refused at once.
// The lock is a hidden file ".vorn-lock-<hash of the main file's name>" beside the main file
// (beside the file a link at the main file's name points to), removed when the lock is released
// (a killed writer's stays, and is taken over by the next); the system drops the lock itself
// when its holder ends, however it ends. The name is folded to lower case only where the file
// system takes names that differ in case as one (Windows, macOS's default), and anything but a
// regular file at the lock's name (a link, a FIFO, a folder) makes the lock unavailable.
class SetLock {
public:
    enum class Outcome {
        Held,  // this writer holds it
        Busy,  // another writer holds it
        Unavailable,  // no lock file can be made or used there (error() says why): nothing is held
    };
    SetLock();
    ~SetLock();
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;
    Outcome Take(const std::string& mainPath);
    // The same for a lock file's own path (PathFor).
    Outcome TakeFile(const std::string& lockPath);
    void Release();
    // Why the lock was unavailable (Japanese, naming the lock file and the reason).
    const std::string& error() const { return error_; }
    // The lock file's path for a main file.
    static std::string PathFor(const std::string& mainPath);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string error_;
};

// Several files replaced together, each made when its turn comes, so that only one file's bytes
// are held at a time however many there are.
struct FileSet {
    struct Entry {
        std::string path;
        bool main = false;  // renamed after every other file, and the set locked by its name
    };
    std::vector<Entry> files;
    // The bytes of files[i], made when it is written.
    std::function<std::string(size_t)> bytes;
    // Adds another set's files after these (several records saved together).
    void Append(FileSet other);
};

// What a writer that finds the set's lock held is told (naming the main file).
std::string SetBusyText(const std::string& mainPath);
// The error of a write that `progress` cancelled.
constexpr char kWriteCancelledText[] = "保存を取り消しました。";

// Replaces the files of a set together: all of them, or (after a failure or a cancel, which the
// error describes) none. A set of more than one file is written under the lock of each main
// file; a set whose lock another writer holds, or whose lock cannot be taken, is refused before
// anything is written, and so is one with anything but a regular file (a FIFO, a device, a
// folder) at one of its names. Each file is made and written to its temporary in turn; then
// every file other than a main one is renamed over its target, the main files last. Before the
// first rename, a record of the renames (".vorn-set-<hash>" beside each main file, as its lock)
// reaches the disk; it is removed after the last. A writer killed among the renames leaves it,
// and the next write of that set, or any next write into its folder, completes the renames
// under the set's lock before anything else: the folder then holds the old set whole or the new
// one whole, never the old text beside new pictures. (A file that someone replaced meanwhile is
// left as it is.) The files that follow a main file in `files` are its set, up to the next main
// file. `progress` hears each file written to its temporary (done of total) and cancels the
// write by answering false, until the renames begin. Two entries with one path are refused
// before anything is written.
Result<void> WriteFileSet(const FileSet& set, const std::function<bool(size_t done, size_t total)>& progress = {});

// Tests only: called with each step of WriteFileSet (after file `index` is written to its
// temporary, and before it is renamed), so that a test can stop or break a write part-way; and,
// there and in FinishAll, after each folder of the renamed files is flushed (`index` counting
// the folders, `path` the folder).
// (Recorded: each set's record of its renames is on the disk, `index` counting the sets.)
enum class SetStep { Written, Renaming, FolderFlushed, Recorded };
void SetFileSetHookForTesting(void (*hook)(SetStep step, size_t index, const std::string& path));

// The names of temporary files: ".vorn-tmp-H<host>-P<pid>-S<start>-<random>", where <host> is
// eight hexadecimal digits naming the machine, <pid> the writing process, <start> when it
// started (hexadecimal, "0" where unknown) and <random> sixteen letters and digits.
namespace temp_name {
std::string Prefix(std::string_view host, unsigned long pid, std::string_view start);
std::string RandomTail();
// How many words of the system's entropy the names have read so far (for measurements).
unsigned long long EntropyReads();
// False for any name not made by Prefix() + RandomTail().
bool Parse(std::string_view name, std::string& host, unsigned long& pid, std::string& start);
// FNV-1a of the text, as eight hexadecimal digits.
std::string Hash8(std::string_view text);
}  // namespace temp_name

// Tests only: replaces the source of temporary names (the whole name) so that a
// test can plant something at the name a write will try first. Null restores the default.
void SetTemporaryNameSourceForTesting(std::string (*source)());

// Writes `bytes` as the whole content of `path` (UTF-8). On failure returns the error and
// leaves any existing file untouched.
Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes);

// Which file a path names, after links: the same for every path to one file (a link, a hard
// link, another spelling of the path).
struct FileId {
    uint64_t device = 0;
    uint64_t index = 0;
    bool operator==(const FileId&) const = default;
    bool operator<(const FileId& o) const { return device != o.device ? device < o.device : index < o.index; }
};
// False when nothing is there (or it cannot be looked at).
bool IdentifyFile(const std::string& path, FileId& id);

// Reads a whole file in blocks, or says why not: the file cannot be opened or read, is not a
// regular file (a folder, a FIFO, a device or a socket: refused before it is read, so that
// nothing waits on it), or is larger than kMaxInputBytes.
Result<std::string> ReadInputFile(const std::string& path);
// The same for an open stream (standard input; the error names the path "-").
Result<std::string> ReadInputStream(std::FILE* stream);

// The older form of ReadInputFile, for the settings files: ErrorText in `error`.
// ReadInputFile for a file whose absence or fault is no news (a settings file not written
// yet): false, and the reason is dropped.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace vorn
