// The file writer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "io/atomic_file.h"
#include "io/atomic_file_parts.h"

namespace vorn {

namespace {

constexpr int kStaleSeconds = 60;

// This machine and its process-id namespace.
const std::string& HostMarker() {
    static const std::string marker = [] {
        char host[256] = {};
        (void)::gethostname(host, sizeof host - 1);
        std::string id = host;
#ifdef __linux__
        char ns[128] = {};
        if (::readlink("/proc/self/ns/pid", ns, sizeof ns - 1) > 0) id += std::string("/") + ns;
#endif
        return temp_name::Hash8(id);
    }();
    return marker;
}

// When a process started, as the system counts it ("0" where it cannot be told): together with
// the process id it names one process, even after the id is reused.
std::string StartMarker(pid_t pid) {
#ifdef __linux__
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
    if (!f) return std::string();
    char buffer[1024];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    // The fields after the command name (which may hold spaces and parentheses); the start
    // time is the 22nd field, the 20th after ")".
    const char* p = std::strrchr(buffer, ')');
    if (!p) return std::string();
    for (int field = 0; field < 20 && p; ++field) p = std::strchr(p + 1, ' ');
    if (!p) return std::string();
    const unsigned long long start = std::strtoull(p + 1, nullptr, 10);
    char out[24];
    std::snprintf(out, sizeof out, "%llx", start);
    return out;
#else
    (void)pid;
    return "0";
#endif
}

// Made again in a child process (after fork), which is a writer of its own.
std::string OwnMarker() {
    static std::mutex mutex;
    static pid_t cachedPid = 0;
    static std::string cached;
    std::lock_guard lock(mutex);
    if (cachedPid != ::getpid()) {
        cachedPid = ::getpid();
        std::string start = StartMarker(cachedPid);
        if (start.empty()) start = "0";
        cached = temp_name::Prefix(HostMarker(), static_cast<unsigned long>(cachedPid), start);
    }
    return cached;
}

// Whether the writer that made a temporary may still be running: on another machine or in
// another process-id namespace it may (nothing here can tell), and here it is when a process with
// that id exists and, where start times can be read, started when the writer did.
bool WriterMayBeRunning(std::string_view host, pid_t pid, std::string_view start) {
    if (host != HostMarker()) return true;
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    const std::string now = StartMarker(pid);
    if (now.empty() || now == "0" || start == "0") return true;
    return now == start;
}

std::string (*g_nameSource)() = nullptr;

std::string RandomTempName() {
    if (g_nameSource) return g_nameSource();
    return OwnMarker() + temp_name::RandomTail();
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Removes the temporary files that a killed writer left in `folder`, and only those: named as
// this writer names them, regular files of this user, older than a minute, not locked by a
// writer that has one open, and made by a process that is no longer running. A batch closes its
// temporaries before it renames them; its process is still running, so they stay. Once per
// folder and process, so that a batch into one folder scans it once.
void RemoveStaleTemporaries(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        std::lock_guard lock(mutex);
        if (!done.insert(folder).second) return;
    }
    // A set's temporaries that its record names are renamed, not removed.
    file_parts::CompleteInterruptedSets(folder);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    const time_t now = std::time(nullptr);
    std::map<std::string, bool> running;
    while (const dirent* entry = ::readdir(dir)) {
        std::string host, start;
        unsigned long pid = 0;
        if (!temp_name::Parse(entry->d_name, host, pid, start)) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || now - st.st_mtime < kStaleSeconds) continue;
        // One look per writer, however many temporaries a batch of it left.
        const std::string writer = host + "-" + std::to_string(pid) + "-" + start;
        auto known = running.find(writer);
        if (known == running.end())
            known = running.emplace(writer, WriterMayBeRunning(host, static_cast<pid_t>(pid), start)).first;
        if (known->second) continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat opened {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev &&
            opened.st_ino == st.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Whether the kernel's rule for links in shared folders lets `uid` follow the link `st` that
// stands in `folder`: in a sticky folder that everyone may write, only a link of the user's own
// or of the folder's owner is followed.
bool MayFollowLink(const std::string& folder, const struct stat& link) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return true;  // the open that follows fails on its own
    if (!(dir.st_mode & S_ISVTX) || !(dir.st_mode & S_IWOTH)) return true;
    return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

}  // namespace

namespace file_parts {

namespace {
Found::Type TypeOfMode(mode_t mode) {
    return S_ISREG(mode)                    ? Found::Regular
           : S_ISLNK(mode)                  ? Found::Link
           : S_ISDIR(mode)                  ? Found::Folder
           : S_ISFIFO(mode)                 ? Found::Fifo
           : S_ISSOCK(mode)                 ? Found::Socket
           : S_ISCHR(mode) || S_ISBLK(mode) ? Found::Device
                                            : Found::Other;
}

Found FoundOf(int rc, const struct stat& st) {
    Found found;
    if (rc != 0) {
        found.error = errno;
        if (errno != ENOENT && errno != ENOTDIR) found.type = Found::Other;
        return found;
    }
    found.type = TypeOfMode(st.st_mode);
    found.mine = st.st_uid == ::geteuid();
    found.id.device = static_cast<uint64_t>(st.st_dev);
    found.id.index = static_cast<uint64_t>(st.st_ino);
    return found;
}
}  // namespace

Found Look(const std::string& path) {
    struct stat st {};
    const int rc = ::lstat(path.c_str(), &st);
    return FoundOf(rc, st);
}

Found LookThrough(const std::string& path) {
    struct stat st {};
    const int rc = ::stat(path.c_str(), &st);
    return FoundOf(rc, st);
}

bool RenameOver(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }
void RemoveFile(const std::string& path) { (void)::unlink(path.c_str()); }

std::string FollowLinks(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !MayFollowLink(FolderOfPath(target), st)) break;
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n <= 0) break;
        link.resize(static_cast<size_t>(n));
        target = link.front() == '/' ? link : FolderOfPath(target) + "/" + link;
    }
    return target;
}

bool FoldsCase([[maybe_unused]] const std::string& folder) {
#if defined(__APPLE__) && defined(_PC_CASE_SENSITIVE)
    return ::pathconf(folder.c_str(), _PC_CASE_SENSITIVE) == 0;
#elif defined(__APPLE__)
    return true;
#else
    return false;  // Linux and the other systems tell names apart by case
#endif
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

}  // namespace file_parts

bool IdentifyFile(const std::string& path, FileId& id) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.index = static_cast<uint64_t>(st.st_ino);
    return true;
}

void SetTemporaryNameSourceForTesting(std::string (*source)()) { g_nameSource = source; }

struct SafeFile::State {
    std::string shown;  // the path as given, for messages
    std::string target;  // after following links
    std::string folder;
    std::string temp;  // empty when writing straight into the target
    int fd = -1;
    bool direct = false;
    bool existing = false;
    bool failed = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

SafeFile::SafeFile() = default;
SafeFile::~SafeFile() { Discard(); }

namespace {
Error Message(const char* what, const std::string& shown, int err) {
    Error e = Error::FromSystem(err, shown, ErrorStep::Write);
    e.detail = what;
    return e;
}
}  // namespace

bool SafeFile::Open(const std::string& path, Accept accept) {
    Discard();
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.shown = path;
    auto fail = [&](const char* what, int err) {
        error_ = Message(what, path, err);
        state_.reset();
        return false;
    };
    if (path.empty()) return fail("ファイルを作成できませんでした", ENOENT);

    // Follow symbolic links to the file they name, which is the one to replace.
    std::string target = path;
    struct stat st {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) return fail("ファイルを作成できませんでした", errno);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (hops == 40) return fail("ファイルを作成できませんでした", ELOOP);
        if (!MayFollowLink(FolderOfPath(target), st)) {
            error_ = Error{ErrorKind::Message, path, 0,
                           "ファイルを作成できませんでした: " + DisplayPath(path) +
                               ": 誰でも書き込めるフォルダにあるほかのユーザーのシンボリックリンクなので、たどりません: " +
                               DisplayPath(target)};
            state_.reset();
            return false;
        }
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return fail("ファイルを作成できませんでした", errno);
        link.resize(static_cast<size_t>(n));
        target = link.front() == '/' ? link : FolderOfPath(target) + "/" + link;
    }
    s.target = target;
    s.folder = FolderOfPath(target);

    if (exists && S_ISDIR(st.st_mode)) return fail("ファイルを作成できませんでした", EISDIR);
    if (exists && !S_ISREG(st.st_mode) && accept == Accept::RegularFile) {
        const file_parts::Found::Type type = file_parts::TypeOfMode(st.st_mode);
        error_ = Error{ErrorKind::Message, path, 0,
                       "ファイルを保存できませんでした: " + DisplayPath(path) + ": 通常のファイルではありません（" +
                           file_parts::TypeName(type) + "）"};
        state_.reset();
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, a FIFO or a terminal takes the bytes as they come.
        s.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (s.fd < 0) return fail("ファイルを作成できませんでした", errno);
        s.direct = true;
        return true;
    }
    if (exists) {
        if (::access(target.c_str(), W_OK) != 0) return fail("ファイルに書き込めません", errno);
        s.existing = true;
        s.mode = st.st_mode & 07777;
        s.uid = st.st_uid;
        s.gid = st.st_gid;
    }

    RemoveStaleTemporaries(s.folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = s.folder + "/" + RandomTempName();
        s.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
        if (s.fd >= 0) {
            s.temp = temp;
            ::flock(s.fd, LOCK_EX | LOCK_NB);  // tells other writers' clean-up that it is in use
            return true;
        }
        if (errno == EEXIST) continue;
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
            // The file itself may be writable; the folder that must take the new one is not.
            error_ = Error::FromSystem(errno, path, ErrorStep::WriteFolder);
            error_.detail = s.folder;
            state_.reset();
            return false;
        }
        return fail("ファイルを作成できませんでした", errno);
    }
    return fail("ファイルを作成できませんでした", EEXIST);
}

bool SafeFile::Write(const uint8_t* data, size_t n) {
    if (!state_ || state_->fd < 0 || state_->failed) return false;
    while (n > 0) {
        const ssize_t written = ::write(state_->fd, data, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error_ = Message("ファイルに書き込めませんでした", state_->shown, written < 0 ? errno : EIO);
            state_->failed = true;
            return false;
        }
        data += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}

bool SafeFile::CloseTemporary(bool flush) {
    if (!state_ || state_->failed) return false;
    State& s = *state_;
    if (s.direct) return true;
    auto fail = [&](int err) {
        error_ = Message("ファイルに書き込めませんでした", s.shown, err);
        s.failed = true;
        return false;
    };
    if (s.fd < 0) {
        // Closed earlier without a flush: flush it now.
        if (!flush) return true;
        const int fd = ::open(s.temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        const int rc = ::fsync(fd);
        const int err = errno;
        ::close(fd);
        return rc == 0 || fail(err);
    }
    if (flush && ::fsync(s.fd) != 0) return fail(errno);
    if (s.existing) {
        // The replacement keeps the old file's owner (when we may give it) and permissions.
        if (::geteuid() == 0) (void)::fchown(s.fd, s.uid, s.gid);
        if (::fchmod(s.fd, s.mode) != 0) return fail(errno);
    }
    const int rc = ::close(s.fd);
    s.fd = -1;
    if (rc != 0 && errno != EINTR) return fail(errno);
    return true;
}

bool SafeFile::FlushFileSystem() {
#ifdef __linux__
    if (!state_ || state_->direct) return false;
    const int fd = ::open(state_->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
#else
    return false;
#endif
}

void SafeFile::FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

std::string SafeFile::FolderPath() const { return state_ ? state_->folder : std::string(); }
std::string SafeFile::TargetPath() const { return state_ ? state_->target : std::string(); }
std::string SafeFile::TemporaryPath() const { return state_ ? state_->temp : std::string(); }

bool SafeFile::Rename(bool flushFolder) {
    if (!state_ || state_->failed) return false;
    State& s = *state_;
    if (s.direct) {
        const int rc = ::close(s.fd);
        s.fd = -1;
        const int err = errno;
        const std::string shown = s.shown;
        state_.reset();
        if (rc != 0 && err != EINTR) {
            error_ = Message("ファイルに書き込めませんでした", shown, err);
            return false;
        }
        return true;
    }
    if (s.fd >= 0 && !CloseTemporary(true)) return false;
    if (::rename(s.temp.c_str(), s.target.c_str()) != 0) {
        error_ = Message("ファイルを保存できませんでした", s.shown, errno);
        Discard();
        return false;
    }
    if (flushFolder) FlushFolder(s.folder);
    state_.reset();
    return true;
}

void SafeFile::Discard() {
    if (!state_) return;
    if (state_->fd >= 0) ::close(state_->fd);
    if (!state_->temp.empty()) ::unlink(state_->temp.c_str());
    state_.reset();
}

struct SetLock::State {
    std::string path;
    int fd = -1;
};

SetLock::SetLock() = default;
SetLock::~SetLock() { Release(); }

SetLock::Outcome SetLock::Take(const std::string& mainPath) { return TakeFile(PathFor(mainPath)); }

SetLock::Outcome SetLock::TakeFile(const std::string& path) {
    Release();
    error_.clear();
    auto unavailable = [&](const std::string& reason) {
        error_ = "ファイルの組を保存するためのロックを取れないので、何も書きませんでした: " + DisplayPath(path) + ": " + reason;
        return Outcome::Unavailable;
    };
    auto what = [](file_parts::Found::Type type) { return std::string(file_parts::TypeName(type)) + "があります"; };
    // A released lock's file is removed; one opened just before that is stale, so the lock is
    // taken again until the file locked is the one at the name. Nothing but a regular file is
    // opened there: a link is not followed, a FIFO or a device not opened at all.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const file_parts::Found found = file_parts::Look(path);
        if (found.type != file_parts::Found::Absent && found.type != file_parts::Found::Regular)
            return unavailable(found.error ? SystemReason(found.error) : what(found.type));
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if (err == ELOOP) return unavailable(what(file_parts::Found::Link));
            return unavailable(SystemReason(err));
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            const int err = errno;
            ::close(fd);
            return unavailable(S_ISREG(opened.st_mode) ? SystemReason(err) : what(file_parts::TypeOfMode(opened.st_mode)));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return Outcome::Busy;
            return unavailable(SystemReason(err));
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            state_ = std::make_unique<State>();
            state_->path = path;
            state_->fd = fd;
            return Outcome::Held;
        }
        ::close(fd);
    }
    return Outcome::Busy;
}

void SetLock::Release() {
    if (!state_) return;
    ::unlink(state_->path.c_str());  // while still held, so that no one holds the name's file after
    ::close(state_->fd);
    state_.reset();
}

}  // namespace vorn
