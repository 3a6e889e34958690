#include "io/atomic_file.h"

#include "io/text_decode.h"
#include "io/atomic_file_parts.h"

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

// Turns an errno value into the text shown to the user. The value must be saved right after the
// failing call, as later calls may overwrite errno.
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
        // On Linux EWOULDBLOCK has the same value as EAGAIN, so a separate case for it would not
        // compile there.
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
        // One UTF-8 character; anything else is its bytes, escaped.
        char32_t c;
        const size_t length = DecodeUtf8At(path, i, c);
        if (length == 0) {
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

// Accepts 1 to 16 digits in lower case only, the form that Hash8 prints.
bool IsHex(std::string_view text) {
    return !text.empty() && text.size() <= 16 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Takes "<letter><field>-" from the front of `name`.
bool TakeField(std::string_view& name, char letter, std::string_view& field) {
    // A mismatch leaves `name` as it was. On success "H12ab-P7-" gives the field "12ab" and leaves
    // "P7-" for the next call.
    if (name.empty() || name[0] != letter) return false;
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos) return false;
    field = name.substr(1, dash - 1);
    name.remove_prefix(dash + 1);
    return true;
}
}  // namespace

// 32-bit FNV-1a, printed as exactly eight lower-case digits with leading zeros kept; Parse insists
// on that length for the host field. It is no cryptographic hash, and different texts can share a
// value.
std::string Hash8(std::string_view text) {
    uint32_t h = 2166136261u;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    char out[9];
    std::snprintf(out, sizeof out, "%08x", static_cast<unsigned>(h));
    return out;
}

// Builds the front of a temporary's name, to which a random tail is added. Parse reads the same
// layout back, so the two must change together. A field must not hold a dash, since the dash ends
// it.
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

// Recognises a name made of Prefix plus RandomTail and takes it apart. The out parameters are set
// only after every check has passed, so a refused name leaves them untouched.
bool Parse(std::string_view name, std::string& host, unsigned long& pid, std::string& start) {
    const size_t prefix = sizeof kPrefix - 1;
    if (name.substr(0, prefix) != kPrefix) return false;
    name.remove_prefix(prefix);
    std::string_view h, p, s;
    if (!TakeField(name, 'H', h) || !TakeField(name, 'P', p) || !TakeField(name, 'S', s)) return false;
    if (h.size() != 8 || !IsHex(h) || !IsHex(s)) return false;
    // At most nine digits keep the value at or below 999999999, which fits a 32-bit unsigned long,
    // so stoul below can't throw. Refusing a leading zero also rules out process number 0.
    if (p.empty() || p.size() > 9 || p[0] == '0' || p.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (name.size() != kRandomChars || name.find_first_not_of(std::string_view(kAlphabet)) != std::string_view::npos)
        return false;
    host = h;
    pid = std::stoul(std::string(p));
    start = s;
    return true;
}

}  // namespace temp_name

// The rename is tried only when the close succeeded, so a temporary that failed to close never
// replaces the target.
bool SafeFile::Finish() { return CloseTemporary(true) && Rename(true); }

namespace {

// Null means no hook. This is a plain pointer with no synchronisation, so it is to be set while no
// save is running.
void (*g_setHook)(SetStep, size_t, const std::string&) = nullptr;

// What a set's write does between the steps of FinishAll.
struct FinishSteps {
    // When every file's data is on the disk, before the first rename: a failure discards all.
    std::function<Result<void>()> durable;
    std::function<void(size_t)> beforeRename;  // before files[i] is renamed
    std::function<void()> flushed;  // after the folders are flushed
    bool heard = true;  // whether the test hook hears the folders flushed
    bool fewFiles = false;  // each file flushed on its own, not the whole file system
};

Result<void> FinishAllWith(std::vector<std::unique_ptr<SafeFile>>& files, const FinishSteps& steps) {
    auto fail = [&](SafeFile& file) -> Result<void> {
        Error error = file.failure();
        for (auto& f : files) f->Discard();
        return error;
    };
    // The data of every file on the disk first (one flush of the file system where the system
    // offers it), so that no rename can become durable before the bytes it names.
    for (auto& f : files)
        if (!f->CloseTemporary(false)) return fail(*f);
    if (!files.empty() && (steps.fewFiles || !files.front()->FlushFileSystem())) {
        for (auto& f : files)
            if (!f->CloseTemporary(true)) return fail(*f);
    }
    if (steps.durable) {
        if (Result<void> done = steps.durable(); !done) {
            for (auto& f : files) f->Discard();
            return done;
        }
    }
    // The folders while the files still know them (a renamed file forgets its own).
    std::vector<std::string> folders;
    for (auto& f : files) {
        const std::string folder = f->FolderPath();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (steps.beforeRename) steps.beforeRename(i);
        if (!files[i]->Rename(false)) return fail(*files[i]);
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        SafeFile::FlushFolder(folders[i]);
        if (g_setHook && steps.heard) g_setHook(SetStep::FolderFlushed, i, folders[i]);
    }
    if (steps.flushed) steps.flushed();
    return {};
}

constexpr char kLockPrefix[] = ".vorn-lock-";
constexpr char kRecordPrefix[] = ".vorn-set-";
constexpr char kRecordHeader[] = "vorn-set 1\n";

std::filesystem::path PathOfUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

size_t LastSlash(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}

// The lock's or the record's path for a set's main file: beside the file a link points to,
// named after the file's name as the file system tells names apart.
std::string SetFileFor(const std::string& mainPath, const char* prefix) {
    const std::string path = file_parts::FollowLinks(mainPath);
    const size_t slash = LastSlash(path);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file_parts::FoldsCase(folder.empty() ? std::string(".") : folder))
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folder + prefix + temp_name::Hash8(name);
}

// One rename of a set, as its record keeps it: the temporary and the file it replaces, which
// file each was when the record was made (none where nothing was there yet).
struct RecordedRename {
    std::string temp, target;
    FileId tempId, oldId;
    bool hadOld = false;
};

std::string IdText(const FileId& id) { return std::to_string(id.device) + ":" + std::to_string(id.index); }

bool ParseId(std::string_view text, FileId& id) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    auto number = [](std::string_view digits, uint64_t& out) {
        if (digits.size() > 20 || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
        out = 0;
        for (const char c : digits) out = out * 10 + static_cast<uint64_t>(c - '0');
        return true;
    };
    return number(text.substr(0, colon), id.device) && number(text.substr(colon + 1), id.index);
}

// The record: a header, then four fields ended by NUL for each rename (any byte but NUL may be
// in a path).
std::string RecordText(const std::vector<RecordedRename>& renames) {
    std::string text = kRecordHeader;
    for (const RecordedRename& r : renames) {
        for (const std::string& field : {r.temp, r.target, IdText(r.tempId), r.hadOld ? IdText(r.oldId) : std::string("-")}) {
            text += field;
            text += '\0';
        }
    }
    return text;
}

bool ParseRecord(std::string_view text, std::vector<RecordedRename>& renames) {
    if (text.substr(0, sizeof kRecordHeader - 1) != kRecordHeader) return false;
    text.remove_prefix(sizeof kRecordHeader - 1);
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        const size_t end = text.find('\0');
        if (end == std::string_view::npos) return false;
        fields.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (fields.size() % 4 != 0) return false;
    for (size_t i = 0; i < fields.size(); i += 4) {
        RecordedRename r;
        r.temp = fields[i];
        r.target = fields[i + 1];
        r.hadOld = fields[i + 3] != "-";
        if (r.temp.empty() || r.target.empty() || !ParseId(fields[i + 2], r.tempId) || (r.hadOld && !ParseId(fields[i + 3], r.oldId)))
            return false;
        renames.push_back(std::move(r));
    }
    return true;
}

// Anything at a set's record name but a record of this user's is refused, as at its lock's.
Result<void> RefuseForeignRecord(const std::string& record, const file_parts::Found& found) {
    if (found.type == file_parts::Found::Absent || (found.type == file_parts::Found::Regular && found.mine)) return {};
    const std::string what = found.type == file_parts::Found::Regular ? std::string("ほかのユーザーのファイル")
                                                                      : file_parts::TypeName(found.type);
    return Error{ErrorKind::OutputConflict, record, 0,
                 "ファイルの組を保存するための記録ファイルを作れないので、何も書きませんでした: " + DisplayPath(record) + ": " +
                     what + "があります"};
}

// With the set's lock held: the renames that a killed writer's record names and that were not
// done, each only where its temporary is still the writer's and the file it replaces is still
// the one it was; then the record goes.
Result<void> CompleteSet(const std::string& record) {
    const file_parts::Found found = file_parts::Look(record);
    if (found.type == file_parts::Found::Absent) return {};
    if (Result<void> refused = RefuseForeignRecord(record, found); !refused) return refused;
    std::vector<RecordedRename> renames;
    Result<std::string> text = ReadInputFile(record);
    if (text && ParseRecord(*text, renames)) {
        std::vector<std::string> folders;
        for (const RecordedRename& r : renames) {
            const size_t slash = LastSlash(r.temp);
            std::string host, start;
            unsigned long pid = 0;
            if (!temp_name::Parse(slash == std::string::npos ? r.temp : r.temp.substr(slash + 1), host, pid, start)) continue;
            const file_parts::Found temp = file_parts::Look(r.temp);
            if (temp.type != file_parts::Found::Regular || !temp.mine || !(temp.id == r.tempId)) continue;  // renamed already
            const file_parts::Found now = file_parts::Look(r.target);
            const bool unchanged = r.hadOld ? now.type != file_parts::Found::Absent && now.id == r.oldId
                                            : now.type == file_parts::Found::Absent;
            if (unchanged && file_parts::RenameOver(r.temp, r.target)) {
                const size_t end = LastSlash(r.target);
                const std::string folder = end == std::string::npos ? "." : end == 0 ? "/" : r.target.substr(0, end);
                if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
            } else {
                file_parts::RemoveFile(r.temp);
            }
        }
        for (const std::string& folder : folders) SafeFile::FlushFolder(folder);
    }
    file_parts::RemoveFile(record);
    return {};
}

// What refuses a set's file that is not a regular one, before anything is written.
Error NotRegularSetFile(const std::string& path, file_parts::Found::Type type) {
    return Error{ErrorKind::Message, path, 0,
                 "ファイルを保存できませんでした: " + DisplayPath(path) + ": 通常のファイルではありません（" +
                     file_parts::TypeName(type) + "）。組で保存するファイルは通常のファイルに限るので、何も書きませんでした"};
}

}  // namespace

namespace file_parts {

const char* TypeName(Found::Type type) {
    switch (type) {
        case Found::Link: return "シンボリックリンク";
        case Found::Folder: return "フォルダ";
        case Found::Fifo: return "名前付きパイプ";
        case Found::Socket: return "ソケット";
        case Found::Device: return "デバイス";
        case Found::Absent:
        case Found::Regular:
        case Found::Other: break;
    }
    return "特殊なファイル";
}

void CompleteInterruptedSets(const std::string& folder) {
    std::vector<std::string> hashes;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(PathOfUtf8(folder), ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::u8string name = it->path().filename().u8string();
        const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
        const size_t prefix = sizeof kRecordPrefix - 1;
        if (text.size() == prefix + 8 && text.substr(0, prefix) == kRecordPrefix &&
            text.find_first_not_of("0123456789abcdef", prefix) == std::string_view::npos)
            hashes.emplace_back(text.substr(prefix));
    }
    for (const std::string& hash : hashes) {
        SetLock lock;
        if (lock.TakeFile(folder + "/" + kLockPrefix + hash) == SetLock::Outcome::Held)
            (void)CompleteSet(folder + "/" + kRecordPrefix + hash);
    }
}

}  // namespace file_parts

Result<void> FinishAll(std::vector<std::unique_ptr<SafeFile>>& files) { return FinishAllWith(files, {}); }

void SetFileSetHookForTesting(void (*hook)(SetStep, size_t, const std::string&)) { g_setHook = hook; }

std::string SetLock::PathFor(const std::string& mainPath) { return SetFileFor(mainPath, kLockPrefix); }

std::string SetBusyText(const std::string& mainPath) {
    return "同じファイルをほかの処理が保存しているところです。終わってからやり直してください: " + DisplayPath(mainPath);
}

void FileSet::Append(FileSet other) {
    // The count must be read before the insert, because it marks where the other set's indexes
    // begin. With three files of its own, index 4 afterwards asks the second source for its file
    // 1.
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
    // A file alone is replaced whole by its rename: it needs no lock, and is written as any
    // other output. A set's files are regular files: a FIFO or a device would make the writer wait,
    // or take a part of the set that the rest cannot follow.
    const bool together = total > 1;
    if (together)
        for (const FileSet::Entry& file : set.files) {
            const file_parts::Found found = file_parts::LookThrough(file.path);
            if (found.type != file_parts::Found::Absent && found.type != file_parts::Found::Regular)
                return NotRegularSetFile(file.path, found.type);
        }
    // Under each main file's lock, what a writer killed among that set's renames left undone is
    // done first.
    std::vector<std::unique_ptr<SetLock>> locks;
    if (together) {
        for (const FileSet::Entry& file : set.files) {
            if (!file.main) continue;
            auto lock = std::make_unique<SetLock>();
            switch (lock->Take(file.path)) {
                case SetLock::Outcome::Held: break;
                case SetLock::Outcome::Busy: return Error{ErrorKind::OutputConflict, file.path, 0, SetBusyText(file.path)};
                case SetLock::Outcome::Unavailable: {
                    // A folder that is not there or may not be written refuses the main file
                    // too: said as a write says it.
                    SafeFile probe;
                    if (!probe.Open(file.path, SafeFile::Accept::RegularFile)) return probe.failure();
                    return Error{ErrorKind::OutputConflict, file.path, 0, lock->error()};
                }
            }
            locks.push_back(std::move(lock));
            if (Result<void> done = CompleteSet(SetFileFor(file.path, kRecordPrefix)); !done) return done;
        }
    }
    // Each file's temporary in turn; only its name and state are kept until the renames.
    const SafeFile::Accept accept = together ? SafeFile::Accept::RegularFile : SafeFile::Accept::Anything;
    std::vector<std::unique_ptr<SafeFile>> written(total);
    for (size_t i = 0; i < total; ++i) {
        const FileSet::Entry& entry = set.files[i];
        auto file = std::make_unique<SafeFile>();
        {
            const std::string bytes = set.bytes(i);
            if (!file->Open(entry.path, accept) || !file->Write(bytes) || !file->CloseTemporary(false)) return file->failure();
        }
        written[i] = std::move(file);
        if (g_setHook) g_setHook(SetStep::Written, i, entry.path);
        if (progress && !progress(i + 1, total)) return Error{ErrorKind::Cancelled, {}, 0, kWriteCancelledText};
    }
    // The main files last: a new main file means that the rest of its set is in place.
    std::vector<size_t> order;
    for (size_t i = 0; i < total; ++i)
        if (!set.files[i].main) order.push_back(i);
    for (size_t i = 0; i < total; ++i)
        if (set.files[i].main) order.push_back(i);
    std::vector<std::unique_ptr<SafeFile>> files;
    for (const size_t i : order) files.push_back(std::move(written[i]));

    // Each main file's set: the files after it up to the next main file (those before the first,
    // the first's).
    std::vector<size_t> setOf(total, total);
    {
        size_t main = total;
        for (size_t i = 0; i < total && main == total; ++i)
            if (set.files[i].main) main = i;
        for (size_t i = 0; i < total; ++i) {
            if (set.files[i].main) main = i;
            setOf[i] = main;
        }
    }
    std::vector<std::string> records;
    FinishSteps steps;
    // The record of each set's renames (in their order) on the disk before the first of them.
    steps.durable = [&]() -> Result<void> {
        if (!together) return {};
        std::vector<std::unique_ptr<SafeFile>> made;
        for (size_t m = 0; m < total; ++m) {
            if (!set.files[m].main) continue;
            std::vector<RecordedRename> renames;
            for (size_t k = 0; k < total; ++k) {
                if (setOf[order[k]] != m) continue;
                const SafeFile& file = *files[k];
                RecordedRename r;
                r.temp = file_parts::Absolute(file.TemporaryPath());
                r.target = file_parts::Absolute(file.TargetPath());
                const file_parts::Found temp = file_parts::Look(r.temp), old = file_parts::Look(r.target);
                r.tempId = temp.id;
                r.hadOld = old.type != file_parts::Found::Absent;
                r.oldId = old.id;
                renames.push_back(std::move(r));
            }
            if (renames.size() < 2) continue;  // one rename is whole by itself
            const std::string record = SetFileFor(set.files[m].path, kRecordPrefix);
            if (Result<void> refused = RefuseForeignRecord(record, file_parts::Look(record)); !refused) return refused;
            auto file = std::make_unique<SafeFile>();
            if (!file->Open(record, SafeFile::Accept::RegularFile) || !file->Write(RecordText(renames))) return file->failure();
            made.push_back(std::move(file));
            records.push_back(record);
        }
        FinishSteps quiet;
        quiet.heard = false;
        quiet.fewFiles = made.size() < 16;
        if (Result<void> done = FinishAllWith(made, quiet); !done) {
            records.clear();
            return done;
        }
        if (g_setHook)
            for (size_t i = 0; i < records.size(); ++i) g_setHook(SetStep::Recorded, i, records[i]);
        return {};
    };
    steps.beforeRename = [&](size_t k) {
        if (g_setHook) g_setHook(SetStep::Renaming, order[k], set.files[order[k]].path);
    };
    steps.flushed = [&] {
        for (const std::string& record : records) file_parts::RemoveFile(record);
    };
    Result<void> done = FinishAllWith(files, steps);
    if (!done)
        // A rename refused part-way (a folder planted at a name): the renames done stay, and the
        // record goes with the temporaries that were not renamed.
        for (const std::string& record : records) file_parts::RemoveFile(record);
    return done;
}

Result<void> WriteFileAtomically(const std::string& path, std::string_view bytes) {
    // The chain stops at the first step that fails, and that step's failure is what the caller
    // gets.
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
    // A folder is told by its error code, the other kinds by a word in `detail`.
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
        // Checked on every block because a stream has no size known beforehand and a file may grow
        // after it was opened. Exactly kMaxInputBytes is still accepted.
        if (bytes.size() + n > kMaxInputBytes) {
            bytes.clear();
            return TooLarge();
        }
        bytes.append(block, n);
        // A short block means the end or an error, and ferror below tells which. An input of
        // exactly 65536 bytes takes a second read, which returns 0.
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

// For callers that need no reason: the error is dropped, and on failure `bytes` keeps its earlier
// content.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    Result<std::string> read = ReadInputFile(path);
    if (!read) return false;
    bytes = std::move(*read);
    return true;
}

}  // namespace vorn
