// The file writer on Windows: wide paths, CREATE_NEW temporaries, write-through renames.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>

#include "io/atomic_file.h"
#include "io/atomic_file_parts.h"
#include "io/win32_text.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kTempPattern[] = L".vorn-tmp-*";

fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

Error Message(const char* what, const std::string& shown, const std::string& reason) {
    return Error{ErrorKind::Message, shown, 0, std::string(what) + ": " + DisplayPath(shown) + ": " + reason};
}

std::string (*g_nameSource)() = nullptr;

// This machine.
const std::string& HostMarker() {
    static const std::string marker = [] {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        if (!GetComputerNameW(name, &size)) size = 0;
        return temp_name::Hash8(WideToUtf8(std::wstring(name, size)));
    }();
    return marker;
}

std::string FileTimeHex(const FILETIME& t) {
    char out[24];
    std::snprintf(out, sizeof out, "%llx", (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    return out;
}

// When a running process started ("" when there is no such process, "0" when it cannot be told).
std::string StartMarker(DWORD pid, bool& gone) {
    gone = false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        gone = GetLastError() == ERROR_INVALID_PARAMETER;
        return "0";
    }
    FILETIME created, exited, kernel, user;
    DWORD code = 0;
    std::string marker = "0";
    if (GetExitCodeProcess(process, &code) && code != STILL_ACTIVE)
        gone = true;
    else if (GetProcessTimes(process, &created, &exited, &kernel, &user))
        marker = FileTimeHex(created);
    CloseHandle(process);
    return marker;
}

std::wstring RandomTempName() {
    if (g_nameSource) {
        const std::string name = g_nameSource();
        return std::wstring(name.begin(), name.end());
    }
    bool gone = false;
    const std::string name = temp_name::Prefix(HostMarker(), GetCurrentProcessId(), StartMarker(GetCurrentProcessId(), gone)) +
                             temp_name::RandomTail();
    return std::wstring(name.begin(), name.end());
}

// Whether the process that made a temporary may still be running (on another machine it may).
bool WriterMayBeRunning(const std::string& host, unsigned long pid, const std::string& start) {
    if (host != HostMarker()) return true;
    bool gone = false;
    const std::string now = StartMarker(static_cast<DWORD>(pid), gone);
    if (gone) return false;
    if (now == "0" || start == "0") return true;
    return now == start;
}

// Temporary files of a killed run, and only those: named as this writer names them, older than a
// minute, and made by a process that is no longer running. One that a writer still holds open
// cannot be deleted (it is opened without sharing), so it stays.
void RemoveStaleTemporaries(const std::wstring& folder) {
    static std::mutex mutex;
    static std::set<std::wstring> done;
    {
        std::lock_guard lock(mutex);
        if (!done.insert(folder).second) return;
    }
    // A set's temporaries that its record names are renamed, not removed.
    file_parts::CompleteInterruptedSets(WideToUtf8(folder));
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((folder + L"\\" + kTempPattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    FILETIME nowFile;
    GetSystemTimeAsFileTime(&nowFile);
    const auto ticks = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (ticks(nowFile) - ticks(found.ftLastWriteTime) < 60ull * 10000000ull) continue;
        std::string host, start;
        unsigned long pid = 0;
        if (!temp_name::Parse(WideToUtf8(found.cFileName), host, pid, start)) continue;
        if (WriterMayBeRunning(host, pid, start)) continue;
        DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

}  // namespace

namespace file_parts {

namespace {
Found FoundAt(const std::string& path, bool follow) {
    Found found;
    const HANDLE h = CreateFileW(PathOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        found.error = static_cast<int>(err);
        if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) found.type = Found::Other;
        return found;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h, &info);
    const DWORD kind = GetFileType(h);
    CloseHandle(h);
    if (!ok) {
        found.type = Found::Other;
        return found;
    }
    found.type = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Found::Link
                 : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? Found::Folder
                 : kind == FILE_TYPE_DISK                                ? Found::Regular
                                                                         : Found::Device;
    found.id.device = info.dwVolumeSerialNumber;
    found.id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return found;
}
}  // namespace

Found Look(const std::string& path) { return FoundAt(path, false); }
Found LookThrough(const std::string& path) { return FoundAt(path, true); }

bool RenameOver(const std::string& from, const std::string& to) {
    return MoveFileExW(PathOf(from).c_str(), PathOf(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
void RemoveFile(const std::string& path) { DeleteFileW(PathOf(path).c_str()); }

std::string FollowLinks(const std::string& path) {
    std::error_code ec;
    const fs::path p = PathOf(path);
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return path;
    const fs::path resolved = fs::weakly_canonical(p, ec);
    if (ec) return path;
    const std::u8string text = resolved.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool FoldsCase(const std::string&) { return true; }

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(PathOf(path), ec);
    if (ec) return path;
    const std::u8string text = p.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace file_parts

bool IdentifyFile(const std::string& path, FileId& id) {
    if (path.empty()) return false;
    const HANDLE h = CreateFileW(PathOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return false;
    id.device = info.dwVolumeSerialNumber;
    id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

void SetTemporaryNameSourceForTesting(std::string (*source)()) { g_nameSource = source; }

struct SafeFile::State {
    std::string shown;
    std::wstring target;
    std::wstring folder;
    std::wstring temp;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool direct = false;
    bool failed = false;
};

SafeFile::SafeFile() = default;
SafeFile::~SafeFile() { Discard(); }

bool SafeFile::Open(const std::string& path, Accept accept) {
    Discard();
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.shown = path;
    auto fail = [&](const char* what, const std::string& reason) {
        error_ = Message(what, path, reason);
        state_.reset();
        return false;
    };
    if (path.empty()) return fail("ファイルを作成できませんでした", SystemReason(ENOENT));

    std::error_code ec;
    fs::path target = PathOf(path);
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    target = fs::absolute(target, ec);
    s.target = target.wstring();
    s.folder = target.parent_path().wstring();
    const fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status)) return fail("ファイルを作成できませんでした", SystemReason(EISDIR));
    if (fs::exists(status) && !fs::is_regular_file(status) && accept == Accept::RegularFile) {
        error_ = Error{ErrorKind::Message, path, 0,
                       "ファイルを保存できませんでした: " + DisplayPath(path) + ": 通常のファイルではありません（" +
                           file_parts::TypeName(file_parts::Found::Device) + "）"};
        state_.reset();
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        s.handle = CreateFileW(s.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (s.handle == INVALID_HANDLE_VALUE) return fail("ファイルを作成できませんでした", Win32Reason(GetLastError()));
        s.direct = true;
        return true;
    }
    if (fs::exists(status)) {
        const DWORD attributes = GetFileAttributesW(s.target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return fail("ファイルに書き込めません", "読み取り専用のファイルです");
    }
    RemoveStaleTemporaries(s.folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temp = s.folder + L"\\" + RandomTempName();
        s.handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (s.handle != INVALID_HANDLE_VALUE) {
            s.temp = temp;
            return true;
        }
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
        if (err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT) {
            // The file itself may be writable; the folder that must take the new one is not.
            error_ = Error{ErrorKind::Message, path, 0,
                           "ファイルを保存できませんでした: " + DisplayPath(path) +
                               ": フォルダに書き込めません: " + DisplayPath(WideToUtf8(s.folder)) + ": " + Win32Reason(err)};
            state_.reset();
            return false;
        }
        return fail("ファイルを作成できませんでした", Win32Reason(err));
    }
    return fail("ファイルを作成できませんでした", SystemReason(EEXIST));
}

bool SafeFile::Write(const uint8_t* data, size_t n) {
    if (!state_ || state_->handle == INVALID_HANDLE_VALUE || state_->failed) return false;
    while (n > 0) {
        const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!WriteFile(state_->handle, data, chunk, &written, nullptr) || written == 0) {
            error_ = Message("ファイルに書き込めませんでした", state_->shown, Win32Reason(GetLastError()));
            state_->failed = true;
            return false;
        }
        data += written;
        n -= written;
    }
    return true;
}

bool SafeFile::CloseTemporary(bool flush) {
    if (!state_ || state_->failed) return false;
    State& s = *state_;
    if (s.direct) return true;
    auto fail = [&](DWORD err) {
        error_ = Message("ファイルに書き込めませんでした", s.shown, Win32Reason(err));
        s.failed = true;
        return false;
    };
    if (s.handle == INVALID_HANDLE_VALUE) {
        if (!flush) return true;
        const HANDLE h = CreateFileW(s.temp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
        const BOOL ok = FlushFileBuffers(h);
        const DWORD err = GetLastError();
        CloseHandle(h);
        return ok || fail(err);
    }
    if (flush && !FlushFileBuffers(s.handle)) return fail(GetLastError());
    const BOOL closed = CloseHandle(s.handle);
    s.handle = INVALID_HANDLE_VALUE;
    return closed || fail(GetLastError());
}

bool SafeFile::FlushFileSystem() { return false; }
void SafeFile::FlushFolder(const std::string&) {}  // MOVEFILE_WRITE_THROUGH did it

std::string SafeFile::FolderPath() const { return state_ ? WideToUtf8(state_->folder) : std::string(); }
std::string SafeFile::TargetPath() const { return state_ ? WideToUtf8(state_->target) : std::string(); }
std::string SafeFile::TemporaryPath() const { return state_ ? WideToUtf8(state_->temp) : std::string(); }

bool SafeFile::Rename(bool) {
    if (!state_ || state_->failed) return false;
    State& s = *state_;
    if (s.direct) {
        CloseHandle(s.handle);
        state_.reset();
        return true;
    }
    if (s.handle != INVALID_HANDLE_VALUE && !CloseTemporary(true)) return false;
    if (!MoveFileExW(s.temp.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error_ = Message("ファイルを保存できませんでした", s.shown, Win32Reason(GetLastError()));
        Discard();
        return false;
    }
    state_.reset();
    return true;
}

void SafeFile::Discard() {
    if (!state_) return;
    if (state_->handle != INVALID_HANDLE_VALUE) CloseHandle(state_->handle);
    if (!state_->temp.empty()) DeleteFileW(state_->temp.c_str());
    state_.reset();
}

struct SetLock::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

SetLock::SetLock() = default;
SetLock::~SetLock() { Release(); }

SetLock::Outcome SetLock::Take(const std::string& mainPath) { return TakeFile(PathFor(mainPath)); }

SetLock::Outcome SetLock::TakeFile(const std::string& lockPath) {
    Release();
    error_.clear();
    auto unavailable = [&](const std::string& reason) {
        error_ = "ファイルの組を保存するためのロックを取れないので、何も書きませんでした: " + DisplayPath(lockPath) + ": " + reason;
        return Outcome::Unavailable;
    };
    // Opened without sharing and deleted when closed: a second writer's open fails while the
    // first holds it, and the file goes with its holder however that ends. What is there is
    // looked at first, so that a link (and the file it names) or a folder is neither used nor
    // deleted; the open itself never follows a link.
    const file_parts::Found found = file_parts::Look(lockPath);
    if (found.type == file_parts::Found::Link || found.type == file_parts::Found::Folder ||
        found.type == file_parts::Found::Device)
        return unavailable(std::string(file_parts::TypeName(found.type)) + "があります");
    const std::wstring path = PathOf(lockPath).wstring();
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        // A lock file being deleted by its holder's close is refused as access denied.
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ||
            (err == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES))
            return Outcome::Busy;
        return unavailable(Win32Reason(err));
    }
    state_ = std::make_unique<State>();
    state_->handle = handle;
    return Outcome::Held;
}

void SetLock::Release() {
    if (!state_) return;
    CloseHandle(state_->handle);
    state_.reset();
}

std::string Win32Reason(unsigned long code) {
    // The reasons a user meets most, in the words VORN uses on every system.
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH: return SystemReason(ENOENT);
        case ERROR_ACCESS_DENIED: return SystemReason(EACCES);
        case ERROR_WRITE_PROTECT: return SystemReason(EROFS);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return SystemReason(ENOSPC);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return SystemReason(EBUSY);
        case ERROR_FILENAME_EXCED_RANGE: return SystemReason(ENAMETOOLONG);
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return "名前に使えない文字があります";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return SystemReason(EEXIST);
        case ERROR_DIRECTORY: return "フォルダ名が正しくありません";
        case ERROR_NOT_READY: return "デバイスの準備ができていません";
        case ERROR_SEM_TIMEOUT: return "時間内に応答がありません";
        default: break;
    }
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = text ? WideToUtf8(text) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' || result.back() == '.'))
        result.pop_back();
    return result;
}

}  // namespace vorn
