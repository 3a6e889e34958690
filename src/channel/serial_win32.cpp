// The serial channel on Windows: CreateFileW, GetCommState / SetCommState, WriteFile.
#include <windows.h>

#include <string>
#include <vector>

#include "channel.h"
#include "io/atomic_file.h"
#include "io/win32_text.h"

namespace vorn {
namespace {

// A failure of the system's call just made: the sentence with its reason, and its code.
Error Win32Failure(const std::string& what, ErrorStep step) {
    // Read before the strings are built, since that work may replace the last error.
    const DWORD err = GetLastError();
    return Error{ErrorKind::Message, {}, static_cast<int>(err), what + ": " + Win32Reason(err), step};
}

// Owns the port handle; INVALID_HANDLE_VALUE marks it as let go. Write counts bytes as taken once
// WriteFile accepts them, while Close polls the driver's queue every 50 ms until it is empty.
// Destruction without Close discards what is queued.
class SerialChannel final : public EmbosserChannel {
public:
    explicit SerialChannel(HANDLE h) : h_(h) {}
    ~SerialChannel() override { Abort(); }

    bool Write(const uint8_t* data, size_t n) override {
        if (h_ == INVALID_HANDLE_VALUE) return false;
        while (n > 0) {
            if (!StillWanted()) {
                error_ = Cancelled();
                return false;
            }
            DWORD written = 0;
            // If each chunk is taken whole, 150000 bytes go as 65536, 65536 and 18928, with a
            // cancel check before each.
            const DWORD chunk = n > 65536 ? 65536 : static_cast<DWORD>(n);
            ++systemWrites_;
            if (!WriteFile(h_, data, chunk, &written, nullptr)) {
                error_ = Win32Failure("シリアルポートに書き込めませんでした", ErrorStep::Send);
                return false;
            }
            // Nothing written within the time-out: the embosser paused us (XOFF); ask again.
            data += written;
            n -= written;
            bytesTaken_ += written;
        }
        return true;
    }

    bool Close() override {
        if (h_ == INVALID_HANDLE_VALUE) return !error_;
        // What the driver still holds goes out before the port is let go; a cancel ends the wait.
        for (;;) {
            DWORD errors = 0;
            COMSTAT status{};
            // A failed query ends the wait too, so a port that no longer answers cannot hold the
            // loop.
            if (!ClearCommError(h_, &errors, &status) || status.cbOutQue == 0) break;
            if (!StillWanted()) {
                error_ = Error{ErrorKind::Message, {}, 0,
                               "点字プリンタが残りの " + std::to_string(status.cbOutQue) +
                                   " バイトを受け取らないまま、印刷が取り消されました。",
                               ErrorStep::Close};
                // Comes after the message is built, since it purges the bytes the message counts.
                Abort();
                return false;
            }
            Sleep(50);
        }
        const BOOL ok = CloseHandle(h_);
        // Cleared whether or not the close worked, so the destructor does not close the handle
        // again.
        h_ = INVALID_HANDLE_VALUE;
        if (!ok) error_ = Win32Failure("シリアルポートを閉じられませんでした", ErrorStep::Close);
        return ok != 0;
    }

    void Abort() override {
        if (h_ == INVALID_HANDLE_VALUE) return;
        // Ends pending writes and empties the output buffer, so closing does not depend on a
        // paused device.
        PurgeComm(h_, PURGE_TXABORT | PURGE_TXCLEAR);
        CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

}  // namespace

// The index counts from 0, so 0 gives COM1 and 8 gives COM9.
std::string SerialDevicePath(int portIndex) { return "COM" + std::to_string(portIndex + 1); }

// Lists COM1 to COM9 without asking the system which exist; a missing one shows up when it is
// opened.
std::vector<std::string> SerialDevicesPresent() {
    std::vector<std::string> ports;
    for (int i = 0; i < 9; ++i) ports.push_back(SerialDevicePath(i));
    return ports;
}

ChannelResult OpenSerialChannel(const std::string& device, const SerialSettings& s) {
    // "COM9" has four characters and is used as it is; "COM10" has five and gets the prefix.
    std::wstring name = Utf8ToWide(device);
    // COM10 and above are reached only through the device namespace.
    if (name.size() > 4 && _wcsnicmp(name.c_str(), L"COM", 3) == 0) name = L"\\\\.\\" + name;
    // Share mode 0 makes the port exclusive, as Windows requires for serial ports. Without the
    // overlapped flag WriteFile blocks, so the time-outs set below are what bring it back.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Both the sentence and the choice of advice use this code, so it is read once, before
        // other calls can change it.
        const DWORD err = GetLastError();
        std::string sentence = device + ": " + Win32Reason(err);
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            sentence +=
                "（このポートはありません。ケーブルやアダプタの接続と、デバイス マネージャーでのポート番号を確かめてください）";
        else if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
            sentence += "（ほかのプログラムがこのポートを使っています）";
        return Error{ErrorKind::Message, device, 0, std::move(sentence), ErrorStep::OpenDevice};
    }
    // Closes the handle on the error return below as well.
    auto channel = std::make_unique<SerialChannel>(h);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Starts from the port's present state, so fields not set below, such as those for RTS/CTS,
    // carry over.
    GetCommState(h, &dcb);
    dcb.BaudRate = static_cast<DWORD>(s.baud);
    dcb.ByteSize = static_cast<BYTE>(s.dataBits);
    switch (s.parity) {
        case Parity::None: dcb.Parity = NOPARITY; break;
        case Parity::Odd: dcb.Parity = ODDPARITY; break;
        case Parity::Even: dcb.Parity = EVENPARITY; break;
    }
    dcb.fParity = 1;
    switch (s.stopBits) {
        case StopBits::One: dcb.StopBits = ONESTOPBIT; break;
        case StopBits::OneAndHalf: dcb.StopBits = ONE5STOPBITS; break;
        case StopBits::Two: dcb.StopBits = TWOSTOPBITS; break;
    }
    if (s.xonXoff) {
        // These limits concern the input buffer: XON goes out when fewer than 1000 bytes are left
        // in it, XOFF when less than 3000 bytes of it are free. Pausing our own output depends on
        // fOutX.
        dcb.XonLim = 1000;
        dcb.XoffLim = 3000;
        dcb.fOutX = 1;
        dcb.fInX = 1;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
    } else {
        dcb.fOutX = 0;  // "なし" really switches software flow control off
        dcb.fInX = 0;
    }
    if (!SetCommState(h, &dcb))
        return Error{ErrorKind::Message, device, 0, "シリアルポートを設定できませんでした: " + Win32Reason(GetLastError()),
                     ErrorStep::OpenDevice};
    // A paused write returns after half a second, so that a run can be cancelled meanwhile.
    COMMTIMEOUTS timeouts{};
    // Read first so that the read time-outs stay as they were.
    GetCommTimeouts(h, &timeouts);
    timeouts.WriteTotalTimeoutConstant = 500;
    // Zero keeps the limit at 500 ms whatever the chunk size. At 1200 baud and ten bits a
    // character only about 60 bytes leave in that time, so a large chunk may come back part
    // written and Write goes on from there.
    timeouts.WriteTotalTimeoutMultiplier = 0;
    SetCommTimeouts(h, &timeouts);
    return std::unique_ptr<EmbosserChannel>(std::move(channel));
}

}  // namespace vorn
