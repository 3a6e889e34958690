// The serial channel: its termios settings, and every byte arriving in order through a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <thread>

#include "tactile/embosser_stream.h"
#include "io/atomic_file.h"
#include "io/executable_folder.h"
#include "serial_posix.h"

using namespace vorn;

TEST(SerialSettings, TermiosFollowsTheChoices) {
    struct Case {
        SerialSettings s;
        tcflag_t size;
        bool cstopb, parenb, parodd, ixon;
        speed_t speed;
    };
    const Case cases[] = {
        {{1200, 8, StopBits::One, Parity::None, true}, CS8, false, false, false, true, B1200},
        {{9600, 7, StopBits::Two, Parity::Even, false}, CS7, true, true, false, false, B9600},
        {{19200, 5, StopBits::OneAndHalf, Parity::Odd, true}, CS5, true, true, true, true, B19200},
        {{110, 6, StopBits::One, Parity::Odd, false}, CS6, false, true, true, false, B110},
        {{115200, 8, StopBits::Two, Parity::None, true}, CS8, true, false, false, true, B115200},
    };
    termios current{};
    current.c_iflag = IXON | IXOFF | IXANY;  // left on by an earlier run
    current.c_cflag = CRTSCTS | PARENB | PARODD | CSTOPB | CS5;
    for (const auto& c : cases) {
        const Result<termios> made = MakeTermios(current, c.s);
        ASSERT_TRUE(made) << ErrorText(made.error());
        const termios& t = *made;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parenb);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parodd);
        EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon);
        EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.ixon);  // "なし" really switches it off
        EXPECT_EQ(t.c_iflag & IXANY, 0u);
        EXPECT_NE(t.c_cflag & CRTSCTS, 0u);  // hardware flow control stays as the port had it
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);  // bytes go out untouched
        if (c.ixon) {
            EXPECT_EQ(t.c_cc[VSTART], 0x11);
            EXPECT_EQ(t.c_cc[VSTOP], 0x13);
        }
        EXPECT_EQ(cfgetospeed(&t), c.speed);
    }
    const Result<termios> four = MakeTermios(current, {1200, 4, StopBits::One, Parity::None, true});
    ASSERT_FALSE(four);
    EXPECT_EQ(ErrorText(four.error()), "データビット長 4 はこのシステムのシリアルポートでは使えません。");
    current.c_cflag &= ~CRTSCTS;
    const Result<termios> without = MakeTermios(current, {});
    ASSERT_TRUE(without);
    EXPECT_EQ(without->c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(SpeedConstant(14400), 0u);
}

TEST(SerialSettings, DevicePathsOfThePortList) {
    EXPECT_EQ(SerialDevicePath(0), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath(3), "/dev/ttyS3");
    EXPECT_EQ(SerialDevicePath(4), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath(8), "/dev/ttyUSB4");
}

namespace {

struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        char name[256];
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
    }
    ~Pty() {
        close(master);
        close(slave);
    }
    // Reads until `want` bytes arrived or nothing comes for two seconds.
    std::string Drain(size_t want) {
        std::string got;
        char buf[65536];
        while (got.size() < want) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) break;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
};

}  // namespace

TEST(SerialChannel, SettingsReadBackAndEveryByteArrivesInOrder) {
    Pty pty;
    ChannelResult opened = OpenSerialChannel(pty.path, {19200, 8, StopBits::Two, Parity::None, true});
    ASSERT_TRUE(opened) << ErrorText(opened.error());
    auto& channel = *opened;
    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_iflag & IXON, 0u);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);

    // A whole ESA721 A4 stream of a full position, 3 copies, read on the other side.
    Position pos;
    for (int c = 0; c < 9; ++c) pos.Ban[c][c] = Piece::FromCode(110 + (c % 4)).value();
    pos.sente = Hand{kMochiMax};
    pos.number = 123;
    auto tenzu = std::make_unique<Tenzu>();
    RenderTenzu(pos, *tenzu);
    StringSink expected;
    WriteEmbosserStream(*tenzu, EmbosserModel::Esa721_10x11, 3, expected);

    std::string received;
    std::thread reader([&] { received = pty.Drain(expected.bytes.size()); });
    EXPECT_TRUE(WriteEmbosserStream(*tenzu, EmbosserModel::Esa721_10x11, 3, *channel));
    EXPECT_TRUE(channel->Close()) << (channel->error() ? ErrorText(*channel->error()) : std::string());
    reader.join();
    EXPECT_EQ(received.size(), expected.bytes.size());
    EXPECT_TRUE(received == expected.bytes);
    // Blocks, not a call per byte.
    EXPECT_LT(channel->systemWrites(), static_cast<long>(expected.bytes.size() / 1000));
}

TEST(SerialChannel, NoFlowControlIsReallyOff) {
    Pty pty;
    termios on{};
    tcgetattr(pty.slave, &on);
    on.c_iflag |= IXON | IXOFF;
    tcsetattr(pty.slave, TCSANOW, &on);
    ChannelResult opened = OpenSerialChannel(pty.path, {9600, 8, StopBits::One, Parity::None, false});
    ASSERT_TRUE(opened) << ErrorText(opened.error());
    termios t{};
    tcgetattr(pty.slave, &t);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(cfgetospeed(&t), B9600);
}

TEST(SerialChannel, MissingDeviceAndCancelledRun) {
    const ChannelResult missing = OpenSerialChannel("/dev/vorn-no-such-port", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(missing.error().step, ErrorStep::OpenDevice);
    EXPECT_EQ(missing.error().path, "/dev/vorn-no-such-port");
    EXPECT_EQ(ErrorText(missing.error()),
              "/dev/vorn-no-such-port: ファイルまたはフォルダが見つかりません（この名前のデバイスはありません。"
              "ケーブルやアダプタの接続と、ポートの割り当てを確かめてください）");

    // Paused by XOFF from the embosser, the run waits; Cancel ends it cleanly.
    Pty pty;
    ChannelResult opened = OpenSerialChannel(pty.path, {9600, 8, StopBits::One, Parity::None, true});
    ASSERT_TRUE(opened) << ErrorText(opened.error());
    auto& channel = *opened;
    int asked = 0;
    channel->SetKeepGoing([&] { return ++asked < 5; });
    const char xoff = 0x13;
    ASSERT_EQ(write(pty.master, &xoff, 1), 1);
    usleep(50000);
    std::string big(1 << 20, 'x');
    EXPECT_FALSE(channel->Write(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    EXPECT_EQ(asked, 5);
    ASSERT_TRUE(channel->error());
    EXPECT_EQ(channel->error()->step, ErrorStep::Send);
    EXPECT_EQ(ErrorText(*channel->error()), "印刷が取り消されました。");
    channel->Abort();
}

TEST(SerialChannel, VanishedDeviceStopsTheRun) {
    auto pty = std::make_unique<Pty>();
    ChannelResult opened = OpenSerialChannel(pty->path, {9600, 8, StopBits::One, Parity::None, false});
    ASSERT_TRUE(opened) << ErrorText(opened.error());
    auto& channel = *opened;
    close(pty->master);  // the other end goes away
    pty->master = -1;
    std::string data(4096, 'y');
    bool ok = true;
    for (int i = 0; i < 1000 && ok; ++i) ok = channel->Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    EXPECT_FALSE(ok);
    // The system's reason, with its code kept.
    ASSERT_TRUE(channel->error());
    EXPECT_EQ(channel->error()->step, ErrorStep::Send);
    EXPECT_NE(channel->error()->code, 0);
    EXPECT_EQ(ErrorText(*channel->error()), "シリアルポートに書き込めませんでした: " + SystemReason(channel->error()->code));
}

TEST(ExecutableFolder, IsTheFolderOfThisTest) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(access((folder + "/channel_tests").c_str(), X_OK), 0) << folder;
}

TEST(SerialChannel, HardwareFlowControlStaysAsThePortHadIt) {
    for (const bool rtscts : {true, false}) {
        Pty pty;
        termios t{};
        tcgetattr(pty.slave, &t);
        if (rtscts)
            t.c_cflag |= CRTSCTS;
        else
            t.c_cflag &= ~CRTSCTS;
        tcsetattr(pty.slave, TCSANOW, &t);
        const ChannelResult opened = OpenSerialChannel(pty.path, {});
        ASSERT_TRUE(opened) << ErrorText(opened.error());
        tcgetattr(pty.slave, &t);
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, rtscts);
    }
}

namespace {
// Opens `device` as an ordinary user (a child that gives up root first) and returns the
// error text the channel gave; "opened" when it opened.
std::string OpenAsUser(const std::string& device, const SerialSettings& settings) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const ChannelResult opened = OpenSerialChannel(device, settings);
        const std::string text = opened ? "opened" : ErrorText(opened.error());
        (void)!write(pipeFds[1], text.data(), text.size());
        _exit(0);
    }
    close(pipeFds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return text;
}
}  // namespace

TEST(SerialChannel, ARefusedPortSaysWhy) {
    Pty denied;  // a pseudo-terminal: root's and its group's, not for others
    chmod(denied.path.c_str(), 0620);
    struct stat st {};
    stat(denied.path.c_str(), &st);
    const std::string group = getgrgid(st.st_gid) ? getgrgid(st.st_gid)->gr_name : "?";
    Pty busy;
    chmod(busy.path.c_str(), 0666);
    ASSERT_EQ(ioctl(busy.slave, TIOCEXCL), 0);  // held exclusively by another program
    Pty fine;
    chmod(fine.path.c_str(), 0666);
    struct Case {
        std::string device;
        SerialSettings settings;
        std::vector<std::string> parts;  // the device path, the system's reason, the hint
    };
    const Case cases[] = {
        {"/dev/vorn-no-such-port", {}, {"/dev/vorn-no-such-port: ", "この名前のデバイスはありません"}},
        {denied.path,
         {},
         {denied.path + ": ", "アクセスが拒否されました", "グループ「" + group + "」に入っていません", "usermod -aG " + group}},
        {busy.path, {}, {busy.path + ": ", "ほかのプログラムが使用中です"}},
        {fine.path, {1200, 4, StopBits::One, Parity::None, true}, {fine.path + ": ", "データビット長 4"}},
        {"/dev/null", {}, {"/dev/null: シリアルポートではありません"}},
    };
    for (const Case& c : cases) {
        const std::string error = OpenAsUser(c.device, c.settings);
        for (const std::string& part : c.parts) EXPECT_NE(error.find(part), std::string::npos) << c.device << ": " << error;
    }
    // Not a serial port: said in words, not as the system's English text for the ioctl.
    EXPECT_EQ(OpenAsUser("/dev/null", {}), "/dev/null: シリアルポートではありません");
}

TEST(SerialChannel, CloseWaitsUntilTheDeviceHasTakenEverything) {
    // The driver holds 300, then 100 bytes, then none: the drain waits for all of it.
    std::vector<int> queue = {300, 100, 100, 0};
    size_t looks = 0;
    EXPECT_FALSE(DrainOutput([&] { return queue[std::min(looks++, queue.size() - 1)]; }, [] { return true; }));
    EXPECT_EQ(looks, 4u);
    // A device that never takes the rest: the wait goes on until the run is cancelled, which
    // is reported with what was left.
    int asked = 0;
    const std::optional<Error> left = DrainOutput([] { return 77; }, [&] { return ++asked < 3; });
    ASSERT_TRUE(left);
    EXPECT_EQ(left->step, ErrorStep::Close);  // the run failed at the close
    EXPECT_EQ(asked, 3);
    EXPECT_NE(ErrorText(*left).find("残りの 77 バイト"), std::string::npos) << ErrorText(*left);
}

// A slow device on a real port: the driver accepts a few kilobytes at a time and the device takes
// them as it can. What the device has taken (for the stall notice) grows as the queue drains,
// and never goes back.
TEST(SerialChannel, TheDeviceIsSeenTakingTheDriversBytesAsTheQueueDrains) {
    struct Look {
        long long accepted;
        int queued;
        long long taken;
    };
    const Look looks[] = {
        {4096, 4096, 0},  // a burst accepted, nothing sent yet
        {4096, 3976, 120},  // 120 bytes a second at 1200 baud
        {4096, 3856, 240},
        {8192, 7952, 240},  // the next burst: the device has taken no more
        {8192, 0, 8192},  // all sent
        {8192, 9000, 8192},  // a queue the driver reports oddly: what was seen stays
        {8192, -1, 8192},  // no queue known (not a tty): the bytes accepted
    };
    long long taken = 0;
    for (const Look& look : looks) {
        taken = TakenByDevice(look.accepted, look.queued, taken);
        EXPECT_EQ(taken, look.taken) << look.accepted << " " << look.queued;
    }
}
