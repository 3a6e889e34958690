// One error value for every reader and writer of the core, and one function that writes it in
// Japanese. A face (vorn-cli, the window) prints ErrorText(e); nothing on the way drops the
// reason.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vorn {

// What went wrong. The system's own failures keep their code (errno, or a Win32 code on
// Windows) so that a caller can tell "not there" from "there but not readable".
enum class ErrorKind {
    NotFound,  // nothing at the path (ENOENT)
    AccessDenied,  // the system refused (EACCES, EPERM)
    NotRegularFile,  // a folder, a FIFO, a device or a socket: refused unread (detail: which)
    TooLarge,  // more than kMaxInputBytes
    SystemError,  // any other system failure (code)
    NoPosition,  // the input holds no position (detail: the reader's reason, or empty)
    BadBan,  // a BAN file that cannot be read (detail: the reader's reason)
    BanHasNoMoves,  // a move other than 0 asked of a BAN file
    NoSuchMove,  // a move beyond what the record holds (detail: the sentence)
    Usage,  // a mistake in what was asked for (detail: the whole sentence)
    Cancelled,  // stopped at the user's word (detail: the whole sentence)
    Unsupported,  // a setting that the system or the device cannot carry out (detail: the whole sentence)
    OutputConflict,  // outputs that would overwrite each other, or a set another run is writing (detail: the sentence)
    NotBraille,  // text that cannot be written in braille (detail: the whole sentence, naming the character)
    OutOfMemory,  // memory ran out while the work was done (path: the input, if one was being read)
    DeviceError,  // an embosser's port or printer that failed, as its channel words it (detail: the sentence, with the system's reason)
    // Any other sentence composed where it happened (detail: the whole sentence): a symbolic
    // link the writer will not follow, a Windows write failure worded with its reason.
    Message,
};

// The step that failed, which decides how the sentence begins.
enum class ErrorStep {
    None,
    OpenInput,  // "入力ファイルを開けません: <path>: <reason>"
    ReadInput,  // "入力ファイルを読めません: <path>: <reason>"
    ReadStdin,  // "標準入力を読めません: <reason>"
    Write,  // "<detail>: <path>: <reason>" (detail: what failed, "ファイルに書き込めませんでした" …)
    WriteFolder,  // "ファイルを保存できませんでした: <path>: フォルダに書き込めません: <detail = the folder>: <reason>"
    // An embosser's port or printer that did not open: "<path = the device>: <reason><detail>"
    // (detail: what the user can do, or empty), or for a Message the sentence (detail).
    OpenDevice,
    // The printer opened but its job did not start: "<path>: <reason>", or for a Message the
    // sentence (detail).
    StartJob,
    // An open channel to an embosser that did not take the bytes (or stopped taking them):
    // "<detail = what failed>: <reason>", or for a Message the sentence (detail).
    Send,
    // The same at the channel's close: its output did not drain or its job did not end.
    Close,
};

struct Error {
    ErrorKind kind = ErrorKind::Message;
    std::string path;  // the file it concerns (as given; "-" for standard input); may be empty
    int code = 0;  // errno or a Win32 code; 0 if none
    std::string detail;  // what the kind needs besides (see ErrorKind)
    ErrorStep step = ErrorStep::None;

    // The kind for a system error code.
    static Error FromSystem(int err, std::string path = {}, ErrorStep step = ErrorStep::None);
};

// How the sentence is laid out: one line (vorn-cli), or the reason over the path on its own
// line (the window's message boxes, for the kinds that name a file after their reason).
enum class ErrorLayout { Line, Dialog };

// The error in Japanese, naming the path and the reason.
std::string ErrorText(const Error& e, ErrorLayout layout = ErrorLayout::Line);
// The reason alone, without the step or the path ("ファイルまたはフォルダが見つかりません").
std::string ErrorReason(const Error& e);
// What a face says of an exception that reached it (memory that ran out, above all), in Japanese.
std::string ExceptionText(const std::exception& e);

// A value, or the error that kept it from being made.
template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}
    explicit operator bool() const { return v_.index() == 0; }
    bool ok() const { return v_.index() == 0; }
    T& operator*() { return std::get<0>(v_); }
    const T& operator*() const { return std::get<0>(v_); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// Done, or the error that kept it from being done.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}
    explicit operator bool() const { return !error_; }
    bool ok() const { return !error_; }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

}  // namespace vorn
