#include "io/error.h"

#include <cerrno>
#include <new>
#include <stdexcept>

#include "io/atomic_file.h"
#include "io/text_decode.h"

namespace vorn {

Error Error::FromSystem(int err, std::string path, ErrorStep step) {
    Error e;
    e.kind = err == ENOENT                   ? ErrorKind::NotFound
             : err == EACCES || err == EPERM ? ErrorKind::AccessDenied
             : err == EISDIR                 ? ErrorKind::NotRegularFile
             : err == EFBIG                  ? ErrorKind::TooLarge
                                             : ErrorKind::SystemError;
    e.path = std::move(path);
    e.code = err;
    e.step = step;
    return e;
}

std::string ErrorReason(const Error& e) {
    switch (e.kind) {
        case ErrorKind::NotRegularFile:
            if (e.code) return SystemReason(e.code);
            return e.detail.empty() ? "通常のファイルではありません" : "通常のファイルではありません（" + e.detail + "）";
        case ErrorKind::TooLarge:
            if (e.code) return SystemReason(e.code);
            return "ファイルが大きすぎます（" + std::to_string(kMaxInputBytes >> 20) + " MiB まで）";
        case ErrorKind::AccessDenied:
            // The system's text speaks of writing; a refused read says so.
            if (e.code && (e.step == ErrorStep::OpenInput || e.step == ErrorStep::ReadInput || e.step == ErrorStep::ReadStdin))
                return "アクセスが拒否されました（読み取りの許可がありません）";
            if (e.code) return SystemReason(e.code);
            return e.detail;
        case ErrorKind::NotFound:
        case ErrorKind::SystemError:
            if (e.code) return SystemReason(e.code);
            return e.detail;
        case ErrorKind::NoPosition: return e.detail.empty() ? "局面が見つかりません" : e.detail;
        case ErrorKind::BanHasNoMoves: return "BANファイルには指し手がありません";
        case ErrorKind::OutOfMemory: return "メモリが足りなくなりました。ほかのプログラムを閉じるか、小さな入力でやり直してください";
        case ErrorKind::BadBan:
        case ErrorKind::NoSuchMove:
        case ErrorKind::Usage:
        case ErrorKind::Cancelled:
        case ErrorKind::Unsupported:
        case ErrorKind::OutputConflict:
        case ErrorKind::NotBraille:
        case ErrorKind::DeviceError:
        case ErrorKind::Message: return e.detail;
    }
    return e.detail;
}

namespace {
// The kinds whose detail is the whole sentence, composed where it happened.
bool IsSentence(ErrorKind kind) {
    return kind == ErrorKind::Cancelled || kind == ErrorKind::Unsupported || kind == ErrorKind::OutputConflict ||
           kind == ErrorKind::NotBraille || kind == ErrorKind::DeviceError || kind == ErrorKind::Message;
}
}  // namespace

std::string ErrorText(const Error& e, ErrorLayout layout) {
    const std::string path = DisplayPath(e.path);
    switch (e.step) {
        case ErrorStep::OpenInput: return "入力ファイルを開けません: " + path + ": " + ErrorReason(e);
        case ErrorStep::ReadInput: return "入力ファイルを読めません: " + path + ": " + ErrorReason(e);
        case ErrorStep::ReadStdin: return "標準入力を読めません: " + ErrorReason(e);
        case ErrorStep::Write: return e.detail + ": " + path + ": " + ErrorReason(e);
        case ErrorStep::WriteFolder:
            return "ファイルを保存できませんでした: " + path + ": フォルダに書き込めません: " + DisplayPath(e.detail) + ": " +
                   ErrorReason(e);
        case ErrorStep::OpenDevice:
        case ErrorStep::StartJob:
        {
            if (IsSentence(e.kind)) return e.detail;
            std::string text = path + ": " + ErrorReason(e);
            if (e.code) text += e.detail;  // what the user can do
            return text;
        }
        case ErrorStep::Send:
        case ErrorStep::Close:
            if (IsSentence(e.kind)) return e.detail;
            return e.detail + ": " + ErrorReason(e);
        case ErrorStep::None: break;
    }
    const bool dialog = layout == ErrorLayout::Dialog;
    switch (e.kind) {
        case ErrorKind::NoPosition:
            if (dialog) return (e.detail.empty() ? std::string("局面が見つかりません。") : e.detail) + "\n" + path;
            return e.detail.empty() ? "局面が見つかりません: " + path : path + ": " + e.detail;
        case ErrorKind::BadBan: return dialog ? e.detail + "\n" + path : e.detail + " (" + path + ")";
        case ErrorKind::BanHasNoMoves: return "BANファイルには指し手がありません: " + path;
        case ErrorKind::OutOfMemory: return e.path.empty() ? ErrorReason(e) : path + ": " + ErrorReason(e);
        case ErrorKind::NoSuchMove: return path + ": " + e.detail;
        case ErrorKind::Usage:
        case ErrorKind::Cancelled:
        case ErrorKind::Unsupported:
        case ErrorKind::OutputConflict:
        case ErrorKind::NotBraille:
        case ErrorKind::DeviceError:
        case ErrorKind::Message: return e.detail;
        case ErrorKind::NotFound:
        case ErrorKind::AccessDenied:
        case ErrorKind::NotRegularFile:
        case ErrorKind::TooLarge:
        case ErrorKind::SystemError: return e.path.empty() ? ErrorReason(e) : path + ": " + ErrorReason(e);
    }
    return e.detail;
}

std::string ExceptionText(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return ErrorReason(Error{ErrorKind::OutOfMemory, {}, 0, {}});
    return "予期しないエラーです（" + DisplayPath(Excerpt(e.what())) + "）";
}

}  // namespace vorn
