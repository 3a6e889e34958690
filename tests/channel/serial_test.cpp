// The serial channel: its termios settings, and every byte arriving in order through a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "embosser_stream.h"
#include "executable_folder.h"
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
        {{1200, 8, 0, 0, true}, CS8, false, false, false, true, B1200},
        {{9600, 7, 2, 2, false}, CS7, true, true, false, false, B9600},
        {{19200, 5, 1, 1, true}, CS5, true, true, true, true, B19200},
        {{110, 6, 0, 1, false}, CS6, false, true, true, false, B110},
        {{115200, 8, 2, 0, true}, CS8, true, false, false, true, B115200},
    };
    termios current{};
    current.c_iflag = IXON | IXOFF | IXANY;  // left on by an earlier run
    current.c_cflag = CRTSCTS | PARENB | PARODD | CSTOPB | CS5;
    for (const auto& c : cases) {
        termios t{};
        std::string error;
        ASSERT_TRUE(MakeTermios(current, c.s, t, error)) << error;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parenb);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parodd);
        EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon);
        EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.ixon);  // "なし" really switches it off
        EXPECT_EQ(t.c_iflag & IXANY, 0u);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);  // bytes go out untouched
        if (c.ixon) {
            EXPECT_EQ(t.c_cc[VSTART], 0x11);
            EXPECT_EQ(t.c_cc[VSTOP], 0x13);
        }
        EXPECT_EQ(cfgetospeed(&t), c.speed);
    }
    termios t{};
    std::string error;
    EXPECT_FALSE(MakeTermios(current, {1200, 4, 0, 0, true}, t, error));
    EXPECT_FALSE(error.empty());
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
    std::string error;
    auto channel = OpenSerialChannel(pty.path, {19200, 8, 2, 0, true}, error);
    ASSERT_TRUE(channel) << error;
    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_iflag & IXON, 0u);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);

    // A whole ESA721 A4 stream of a full position, 3 copies, read on the other side.
    Position pos;
    for (int c = 0; c < 9; ++c) pos.Ban[c][c] = 110 + (c % 4);
    pos.sente = kMochiMax;
    pos.number = 123;
    auto tenzu = std::make_unique<Tenzu>();
    RenderTenzu(pos, *tenzu);
    StringSink expected;
    WriteEmbosserStream(*tenzu, EmbosserModel::Esa721_10x11, 3, expected);

    std::string received;
    std::thread reader([&] { received = pty.Drain(expected.bytes.size()); });
    EXPECT_TRUE(WriteEmbosserStream(*tenzu, EmbosserModel::Esa721_10x11, 3, *channel));
    EXPECT_TRUE(channel->Close()) << channel->error();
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
    std::string error;
    auto channel = OpenSerialChannel(pty.path, {9600, 8, 0, 0, false}, error);
    ASSERT_TRUE(channel) << error;
    termios t{};
    tcgetattr(pty.slave, &t);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(cfgetospeed(&t), B9600);
}

TEST(SerialChannel, MissingDeviceAndCancelledRun) {
    std::string error;
    EXPECT_FALSE(OpenSerialChannel("/dev/vorn-no-such-port", {}, error));
    EXPECT_NE(error.find("/dev/vorn-no-such-port"), std::string::npos);

    // Paused by XOFF from the embosser, the run waits; Cancel ends it cleanly.
    Pty pty;
    auto channel = OpenSerialChannel(pty.path, {9600, 8, 0, 0, true}, error);
    ASSERT_TRUE(channel) << error;
    int asked = 0;
    channel->SetKeepGoing([&] { return ++asked < 5; });
    const char xoff = 0x13;
    ASSERT_EQ(write(pty.master, &xoff, 1), 1);
    usleep(50000);
    std::string big(1 << 20, 'x');
    EXPECT_FALSE(channel->Write(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    EXPECT_EQ(asked, 5);
    EXPECT_FALSE(channel->error().empty());
    channel->Abort();
}

TEST(SerialChannel, VanishedDeviceStopsTheRun) {
    auto pty = std::make_unique<Pty>();
    std::string error;
    auto channel = OpenSerialChannel(pty->path, {9600, 8, 0, 0, false}, error);
    ASSERT_TRUE(channel) << error;
    close(pty->master);  // the other end goes away
    pty->master = -1;
    std::string data(4096, 'y');
    bool ok = true;
    for (int i = 0; i < 1000 && ok; ++i) ok = channel->Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(channel->error().empty());
}

TEST(ExecutableFolder, IsTheFolderOfThisTest) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(access((folder + "/channel_tests").c_str(), X_OK), 0) << folder;
}
