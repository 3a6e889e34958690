/*
 * Sends bytes to an embosser on a POSIX serial port and keeps count of what the device itself has
 * taken. OpenSerialChannel opens the port without blocking, derives raw settings from the current
 * ones through MakeTermios, and hands the descriptor to a channel object. Write polls while the
 * driver is full and Close waits in DrainOutput until the driver's queue is empty, so a cancel is
 * noticed between short waits. Both feed the queue length into TakenByDevice, which keeps the
 * count from going backwards.
 */
#include "serial_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#ifdef __linux__
#include <sys/ioctl.h>
#endif

#include "io/atomic_file.h"  // SystemReason

namespace vorn {

bool SetCustomBaud(int fd, int baud);  // serial_linux_baud.cpp

namespace {

// Why a device could not be opened or set up, with what the user can do about it.
Error OpenError(const std::string& device, int err) {
    Error e = Error::FromSystem(err, device, ErrorStep::OpenDevice);
    switch (err) {
        case EACCES:
        case EPERM: {
            struct stat st {};
            // Used when the device's group cannot be looked up, so that the advice still names
            // one.
            std::string owner = "dialout";
            if (::stat(device.c_str(), &st) == 0)
                if (const struct group* g = ::getgrgid(st.st_gid)) owner = g->gr_name;
            e.detail = "（このユーザーはデバイスを持つグループ「" + owner + "」に入っていません。sudo usermod -aG " + owner +
                       " $USER のあと、ログインし直してください）";
            break;
        }
        case EBUSY: e.detail = "（このポートを開いたままのプログラムを終わらせてください）"; break;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            e.detail = "（この名前のデバイスはありません。ケーブルやアダプタの接続と、ポートの割り当てを確かめてください）";
            break;
        default: break;
    }
    return e;
}

// A device that opened but could not be set up: the sentence, naming it.
Error SetupError(const std::string& device, int err, std::string sentence) {
    return Error{ErrorKind::Message, device, err, device + ": " + sentence, ErrorStep::OpenDevice};
}

// Owns the descriptor; fd_ is -1 once Close or Abort has let it go. Destroying an open channel
// aborts it and drops queued output, so the last bytes need a Close.
class SerialChannel final : public EmbosserChannel {
public:
    explicit SerialChannel(int fd) : fd_(fd) {}
    ~SerialChannel() override { Abort(); }

    bool Write(const uint8_t* data, size_t n) override {
        if (fd_ < 0) return false;
        while (n > 0) {
            if (!StillWanted()) {
                error_ = Cancelled();
                return false;
            }
            // The descriptor is non-blocking, so the driver may take only a part: of 5000 bytes
            // offered, 4096 accepted leaves 904 for the next round.
            const ssize_t written = ::write(fd_, data, n);
            ++systemWrites_;
            if (written > 0) {
                data += written;
                n -= static_cast<size_t>(written);
                accepted_ += written;
                NoteTaken();
                continue;
            }
            // A signal arrived before any byte was moved; the retry passes the cancel check again.
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && errno == EAGAIN) {
                // The port is paused (XOFF) or its buffer is full: wait a little, then ask again.
                pollfd p{fd_, POLLOUT, 0};
                // The 200 ms limit bounds how long a cancel goes unnoticed while the port is
                // paused.
                const int ready = ::poll(&p, 1, 200);
                NoteTaken();  // a slow device takes the driver's bytes while the write waits
                if (ready < 0 && errno != EINTR) return Fail(errno);
                if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return Fail(EIO);
                continue;
            }
            // A write that returns 0 sets no errno, so EIO stands in for it.
            return Fail(written < 0 ? errno : EIO);
        }
        return true;
    }

    bool Close() override {
        // A channel already closed reports success only if no error was recorded.
        if (fd_ < 0) return !error_;
        // What the driver still holds goes out before the port is let go; a paused embosser
        // keeps it waiting, and a cancel ends the wait.
        const int fd = fd_;
        // Each look at the queue also updates bytesTaken_, so the count keeps rising during the
        // drain.
        auto queued = [this, fd] {
            const int left = QueuedOutput(fd);
            bytesTaken_ = TakenByDevice(accepted_, left, bytesTaken_.load());
            return left;
        };
        if (const std::optional<Error> left = DrainOutput(queued, [this] { return StillWanted(); })) {
            // Kept before Abort, which discards the queued bytes and closes the port.
            error_ = *left;
            Abort();
            return false;
        }
        ::tcdrain(fd_);
        const int rc = ::close(fd_);
        // Cleared before the result is tested: Linux frees the number even when close fails, and a
        // second close from the destructor could hit another file.
        fd_ = -1;
        if (rc != 0 && errno != EINTR) return Fail(errno, ErrorStep::Close);
        return true;
    }

    // The flush comes before the close because closing a terminal can otherwise wait for its
    // output to drain.
    void Abort() override {
        if (fd_ < 0) return;
        ::tcflush(fd_, TCOFLUSH);
        ::close(fd_);
        fd_ = -1;
    }

private:
    bool Fail(int err, ErrorStep step = ErrorStep::Send) {
        error_ = Error::FromSystem(err, {}, step);
        error_->detail = "シリアルポートに書き込めませんでした";
        return false;
    }
    // Needs accepted_ already raised for the bytes just written, since the queue length includes
    // them.
    void NoteTaken() { bytesTaken_ = TakenByDevice(accepted_, QueuedOutput(fd_), bytesTaken_.load()); }
    int fd_;
    // Runs over the channel's whole life, not one Write, because the queue may still hold bytes of
    // earlier calls.
    long long accepted_ = 0;  // bytes the driver has accepted
};

}  // namespace

speed_t SpeedConstant(int baud) {
    switch (baud) {
        case 110: return B110;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
#ifdef B230400
        case 230400: return B230400;
#endif
        // On Linux B0, the hang-up speed, is 0 as well, so a caller must test the result before
        // setting it.
        default: return 0;
    }
}

Result<termios> MakeTermios(const termios& current, const SerialSettings& s) {
    termios out = current;
    ::cfmakeraw(&out);
    // CLOCAL ignores the modem lines, so a cable without carrier detect works; CREAD turns on the
    // receiver, through which XOFF arrives.
    out.c_cflag |= CLOCAL | CREAD;
    // The size is a field of several bits, and cfmakeraw left CS8 in it. On Linux CS8 is 0x30 and
    // CS7 is 0x20, so adding CS7 without clearing would still mean eight bits.
    out.c_cflag &= ~CSIZE;
    switch (s.dataBits) {
        case 5: out.c_cflag |= CS5; break;
        case 6: out.c_cflag |= CS6; break;
        case 7: out.c_cflag |= CS7; break;
        case 8: out.c_cflag |= CS8; break;
        default:
            return Error{ErrorKind::Message, {}, 0,
                         "データビット長 " + std::to_string(s.dataBits) + " はこのシステムのシリアルポートでは使えません。"};
    }
    // One and a half stop bits: termios has only "two", which the UART sends as one and a
    // half when the characters have five data bits.
    if (s.stopBits == StopBits::One)
        out.c_cflag &= ~CSTOPB;
    else
        out.c_cflag |= CSTOPB;
    // Both bits go first so that no earlier parity survives; even parity is PARENB without PARODD.
    out.c_cflag &= ~(PARENB | PARODD);
    switch (s.parity) {
        case Parity::None: break;
        case Parity::Odd: out.c_cflag |= PARENB | PARODD; break;
        case Parity::Even: out.c_cflag |= PARENB; break;
    }
    if (s.parity != Parity::None) out.c_iflag |= INPCK;
    // Hardware flow control (CRTSCTS) stays as the port had it: an embosser set up for RTS/CTS
    // needs it.
    out.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.xonXoff) {
        // IXON makes the driver stop sending when the embosser asks; IXOFF lets the driver pause
        // the embosser in turn.
        out.c_iflag |= IXON | IXOFF;
        out.c_cc[VSTART] = 0x11;  // DC1
        out.c_cc[VSTOP] = 0x13;  // DC3
    }
    out.c_cc[VMIN] = 0;
    out.c_cc[VTIME] = 0;
    // For a rate without a constant the old speed stays in the result, and OpenSerialChannel sets
    // the rate afterwards.
    if (const speed_t speed = SpeedConstant(s.baud)) {
        ::cfsetispeed(&out, speed);
        ::cfsetospeed(&out, speed);
    }
    return out;
}

// With 5000 accepted and 1200 queued the device has taken 3800; if 4000 was seen before, the
// answer stays 4000. A negative queue length counts as empty.
long long TakenByDevice(long long accepted, int queued, long long before) {
    return std::max(before, accepted - std::max(queued, 0));
}

// A driver that cannot answer counts as empty, so DrainOutput ends at once instead of waiting for
// ever.
int QueuedOutput(int fd) {
    int queued = 0;
#ifdef TIOCOUTQ
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return 0;
#endif
    return queued;
}

std::optional<Error> DrainOutput(const std::function<int()>& queued, const std::function<bool()>& keepGoing) {
    for (;;) {
        // Looked at before keepGoing, so a queue that has emptied is a success even if a cancel
        // came meanwhile.
        const int left = queued();
        if (left <= 0) return std::nullopt;
        if (!keepGoing())
            return Error{ErrorKind::Message, {}, 0,
                         "点字プリンタが残りの " + std::to_string(left) + " バイトを受け取らないまま、印刷が取り消されました。",
                         ErrorStep::Close};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::string> SerialDevicesPresent() {
    std::vector<std::string> found;
    auto scan = [&](const std::string& folder, const std::string& prefix) {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name[0] != '.' && name.compare(0, prefix.size(), prefix) == 0) names.push_back(folder + "/" + name);
            }
            ::closedir(dir);
        }
        // Sorted within one scan only, so the by-id names stay in front. The order is by text:
        // ttyUSB10 comes before ttyUSB2.
        std::sort(names.begin(), names.end());
        found.insert(found.end(), names.begin(), names.end());
    };
    scan("/dev/serial/by-id", "");
    scan("/dev", "ttyUSB");
    scan("/dev", "ttyACM");
    scan("/dev", "ttyS");
    return found;
}

// The index counts from 0: 3 gives /dev/ttyS3 and 4 gives /dev/ttyUSB0.
std::string SerialDevicePath(int portIndex) {
    // COM1..COM4 are the machine's own ports, COM5..COM9 the USB serial adapters.
    if (portIndex < 4) return "/dev/ttyS" + std::to_string(portIndex);
    return "/dev/ttyUSB" + std::to_string(portIndex - 4);
}

ChannelResult OpenSerialChannel(const std::string& device, const SerialSettings& settings) {
    // O_NONBLOCK keeps the open from waiting for a carrier and makes a full driver answer EAGAIN,
    // which Write relies on. O_NOCTTY keeps the port from becoming the controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenError(device, errno);
    // Owns fd from here on, so each early return below closes it.
    auto channel = std::make_unique<SerialChannel>(fd);
#ifdef TIOCEXCL
    ::ioctl(fd, TIOCEXCL);  // no sharing while the run lasts
#endif
    termios current{};
    if (::tcgetattr(fd, &current) != 0) {
        // Saved first, because building the message may change errno.
        const int err = errno;
        return SetupError(device, err,
                          "シリアルポートではありません" + (err == ENOTTY ? std::string() : "（" + SystemReason(err) + "）"));
    }
    const Result<termios> wanted = MakeTermios(current, settings);
    if (!wanted) return SetupError(device, 0, wanted.error().detail);
    if (::tcsetattr(fd, TCSANOW, &*wanted) != 0) {
        const int err = errno;
        return SetupError(device, err, "シリアルポートを設定できませんでした（" + SystemReason(err) + "）");
    }
    // Has to follow tcsetattr: SetCustomBaud reads the port's settings back and changes only the
    // speed, and a later tcsetattr would put the old rate back.
    if (SpeedConstant(settings.baud) == 0 && !SetCustomBaud(fd, settings.baud))
        return SetupError(device, 0, "ボーレート " + std::to_string(settings.baud) + " はこのシリアルポートでは設定できません。");
    return std::unique_ptr<EmbosserChannel>(std::move(channel));
}

}  // namespace vorn
