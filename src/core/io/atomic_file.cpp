#include "io/atomic_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif
#include <optional>
#include <random>
#include <set>
#include <system_error>

namespace vorn {

std::string SystemReason(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return "アクセスが拒否されました（書き込みの許可がありません）";
        case EROFS: return "読み取り専用のファイルシステムです";
        case ENOSPC: return "ディスクの空き容量が足りません";
#ifdef EDQUOT
        case EDQUOT: return "ディスクの使用量の上限に達しました";
#endif
        case ENOENT: return "ファイルまたはフォルダが見つかりません";
        case ENOTDIR: return "途中の名前がフォルダではありません";
        case EISDIR: return "フォルダです";
        case ENAMETOOLONG: return "名前が長すぎます";
        case ELOOP: return "シンボリックリンクが多すぎます（循環しています）";
        case EIO: return "入出力エラーです";
        case EFBIG: return "ファイルが大きすぎます";
        case EEXIST: return "同じ名前のファイルがあります";
        case EBUSY: return "ほかのプログラムが使用中です";
        case ENXIO:
        case ENODEV: return "デバイスがありません（接続されていないか、電源が入っていません）";
        case ENOTTY: return "この操作には対応していないデバイスです";
        case EAGAIN: return "デバイスの準備ができていません。しばらくしてからやり直してください";
        case ETIMEDOUT: return "時間内に応答がありません";
        case EPIPE: return "相手が接続を閉じました";
        // The system's own text, read in a thread-safe way (a print run reports from its thread).
        default: return std::generic_category().message(err);
    }
}

namespace {

// The characters a terminal or a dialog would act on or draw in another order instead of
// showing: the C1 controls, and the marks that reorder or hide text (U+061C, U+200B–U+200F,
// U+202A–U+202E, U+2060–U+2069, U+FEFF).
bool IsHiddenControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string DisplayPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    auto escape = [&](const char* format, unsigned value) {
        char escaped[12];
        std::snprintf(escaped, sizeof escaped, format, value);
        out += escaped;
    };
    for (size_t i = 0; i < path.size();) {
        const auto b = static_cast<unsigned char>(path[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F)
                escape("\\x%02X", b);
            else
                out += path[i];
            ++i;
            continue;
        }
        // One UTF-8 character, shortest form, no surrogate; anything else is its bytes, escaped.
        const size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        char32_t c = length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool whole = length != 0 && i + length <= path.size();
        for (size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(path[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        whole = whole && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                !(c >= 0xD800 && c <= 0xDFFF);
        if (!whole) {
            escape("\\x%02X", b);
            ++i;
        } else if (IsHiddenControl(c)) {
            escape("\\u%04X", static_cast<unsigned>(c));
            i += length;
        } else {
            out.append(path.substr(i, length));
            i += length;
        }
    }
    return out;
}

namespace temp_name {

namespace {
constexpr char kPrefix[] = ".vorn-tmp-";
constexpr size_t kRandomChars = 16;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsHex(std::string_view text) {
    return !text.empty() && text.size() <= 16 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Takes "<letter><field>-" from the front of `name`.
bool TakeField(std::string_view& name, char letter, std::string_view& field) {
    if (name.empty() || name[0] != letter) return false;
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos) return false;
    field = name.substr(1, dash - 1);
    name.remove_prefix(dash + 1);
    return true;
}
}  // namespace

std::string Hash8(std::string_view text) {
    uint32_t h = 2166136261u;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    char out[9];
    std::snprintf(out, sizeof out, "%08x", static_cast<unsigned>(h));
    return out;
}

std::string Prefix(std::string_view host, unsigned long pid, std::string_view start) {
    return std::string(kPrefix) + "H" + std::string(host) + "-P" + std::to_string(pid) + "-S" + std::string(start) + "-";
}

std::atomic<unsigned long long> g_entropyReads{0};

// Each thread's generator of names, seeded from the system's entropy and seeded again after so
// many names: reading the entropy for every letter was most of a batch's time where the
// system's source is slow, and a seed that lasts a few dozen names shows too little of itself in
// them to foretell the next. A process made by fork() starts with its parent's generator; its
// names still differ by the process id in front of them.
class NameSource {
public:
    char Next() {
        if (left_ == 0) Seed();
        return kAlphabet[pick_(engine_)];
    }
    void EndName() {
        if (left_ > 0) --left_;
    }

private:
    static constexpr int kNamesPerSeed = 64;
    void Seed() {
        std::random_device device;
        std::array<std::uint32_t, 8> words{};
        for (auto& w : words) w = device();
        g_entropyReads.fetch_add(words.size(), std::memory_order_relaxed);
        std::seed_seq seed(words.begin(), words.end());
        engine_.seed(seed);
        left_ = kNamesPerSeed;
    }
    std::mt19937_64 engine_;
    std::uniform_int_distribution<size_t> pick_{0, sizeof kAlphabet - 2};
    int left_ = 0;
};

std::string RandomTail() {
    thread_local NameSource source;
    std::string tail(kRandomChars, '\0');
    for (char& c : tail) c = source.Next();
    source.EndName();
    return tail;
}

unsigned long long EntropyReads() { return g_entropyReads.load(std::memory_order_relaxed); }

bool Parse(std::string_view name, std::string& host, unsigned long& pid, std::string& start) {
    const size_t prefix = sizeof kPrefix - 1;
    if (name.substr(0, prefix) != kPrefix) return false;
    name.remove_prefix(prefix);
    std::string_view h, p, s;
    if (!TakeField(name, 'H', h) || !TakeField(name, 'P', p) || !TakeField(name, 'S', s)) return false;
    if (h.size() != 8 || !IsHex(h) || !IsHex(s)) return false;
    if (p.empty() || p.size() > 9 || p[0] == '0' || p.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (name.size() != kRandomChars || name.find_first_not_of(std::string_view(kAlphabet)) != std::string_view::npos)
        return false;
    host = h;
    pid = std::stoul(std::string(p));
    start = s;
    return true;
}

}  // namespace temp_name

bool SafeFile::Finish() { return CloseTemporary(true) && Rename(true); }

namespace {

void (*g_setHook)(SetStep, size_t, const std::string&) = nullptr;

// FinishAll, with `beforeRename(i)` called before files[i] is renamed.
Result<void> FinishAllWith(std::vector<std::unique_ptr<SafeFile>>& files, const std::function<void(size_t)>& beforeRename) {
    auto fail = [&](SafeFile& file) -> Result<void> {
        Error error = file.failure();
        for (auto& f : files) f->Discard();
        return error;
    };
    // The data of every file on the disk first (one flush of the file system where the system
    // offers it), so that no rename can become durable before the bytes it names.
    for (auto& f : files)
        if (!f->CloseTemporary(false)) return fail(*f);
    if (!files.empty() && !files.front()->FlushFileSystem()) {
        for (auto& f : files)
            if (!f->CloseTemporary(true)) return fail(*f);
    }
    // The folders while the files still know them (a renamed file forgets its own).
    std::vector<std::string> folders;
    for (auto& f : files) {
        const std::string folder = f->FolderPath();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (beforeRename) beforeRename(i);
        if (!files[i]->Rename(false)) return fail(*files[i]);
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        SafeFile::FlushFolder(folders[i]);
        if (g_setHook) g_setHook(SetStep::FolderFlushed, i, folders[i]);
    }
    return {};
}

}  // namespace

Result<void> FinishAll(std::vector<std::unique_ptr<SafeFile>>& files) { return FinishAllWith(files, {}); }

void SetFileSetHookForTesting(void (*hook)(SetStep, size_t, const std::string&)) { g_setHook = hook; }

std::string SetLock::PathFor(const std::string& mainPath) {
#ifdef _WIN32
    const size_t slash = mainPath.find_last_of("/\\");
#else
    const size_t slash = mainPath.find_last_of('/');
#endif
    const std::string folder = slash == std::string::npos ? std::string() : mainPath.substr(0, slash + 1);
    // One lock for every spelling of the name that a case-blind file system takes as the same.
    std::string name = slash == std::string::npos ? mainPath : mainPath.substr(slash + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folder + ".vorn-lock-" + temp_name::Hash8(name);
}

std::string SetBusyText(const std::string& mainPath) {
    return "同じファイルをほかの処理が保存しているところです。終わってからやり直してください: " + DisplayPath(mainPath);
}

void FileSet::Append(FileSet other) {
    const size_t mine = files.size();
    files.insert(files.end(), std::make_move_iterator(other.files.begin()), std::make_move_iterator(other.files.end()));
    bytes = [first = std::move(bytes), second = std::move(other.bytes), mine](size_t i) {
        return i < mine ? first(i) : second(i - mine);
    };
}

Result<void> WriteFileSet(const FileSet& set, const std::function<bool(size_t, size_t)>& progress) {
    const size_t total = set.files.size();
    {
        std::set<std::string_view> seen;
        for (const FileSet::Entry& file : set.files)
            if (!seen.insert(file.path).second)
                return Error{ErrorKind::OutputConflict, file.path, 0, "出力ファイル名が重なります: " + DisplayPath(file.path)};
    }
    // A file alone is replaced whole by its rename: it needs no lock.
    std::vector<std::unique_ptr<SetLock>> locks;
    if (total > 1) {
        for (const FileSet::Entry& file : set.files) {
            if (!file.main) continue;
            auto lock = std::make_unique<SetLock>();
            if (lock->Take(file.path) == SetLock::Outcome::Busy)
                return Error{ErrorKind::OutputConflict, file.path, 0, SetBusyText(file.path)};
            locks.push_back(std::move(lock));
        }
    }
    // Each file's temporary in turn; only its name and state are kept until the renames.
    std::vector<std::unique_ptr<SafeFile>> others, mains;
    for (size_t i = 0; i < total; ++i) {
        const FileSet::Entry& entry = set.files[i];
        auto file = std::make_unique<SafeFile>();
        {
            const std::string bytes = set.bytes(i);
            if (!file->Open(entry.path) || !file->Write(bytes) || !file->CloseTemporary(false)) return file->failure();
        }
        (entry.main ? mains : others).push_back(std::move(file));
        if (g_setHook) g_setHook(SetStep::Written, i, entry.path);
        if (progress && !progress(i + 1, total)) return Error{ErrorKind::Cancelled, {}, 0, kWriteCancelledText};
    }
    // The main files last: a new main file means that the rest of its set is in place.
    std::vector<size_t> order;
    for (size_t i = 0; i < total; ++i)
        if (!set.files[i].main) order.push_back(i);
    for (size_t i = 0; i < total; ++i)
        if (set.files[i].main) order.push_back(i);
    for (auto& f : mains) others.push_back(std::move(f));
    return FinishAllWith(others, [&](size_t k) {
        if (g_setHook) g_setHook(SetStep::Renaming, order[k], set.files[order[k]].path);
    });
}

Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes) {
    SafeFile file;
    if (file.Open(path) && file.Write(bytes) && file.Finish()) return {};
    return file.failure();
}

namespace {

// Why something that is not a regular file is not read: a FIFO or a device may never end, or
// block the reader before the first byte.
Error NotAFile(unsigned mode) {
    Error e;
    e.kind = ErrorKind::NotRegularFile;
#ifdef _WIN32
    (void)mode;
    e.detail = "デバイスなど";
#else
    if (S_ISDIR(mode))
        e.code = EISDIR;
    else if (S_ISFIFO(mode))
        e.detail = "名前付きパイプ";
    else if (S_ISSOCK(mode))
        e.detail = "ソケット";
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        e.detail = "デバイス";
#endif
    return e;
}

Error TooLarge() {
    Error e;
    e.kind = ErrorKind::TooLarge;
    return e;
}

// Opens a regular file for reading without ever waiting: what is not a regular file is refused
// before it is opened (and, should it change in between, before it is read). `size` is its
// length when it was opened.
#ifdef _WIN32
std::FILE* OpenForReading(const std::string& path, Error& reason, size_t& size) {
    const std::filesystem::path p(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    std::FILE* f = _wfopen(p.c_str(), L"rb");
    if (!f) {
        // Windows refuses to open a folder as "access denied": say what it is.
        const int err = errno;
        std::error_code ignored;
        reason = Error::FromSystem(err == EACCES && std::filesystem::is_directory(p, ignored) ? EISDIR : err);
        return nullptr;
    }
    struct _stat64 st {};
    if (_fstat64(_fileno(f), &st) != 0 || !(st.st_mode & _S_IFREG)) {
        std::fclose(f);
        reason = (st.st_mode & _S_IFDIR) ? Error::FromSystem(EISDIR) : NotAFile(st.st_mode);
        return nullptr;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxInputBytes) {
        std::fclose(f);
        reason = TooLarge();
        return nullptr;
    }
    size = static_cast<size_t>(st.st_size);
    return f;
}
#else
int OpenForReading(const std::string& path, Error& reason, size_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        reason = NotAFile(st.st_mode);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = Error::FromSystem(errno);
        return -1;
    }
    auto refuse = [&](Error why) {
        ::close(fd);
        reason = std::move(why);
        return -1;
    };
    if (::fstat(fd, &st) != 0) return refuse(Error::FromSystem(errno));
    if (!S_ISREG(st.st_mode)) return refuse(NotAFile(st.st_mode));
    if (static_cast<unsigned long long>(st.st_size) > kMaxInputBytes) return refuse(TooLarge());
    (void)::fcntl(fd, F_SETFL, 0);  // reads that wait for the disk, as a regular file's do
    size = static_cast<size_t>(st.st_size);
    return fd;
}
#endif

// Reads the rest of a stream into `bytes`; the reason when it fails (no step, no path).
std::optional<Error> ReadRest(std::FILE* stream, std::string& bytes) {
    bytes.clear();
    char block[65536];
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, stream);
        if (bytes.size() + n > kMaxInputBytes) {
            bytes.clear();
            return TooLarge();
        }
        bytes.append(block, n);
        if (n < sizeof block) break;
    }
    if (std::ferror(stream)) return Error::FromSystem(errno);
    return std::nullopt;
}
}  // namespace

Result<std::string> ReadInputStream(std::FILE* stream) {
    std::string bytes;
    if (std::optional<Error> e = ReadRest(stream, bytes)) {
        e->path.assign(1, '-');  // (assigning "-" trips GCC 12's -Wrestrict)
        e->step = ErrorStep::ReadStdin;
        return *e;
    }
    return bytes;
}

Result<std::string> ReadInputFile(const std::string& path) {
    Error reason;
    size_t size = 0;
    auto failed = [&](Error why, ErrorStep step) {
        why.path = path;
        why.step = step;
        return why;
    };
#ifdef _WIN32
    std::FILE* f = OpenForReading(path, reason, size);
    if (!f) return failed(std::move(reason), ErrorStep::OpenInput);
    std::string bytes;
    bytes.reserve(size + 1);  // one allocation of the file's size (the last read finds the end)
    std::optional<Error> error = ReadRest(f, bytes);
    std::fclose(f);
    if (error) return failed(std::move(*error), ErrorStep::ReadInput);
    return bytes;
#else
    const int fd = OpenForReading(path, reason, size);
    if (fd < 0) return failed(std::move(reason), ErrorStep::OpenInput);
    // Straight into one buffer of the file's size and a byte (the last read finds the end); a
    // file that grows meanwhile grows it.
    std::string bytes(size + 1, '\0');
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(std::min(2 * bytes.size(), kMaxInputBytes + 1));
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return failed(Error::FromSystem(err), ErrorStep::ReadInput);
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
        if (filled > kMaxInputBytes) {
            ::close(fd);
            return failed(TooLarge(), ErrorStep::ReadInput);
        }
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
#endif
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    Result<std::string> read = ReadInputFile(path);
    if (!read) return false;
    bytes = std::move(*read);
    return true;
}

}  // namespace vorn
