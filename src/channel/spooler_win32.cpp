// Raw jobs through the Windows spooler: OpenPrinterW, StartDocPrinterW, WritePrinter.
#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "channel.h"
#include "io/atomic_file.h"
#include "io/win32_text.h"

namespace vorn {
namespace {

// A failure of the system's call just made: the sentence with its reason, and its code.
Error Win32Failure(const std::string& what, ErrorStep step) {
    // Has to run straight after the failed call, before another one changes the last error.
    const DWORD err = GetLastError();
    return Error{ErrorKind::Message, {}, static_cast<int>(err), what + ": " + Win32Reason(err), step};
}

// Stands for one print job that has already been started; h_ is null once the job is over. Close
// completes the job, while Abort, which the destructor also calls, discards it, so a job that
// should print needs Close.
class SpoolerChannel final : public EmbosserChannel {
public:
    explicit SpoolerChannel(HANDLE h) : h_(h) {}
    ~SpoolerChannel() override { Abort(); }

    bool Write(const uint8_t* data, size_t n) override {
        if (!h_) return false;
        while (n > 0) {
            if (!StillWanted()) {
                error_ = Cancelled();
                return false;
            }
            DWORD written = 0;
            // Bounds the data handed over between two cancel checks.
            const DWORD chunk = n > 65536 ? 65536 : static_cast<DWORD>(n);
            ++systemWrites_;
            // Success with nothing written counts as a failure here, because the loop would
            // otherwise repeat without getting on.
            if (!WritePrinter(h_, const_cast<uint8_t*>(data), chunk, &written) || written == 0) {
                error_ = Win32Failure("プリンタに送れませんでした", ErrorStep::Send);
                return false;
            }
            data += written;
            n -= written;
            // Counts what the spooler has accepted, which may be ahead of the paper.
            bytesTaken_ += written;
        }
        return true;
    }

    bool Close() override {
        if (!h_) return !error_;
        bool ok = EndDocPrinter(h_) != 0;
        // The error is taken before ClosePrinter, which could replace the last error; the handle
        // is closed either way.
        if (!ok) error_ = Win32Failure("印刷ジョブを終えられませんでした", ErrorStep::Close);
        ClosePrinter(h_);
        h_ = nullptr;
        return ok;
    }

    void Abort() override {
        if (!h_) return;
        // Needs the handle still open, so it comes before ClosePrinter.
        AbortPrinter(h_);
        ClosePrinter(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_;
};

}  // namespace

ChannelResult OpenPrinterChannel(const std::string& name) {
    // A local copy, because OpenPrinterW takes a pointer to writable text.
    std::wstring wname = Utf8ToWide(name);
    HANDLE h = nullptr;
    if (!OpenPrinterW(wname.data(), &h, nullptr))
        return Error{ErrorKind::Message, name, 0, "プリンタ \"" + name + "\" を開けません: " + Win32Reason(GetLastError()),
                     ErrorStep::OpenDevice};
    // A document without a name, output file or data type: the printer's default data type.
    DOC_INFO_1W info{nullptr, nullptr, nullptr};
    if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info))) {
        // Built before ClosePrinter so that the reason is still StartDocPrinterW's. No channel
        // owns the handle yet, so it is closed by hand.
        Error e{ErrorKind::Message, name, 0, "印刷を開始できません: " + Win32Reason(GetLastError()), ErrorStep::StartJob};
        ClosePrinter(h);
        return e;
    }
    return std::unique_ptr<EmbosserChannel>(std::make_unique<SpoolerChannel>(h));
}

std::vector<std::string> PrinterNames() {
    std::vector<std::string> names;
    DWORD needed = 0, count = 0;
    // The first call has no buffer and only asks for the size; a size of 0 means there is nothing
    // to list.
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
    if (needed == 0) return names;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed, &needed, &count))
        return names;
    // The entries point to names inside the same buffer, so each is converted to its own string
    // before the buffer goes.
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pPrinterName) names.push_back(WideToUtf8(info[i].pPrinterName));
    return names;
}

// Gives an empty string when the printer cannot be opened or its details cannot be read.
std::string PrinterPortOf(const std::string& name) {
    std::wstring wname = Utf8ToWide(name);
    HANDLE h = nullptr;
    if (!OpenPrinterW(wname.data(), &h, nullptr)) return {};
    DWORD needed = 0;
    // Asks only for the size, as PrinterNames does; the second call fills the buffer.
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::string port;
    if (needed > 0) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
            if (info->pPortName) port = WideToUtf8(info->pPortName);
        }
    }
    // Reached whether or not the details were read, so the handle is released on each path after a
    // successful open.
    ClosePrinter(h);
    return port;
}

}  // namespace vorn
