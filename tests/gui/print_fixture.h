// What the print tests share: an embosser on a pseudo-terminal (on Windows a COM port whose other
// end the test reads), the stream a position gives, and the main window with its print dialog and
// a settings folder of its own.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QProcess>
#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "tactile/braille_pages.h"
#include "tactile/embosser_stream.h"
#include "kifu_form.h"
#include "records/kif_reader.h"
#include "document.h"
#include "main_window.h"
#include "print_controls.h"
#include "print_dialog.h"
#include "print_run.h"
#include "print_service.h"
#include "open_form.h"
#include "records/ban_file.h"
#include "scripted_prompts.h"

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The stream a position gives, as the core writes it.
inline std::string StreamOf(const vorn::Position& pos, vorn::EmbosserModel model, int copies) {
    auto t = std::make_unique<vorn::Tenzu>();
    vorn::RenderTenzu(pos, *t);
    vorn::StringSink sink;
    vorn::WriteEmbosserStream(*t, model, copies, sink);
    return sink.bytes;
}

inline vorn::Position KifPosition(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return vorn::ReadKifBoard(f.readAll().toStdString(), path.toStdString());
}

#ifdef _WIN32
inline void usleep(long us) { Sleep(static_cast<DWORD>(us / 1000)); }

// On Windows the embosser is a COM port (VORN_TEST_COM, e.g. COM7, which wine maps to one end of
// a pty pair). What arrives at the other end is appended to a file (VORN_TEST_COM_CAPTURE) by a
// reader outside wine, which stops reading while "<file>.pause" exists and reads 256 bytes at a
// time while "<file>.slow" exists: an embosser that takes nothing, or little at a time.
class PtyEmbosser {
    QString capture_ = qEnvironmentVariable("VORN_TEST_COM_CAPTURE");  // first: the switches name their files after it

public:
    PtyEmbosser() {
        path = qEnvironmentVariable("VORN_TEST_COM").toStdString();
        // The pair is shared by all tests: what an earlier run left in its buffers is read
        // away first.
        paused = false;
        slowly = false;
        for (qint64 size = -1; size != QFileInfo(capture_).size();) {
            size = QFileInfo(capture_).size();
            usleep(300000);
        }
        start_ = QFileInfo(capture_).size();
    }
    ~PtyEmbosser() {
        paused = false;
        slowly = false;
    }
    static bool Available() {
        return !qEnvironmentVariableIsEmpty("VORN_TEST_COM") && QFileInfo(qEnvironmentVariable("VORN_TEST_COM_CAPTURE")).isFile();
    }
    std::string Received() {
        QFile f(capture_);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(start_)) return {};
        return f.readAll().toStdString();
    }
    // A switch of the reader: on while its file exists.
    struct Switch {
        QString file;
        Switch& operator=(bool on) {
            if (on)
                QFile(file).open(QIODevice::WriteOnly);
            else
                QFile::remove(file);
            return *this;
        }
    };
    std::string path;
    Switch paused{capture_ + QStringLiteral(".pause")};
    Switch slowly{capture_ + QStringLiteral(".slow")};

private:
    qint64 start_ = 0;
};
#define REQUIRE_EMBOSSER()         \
    if (!PtyEmbosser::Available()) \
    GTEST_SKIP() << "no COM port with a capture of its other end (VORN_TEST_COM, VORN_TEST_COM_CAPTURE)"
inline constexpr const char* kNoSuchPort = "COM99";
#else
// A pseudo-terminal standing in for the embosser's serial port; a thread collects what arrives.
class PtyEmbosser {
public:
    PtyEmbosser() {
        char name[256];
        EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path = name;
        reader_ = std::thread([this] {
            char buf[65536];
            while (!stop_) {
                if (paused) {
                    usleep(20000);
                    continue;
                }
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = read(master_, buf, slowly ? 256 : sizeof buf);
                if (n > 0) {
                    std::lock_guard lock(mutex_);
                    received.append(buf, static_cast<size_t>(n));
                }
                if (slowly) usleep(2000);
            }
        });
    }
    ~PtyEmbosser() {
        stop_ = true;
        reader_.join();
        close(master_);
        close(slave_);
    }
    std::string Received() {
        std::lock_guard lock(mutex_);
        return received;
    }
    std::string path;
    std::atomic<bool> paused{false};  // an embosser that takes nothing (XOFF, offline)
    std::atomic<bool> slowly{false};  // one that takes little at a time

private:
    std::string received;
    std::mutex mutex_;
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

#define REQUIRE_EMBOSSER() (void)0
inline constexpr const char* kNoSuchPort = "/dev/vorn-no-such-port";
#endif

// What arrived once `size` bytes have (or after two seconds without progress).
inline std::string Wait(PtyEmbosser& embosser, size_t size) {
    for (int idle = 0; embosser.Received().size() < size && idle < 40; ++idle) usleep(50000);
    usleep(100000);
    return embosser.Received();
}

// The stream arrived whole and in order.
inline void ExpectArrived(PtyEmbosser& embosser, const std::string& expected) {
    const std::string got = Wait(embosser, expected.size());
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes, first difference at "
                                 << (std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
}

// What EVEREST is sent for a braille record's pages as 棋譜の点訳 shows them: each page's
// picture in the IJ layout, one copy.
inline std::string EverestStreamOfPages(BrailleRecordDialog& kifu, const vorn::GameRecord& record) {
    std::string expected;
    auto t = std::make_unique<vorn::Tenzu>();
    for (const vorn::TactilePage& page : vorn::TactilePages(*kifu.document())) {
        vorn::RenderTactilePage(*kifu.document(), record, page, *t, vorn::Layout::IJ);
        vorn::StringSink sink;
        vorn::WriteEmbosserStream(*t, vorn::EmbosserModel::Everest, 1, sink);
        expected += sink.bytes;
    }
    return expected;
}

// What the settings file holds of the serial ports: on Linux, the device of each COM number.
#ifdef _WIN32
inline const QByteArray kPortsSection;
#else
inline const QByteArray kPortsSection(
    "[Ports]\r\nCOM1=/dev/ttyS0\r\nCOM2=/dev/ttyS1\r\nCOM3=/dev/ttyS2\r\nCOM4=/dev/ttyS3\r\nCOM5=/dev/ttyUSB0\r\n"
    "COM6=/dev/ttyUSB1\r\nCOM7=/dev/ttyUSB2\r\nCOM8=/dev/ttyUSB3\r\nCOM9=/dev/ttyUSB4\r\n\r\n");
#endif

class PrintFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<MainWindow>(&prompts);
        service()->store().SetFiles(
            {dir.filePath(QStringLiteral("Vorn_Shokika_100.ini")), dir.filePath(QStringLiteral("Vorn_Ini.ini"))});
        service()->LoadSettings();
        form->show();
    }
    PrintDialog* print() { return form->printDialog(); }
    PrintService* service() { return form->printService(); }
    vorn::PrintSettings& settings() { return service()->store().settings(); }
    // The dialog's controls, by their design names.
    PrintControls ui() { return PrintControls(print()); }

    // Serial channel to the pty, for every port of the list.
    void UseSerial(const std::string& device) {
        settings().channel = vorn::ChannelKind::Serial;
        service()->store().portDevices().fill(device);
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> form;
};
