// The print dialog: its two modes, channel controls, settings files, and print runs over a
// pseudo-terminal (on Windows: a COM port whose other end the test reads) and (under
// with_cupsd.sh) into a real CUPS raw queue.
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
#include <mutex>
#include <thread>

#include "tactile/braille_pages.h"
#include "tactile/embosser_stream.h"
#include "kifu_form.h"
#include "records/kif_reader.h"
#include "main_window.h"
#include "print_form.h"
#include "print_run.h"
#include "open_form.h"
#include "records/ban_file.h"
#include "scripted_prompts.h"

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The stream a position gives, as the core writes it.
std::string StreamOf(const vorn::Position& pos, vorn::EmbosserModel model, int copies) {
    auto t = std::make_unique<vorn::Tenzu>();
    vorn::RenderTenzu(pos, *t);
    vorn::StringSink sink;
    vorn::WriteEmbosserStream(*t, model, copies, sink);
    return sink.bytes;
}

vorn::Position KifPosition(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return vorn::ReadKifBoard(f.readAll().toStdString(), path.toStdString());
}

#ifdef _WIN32
void usleep(long us) { Sleep(static_cast<DWORD>(us / 1000)); }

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
constexpr const char* kNoSuchPort = "COM99";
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
constexpr const char* kNoSuchPort = "/dev/vorn-no-such-port";
#endif

// What arrived once `size` bytes have (or after two seconds without progress).
std::string Wait(PtyEmbosser& embosser, size_t size) {
    for (int idle = 0; embosser.Received().size() < size && idle < 40; ++idle) usleep(50000);
    usleep(100000);
    return embosser.Received();
}

// The stream arrived whole and in order.
void ExpectArrived(PtyEmbosser& embosser, const std::string& expected) {
    const std::string got = Wait(embosser, expected.size());
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes, first difference at "
                                 << (std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin());
}

// What the settings file holds of the serial ports: on Linux, the device of each COM number.
#ifdef _WIN32
const QByteArray kPortsSection;
#else
const QByteArray kPortsSection(
    "[Ports]\r\nCOM1=/dev/ttyS0\r\nCOM2=/dev/ttyS1\r\nCOM3=/dev/ttyS2\r\nCOM4=/dev/ttyS3\r\nCOM5=/dev/ttyUSB0\r\n"
    "COM6=/dev/ttyUSB1\r\nCOM7=/dev/ttyUSB2\r\nCOM8=/dev/ttyUSB3\r\nCOM9=/dev/ttyUSB4\r\n\r\n");
#endif

class PrintFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(&prompts);
        print()->SetSettingsFiles(
            {dir.filePath(QStringLiteral("Vorn_Shokika_100.ini")), dir.filePath(QStringLiteral("Vorn_Ini.ini"))});
        print()->LoadPrintSettings();
        form->show();
    }
    TPrintForm* print() { return form->printForm(); }

    // Serial channel to the pty, for every port of the list.
    void UseSerial(const std::string& device) {
        print()->settings.SendToIndex = 0;
        print()->portDevices.fill(device);
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<TForm1> form;
};

}  // namespace

TEST_F(PrintFormTest, TheTwoModesFitTheKifControls) {
    form->RenzokuPrintB->click();
    EXPECT_EQ(print()->printMode(), PrintMode::Series);
    EXPECT_TRUE(print()->isVisible());
    EXPECT_FALSE(print()->Label10->isHidden());
    for (QWidget* w :
         std::initializer_list<QWidget*>{print()->Edit1, print()->Edit2, print()->Edit3, print()->Edit4, print()->SearchB})
        EXPECT_TRUE(w->isEnabled());
    form->PrintB->click();  // with the dialog still open
    EXPECT_EQ(print()->printMode(), PrintMode::Position);
    EXPECT_TRUE(print()->Label10->isHidden());
    for (QWidget* w :
         std::initializer_list<QWidget*>{print()->Edit1, print()->Edit2, print()->Edit3, print()->Edit4, print()->SearchB}) {
        EXPECT_FALSE(w->isEnabled());
        EXPECT_FALSE(w->isHidden());
    }
    EXPECT_EQ(print()->Edit1->text(), QStringLiteral("Path Name"));
    EXPECT_EQ(print()->Edit4->text(), QStringLiteral("File Name"));
    EXPECT_EQ(print()->Edit3->value(), 999);
    EXPECT_EQ(print()->PrintB->geometry(), QRect(136, 62, 150, 25));
    EXPECT_EQ(print()->SendToCB->geometry(), QRect(109, 195, 278, 23));
}

TEST_F(PrintFormTest, FirstStartShowsTheInitialSettingsAndClosingWritesThem) {
    form->PrintB->click();
    EXPECT_EQ(print()->PrinterCB->currentText(), QStringLiteral("ＥＶＥＲＥＳＴ（Ａ４単票）"));
    EXPECT_EQ(print()->SendToCB->currentText(), QStringLiteral("プリンタドライバを介する"));
    EXPECT_EQ(print()->PrinterMeiE->text(), QString());
    EXPECT_EQ(print()->PortCB->count(), 1);
    EXPECT_EQ(print()->PortCB->currentText(), QString());
    EXPECT_EQ(print()->BaudrateCB->currentText(), QStringLiteral("１２００"));
    EXPECT_EQ(print()->FlowCB->currentText(), QStringLiteral("Ｘｏｎ／Ｘｏｆｆ"));
    EXPECT_EQ(print()->BitchoCB->currentText(), QStringLiteral("８"));
    EXPECT_EQ(print()->StopbitCB->currentText(), QStringLiteral("１"));
    EXPECT_EQ(print()->ParityCB->currentText(), QStringLiteral("Ｎｏｎｅ"));
    for (QWidget* w : std::initializer_list<QWidget*>{print()->BaudrateCB, print()->FlowCB, print()->BitchoCB, print()->StopbitCB,
                                                      print()->ParityCB, print()->Label4, print()->Label9})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(print()->PrinterB->isEnabled());
    EXPECT_TRUE(print()->PortCB->isEnabled());

    // Switching to the serial port: COM1..COM9 with the stored port and the devices they lead
    // to, the printer name emptied.
    print()->SendToCB->setCurrentIndex(0);
    emit print()->SendToCB->activated(0);
    EXPECT_EQ(print()->settings.SendToIndex, 0);
    EXPECT_EQ(print()->PortCB->count(), 9);
#ifdef _WIN32  // Windows names its ports itself: the list is COM1..COM9 alone
    EXPECT_EQ(print()->PortCB->currentText(), QStringLiteral("ＣＯＭ１"));
    EXPECT_EQ(print()->PortCB->itemText(4), QStringLiteral("ＣＯＭ５"));
    EXPECT_EQ(print()->PortCB->itemText(8), QStringLiteral("ＣＯＭ９"));
#else
    EXPECT_EQ(print()->PortCB->currentText(), QStringLiteral("ＣＯＭ１ — /dev/ttyS0"));
    EXPECT_EQ(print()->PortCB->itemText(4), QStringLiteral("ＣＯＭ５ — /dev/ttyUSB0"));
    EXPECT_EQ(print()->PortCB->itemText(8), QStringLiteral("ＣＯＭ９ — /dev/ttyUSB4"));
#endif
    EXPECT_TRUE(print()->BaudrateCB->isEnabled());
    EXPECT_FALSE(print()->PrinterB->isEnabled());
    print()->SendToCB->setCurrentIndex(1);
    emit print()->SendToCB->activated(1);

    EXPECT_TRUE(form->close());
    EXPECT_EQ(ReadFile(print()->settingsFiles().shokika), QByteArray("3 0 0 4 0 0 1 0\r\n"));
    EXPECT_EQ(ReadFile(print()->settingsFiles().ini),
              QByteArray("\xEF\xBB\xBF[Section]\r\nIdent1=\r\nIdent2=\r\n\r\n") + kPortsSection);
}

TEST_F(PrintFormTest, ChoicesAreStoredAtOnceAndTypingTakesTheFallback) {
    print()->settings.SendToIndex = 0;  // the serial lists are enabled
    form->PrintB->click();
    print()->BaudrateCB->setCurrentIndex(8);
    emit print()->BaudrateCB->activated(8);  // 19200
    EXPECT_EQ(print()->settings.BaudrateIndex, 8);
    QTest::keyClicks(print()->BaudrateCB->lineEdit(), QStringLiteral("9"));
    EXPECT_EQ(print()->settings.BaudrateIndex, 3);
    EXPECT_EQ(print()->BaudrateCB->currentText(), QStringLiteral("１２００"));

    const std::pair<QComboBox*, int> lists[] = {
        {print()->FlowCB, 0}, {print()->BitchoCB, 4}, {print()->StopbitCB, 0}, {print()->ParityCB, 0}, {print()->PrinterCB, 0}};
    for (auto [list, fallback] : lists) {
        list->setCurrentIndex(1);
        emit list->activated(1);
        QTest::keyClicks(list->lineEdit(), QStringLiteral("x"));
        EXPECT_EQ(list->currentIndex(), fallback) << list->objectName().toStdString();
    }
    // Typing into the port list while the printer channel is chosen stores nothing.
    print()->SendToCB->setCurrentIndex(1);
    emit print()->SendToCB->activated(1);
    const int port = print()->settings.PortIndex;
    QTest::keyClicks(print()->PortCB->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(print()->settings.PortIndex, port);
    EXPECT_EQ(print()->PortCB->currentIndex(), 0);

    print()->BaudrateCB->setCurrentIndex(8);
    emit print()->BaudrateCB->activated(8);
    form->close();
    EXPECT_TRUE(ReadFile(print()->settingsFiles().shokika).startsWith("8 "));
}

TEST_F(PrintFormTest, SettingsFilesAreReadBackAndBadValuesFallBack) {
    WriteFile(print()->settingsFiles().shokika, "6 2");
    WriteFile(print()->settingsFiles().ini,
              "\xEF\xBB\xBF[Other]\r\nkey=value\r\n[Section]\r\nIdent1=Braille\r\nIdent2=socket://10.0.0.9:9100\r\n");
    print()->LoadPrintSettings();
    EXPECT_EQ(print()->settings.BaudrateIndex, 6);  // 9600
    EXPECT_EQ(print()->settings.PortIndex, 2);  // COM3
    EXPECT_EQ(print()->settings.SendToIndex, 1);
    form->PrintB->click();
    EXPECT_EQ(print()->PrinterMeiE->text(), QStringLiteral("Braille"));
    EXPECT_EQ(print()->PortCB->currentText(), QStringLiteral("socket://10.0.0.9:9100"));

    // プリンタ選択: with no queue at all it says how to add one; a choice replaces name and
    // port; a cancelled choice keeps them.
    print()->printerNames = [] { return std::vector<std::string>{}; };
    prompts.printers = {{QStringLiteral("emb2"), QStringLiteral("usb://Index/Everest")}};
    print()->PrinterB->click();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("プリンタが登録されていません。")));
#ifdef _WIN32
    EXPECT_TRUE(prompts.warnings[0].contains(QStringLiteral("プリンターとスキャナー")));
#else
    EXPECT_TRUE(prompts.warnings[0].contains(QStringLiteral("lpadmin")));
#endif
    EXPECT_EQ(print()->PrinterMeiE->text(), QStringLiteral("Braille"));
    print()->printerNames = [] { return std::vector<std::string>{"emb2"}; };
    print()->PrinterB->click();
    EXPECT_EQ(print()->PrinterMeiE->text(), QStringLiteral("emb2"));
    print()->PrinterB->click();
    EXPECT_EQ(print()->settings.PrinterName, "emb2");
    EXPECT_EQ(print()->settings.PrinterPort, "usb://Index/Everest");

    form->close();
    EXPECT_TRUE(
        ReadFile(print()->settingsFiles().ini)
            .startsWith("\xEF\xBB\xBF[Other]\r\nkey=value\r\n\r\n[Section]\r\nIdent1=emb2\r\nIdent2=usb://Index/Everest\r\n\r\n" +
                        kPortsSection.left(9)));

    WriteFile(print()->settingsFiles().shokika, "99 99 9 9 9 9 9 9\r\n");
    print()->LoadPrintSettings();
    vorn::PrintSettings initial;
    initial.PrinterName = "emb2";
    initial.PrinterPort = "usb://Index/Everest";
    EXPECT_EQ(print()->settings, initial);
}

TEST_F(PrintFormTest, UnwritableSettingsAreReportedAndTheCloseGoesOn) {
    print()->SetSettingsFiles({dir.filePath(QStringLiteral("no/such/Vorn_Shokika_100.ini")), print()->settingsFiles().ini});
    EXPECT_TRUE(form->close());
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("設定は保存できませんでした。\n")));
    EXPECT_TRUE(
        prompts.warnings[0].contains(QStringLiteral("no/such/Vorn_Shokika_100.ini: ファイルまたはフォルダが見つかりません")));
}

TEST_F(PrintFormTest, DeclinedConfirmationAndMissingPortChangeNothing) {
    UseSerial(kNoSuchPort);
    form->PrintB->click();
    prompts.answers = {QMessageBox::Cancel};
    print()->PrintB->click();
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("ＲＳ－２３２Ｃ接続で点字印刷を開始します。準備はよろしいですか？")});
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(form->HyoujiMode(), ViewMode::Board);
    EXPECT_TRUE(print()->isVisible());

    prompts.answers = {QMessageBox::Ok};
    print()->PrintB->click();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("シリアルポートがオープンできませんでした。\n") +
                                               QString::fromLatin1(kNoSuchPort) + QStringLiteral(": ")));
    EXPECT_EQ(form->HyoujiMode(), ViewMode::Board);
    EXPECT_TRUE(print()->isVisible());

    // A printer that does not exist.
    prompts.Clear();
    print()->settings.SendToIndex = 1;
    print()->settings.PrinterName = "vorn-no-such-printer";
    prompts.answers = {QMessageBox::Ok};
    print()->PrintB->click();
    EXPECT_EQ(prompts.questions,
              QStringList{QStringLiteral("プリンタドライバを介して点字印刷をおこないます。準備はよろしいですか？")});
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("プリンタがオープンできませんでした。\n")));

    // No printer chosen: refused before the question.
    prompts.Clear();
    print()->settings.PrinterName.clear();
    print()->PrintB->click();
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(prompts.warnings,
              QStringList{QStringLiteral("プリンタが選ばれていません。「プリンタ選択」で点字プリンタを選んでください。")});
}

TEST_F(PrintFormTest, CurrentPositionOverASerialPort) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    print()->settings.ModelIndex = 1;  // Basic-D
    vorn::Position pos;
    pos.Ban[4][4] = 105;
    pos.number = 7;
    form->SetPosition(pos);
    form->DrawPosition(false);
    form->PrintB->click();
    print()->BusuE->setValue(3);
    prompts.answers = {QMessageBox::Ok};
    print()->PrintB->click();
    const std::string expected = StreamOf(pos, vorn::EmbosserModel::BasicD, 3);
    ExpectArrived(embosser, expected);
    EXPECT_EQ(form->HyoujiMode(), ViewMode::Dots);  // the dot view shows what was embossed
    EXPECT_FALSE(print()->isVisible());
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("局面 No.7 を点字プリンタに送りました。")});
}

TEST_F(PrintFormTest, ABrailleRecordIsEmbossedPageByPage) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    print()->settings.ModelIndex = 0;  // EVEREST: IJ pictures, 30 cells at most
    const std::string kif = "手合割：平手\n1 ７六歩(77)\n2 ３四歩(33)\n3 投了\n";
    const vorn::GameRecord record = *vorn::ReadGameRecord(kif, "", vorn::RecordFormat::Kif);
    TKifuForm kifu(form.get(), record, prompts, print());
    kifu.DiagramsE->setText(QStringLiteral("1"));
    kifu.PrintB->click();
    EXPECT_EQ(prompts.warnings.size(), 1);  // 32 cells do not fit
    EXPECT_TRUE(prompts.questions.isEmpty());
    prompts.Clear();
    kifu.WidthSpin->setValue(30);
    prompts.answers = {QMessageBox::Ok};
    kifu.PrintB->click();
    // The text page, then the diagram, each the stream of its picture.
    std::string expected;
    auto t = std::make_unique<vorn::Tenzu>();
    for (const vorn::TactilePage& page : vorn::TactilePages(*kifu.document())) {
        vorn::RenderTactilePage(*kifu.document(), record, page, *t, vorn::Layout::IJ);
        vorn::StringSink sink;
        vorn::WriteEmbosserStream(*t, vorn::EmbosserModel::Everest, 1, sink);
        expected += sink.bytes;
    }
    ExpectArrived(embosser, expected);
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("棋譜の点訳 2 頁を点字プリンタに送りました。")});
}

TEST_F(PrintFormTest, SeriesSkipsMissingFilesAndTellsWhich) {
    // A Japanese folder and base name: UTF-16 on Windows, from the file dialog to the files read.
    QDir(dir.path()).mkdir(QStringLiteral("詰将棋 問題"));
    const QString sample = QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif");
    QFile::copy(sample, dir.filePath(QStringLiteral("詰将棋 問題/問題010.kif")));
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif-samples/tsumemi-3te003.kif"),
                dir.filePath(QStringLiteral("詰将棋 問題/問題012.kif")));
    WriteFile(dir.filePath(QStringLiteral("詰将棋 問題/問題013.kif")), QByteArray("\x7f"
                                                                                  "ELF not a record"));

    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    print()->settings.ModelIndex = 3;
    form->RenzokuPrintB->click();
    prompts.files = {dir.filePath(QStringLiteral("詰将棋 問題/問題012.kif"))};
    print()->SearchB->click();
    EXPECT_EQ(prompts.fileTitles, QStringList{QStringLiteral("ＫＩＦファイルを指定する")});
    EXPECT_EQ(print()->Edit4->text(), QStringLiteral("問題"));
    print()->Edit2->setValue(10);
    print()->Edit3->setValue(13);
    prompts.answers = {QMessageBox::Ok};
    print()->PrintB->click();

    const vorn::Position first = KifPosition(dir.filePath(QStringLiteral("詰将棋 問題/問題010.kif")));
    const vorn::Position last = KifPosition(dir.filePath(QStringLiteral("詰将棋 問題/問題012.kif")));
    EXPECT_EQ(first.number, 10);
    const std::string expected =
        StreamOf(first, vorn::EmbosserModel::Esa721_8x10, 1) + StreamOf(last, vorn::EmbosserModel::Esa721_8x10, 1);
    ExpectArrived(embosser, expected);
    EXPECT_EQ(form->CurrentPosition(), last);  // the last file read, with its number
    EXPECT_EQ(form->HyoujiMode(), ViewMode::Dots);
    ASSERT_EQ(prompts.informations.size(), 1);
    EXPECT_EQ(prompts.informations[0],
              QStringLiteral("2 局面を点字プリンタに送りました。\nファイルがなかった番号：011\n局面が見つからなかった番号：013"));
}

#ifndef _WIN32
TEST_F(PrintFormTest, ASeriesNeverWaitsOnAFifo) {
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"), dir.filePath(QStringLiteral("q010.kif")));
    const QString fifo = dir.filePath(QStringLiteral("q011.kif"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should the run wait on the FIFO, a writer comes after a few seconds and lets it go on.
    std::atomic<bool> waitedOn{false}, done{false};
    std::thread writer([&] {
        for (int i = 0; i < 50 && !done; ++i) usleep(100000);
        const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            waitedOn = true;
            close(fd);
        }
    });
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    form->RenzokuPrintB->click();
    prompts.files = {dir.filePath(QStringLiteral("q010.kif"))};
    print()->SearchB->click();
    print()->Edit2->setValue(10);
    print()->Edit3->setValue(11);
    prompts.answers = {QMessageBox::Ok};
    print()->PrintB->click();
    done = true;
    writer.join();
    EXPECT_FALSE(waitedOn);
    ASSERT_EQ(prompts.informations.size(), 1);
    // The FIFO is there but not read: reported with its reason, not as a missing file.
    EXPECT_EQ(
        prompts.informations[0],
        QStringLiteral(
            "1 局面を点字プリンタに送りました。\n読めなかったファイル：011（通常のファイルではありません（名前付きパイプ））"));
}
#endif

TEST_F(PrintFormTest, CancelDuringARunEndsItCleanly) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    print()->settings.ModelIndex = 2;
    form->PrintB->click();
    print()->BusuE->setValue(100);
    prompts.answers = {QMessageBox::Ok};
    // An embosser that takes nothing: Cancel on the progress dialog ends the run, and nothing
    // is sent after it.
    embosser.paused = true;
    long long atCancel = -1;
    QTimer::singleShot(500, print(), [&] {
        // Once the buffers between are full and nothing moves (longer than a paused write's
        // half-second time-out).
        long long sent = -1;
        for (int still = 0, i = 0; still < 8 && i < 100; ++i, QTest::qWait(100)) {
            const long long now = print()->run()->bytesSent();
            still = now == sent ? still + 1 : 0;
            sent = now;
        }
        print()->run()->progressDialog()->cancel();
        atCancel = print()->run()->bytesSent();
    });
    print()->PrintB->click();
    // What happened, and how much of the stream went out.
    EXPECT_EQ(prompts.informations,
              QStringList{QStringLiteral("点字印刷を取り消しました（%1 バイト送信済み）。").arg(print()->lastRun().bytesSent)});
    EXPECT_TRUE(print()->isVisible());
    EXPECT_FALSE(print()->RunActive());
    EXPECT_GT(atCancel, 0);
    EXPECT_EQ(print()->lastRun().bytesSent, atCancel);
    embosser.paused = false;
    const std::string whole = StreamOf(form->CurrentPosition(), vorn::EmbosserModel::Esa721_10x11, 100);
    const std::string got = Wait(embosser, whole.size());
    EXPECT_LE(static_cast<long long>(got.size()), atCancel);
    EXPECT_TRUE(whole.compare(0, got.size(), got) == 0);  // what came is the stream's start
}

TEST_F(PrintFormTest, OnlyADeliberateActCancelsARun) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    embosser.paused = true;
    UseSerial(embosser.path);
    print()->settings.ModelIndex = 2;
    form->PrintB->click();
    print()->BusuE->setValue(100);
    prompts.answers = {QMessageBox::Ok};
    bool checked = false;
    QTimer::singleShot(300, print(), [&] {
        PrintRun* run = print()->run();
        ASSERT_NE(run, nullptr);
        QProgressDialog* dialog = run->progressDialog();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto* button = dialog->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
        EXPECT_NE(dialog->focusWidget(), button);
        // Return and Enter, as they arrive after the question has closed (held down, or sent by a
        // program), to the dialog and to what has its focus; a held Space on the button.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(dialog, key);
            if (QWidget* focused = dialog->focusWidget()) QTest::keyClick(focused, key);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(button, &press);
        }
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
            QApplication::sendEvent(button, &space);
        }
        QTest::qWait(300);
        EXPECT_FALSE(dialog->wasCanceled());
        EXPECT_EQ(print()->run(), run);
        checked = true;
        // Esc is a deliberate act.
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog->wasCanceled());
    });
    print()->PrintB->click();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(print()->lastRun().cancelled);
    EXPECT_EQ(prompts.informations,
              QStringList{QStringLiteral("点字印刷を取り消しました（%1 バイト送信済み）。").arg(print()->lastRun().bytesSent)});
    embosser.paused = false;
}

// Runs only under tests/channel/with_cupsd.sh, which provides a raw queue.
TEST_F(PrintFormTest, CupsSeriesIsOneJobAndAnEmptyRangeOneEmptyJob) {
    const QByteArray queue = qgetenv("VORN_TEST_PRINTER");
    if (queue.isEmpty()) GTEST_SKIP() << "no private CUPS queue";
    const QDir jobs(QString::fromLocal8Bit(qgetenv("VORN_TEST_JOBS")));
    auto waitJobs = [&](int count) {
        for (int i = 0; i < 100 && static_cast<int>(jobs.entryList(QDir::Files).size()) < count; ++i) QTest::qWait(100);
        QTest::qWait(500);
        QByteArray all;
        const QStringList names = jobs.entryList(QDir::Files, QDir::Name);
        for (const QString& name : names) {
            all += ReadFile(jobs.filePath(name));
            QFile::remove(jobs.filePath(name));
        }
        return std::make_pair(static_cast<int>(names.size()), all);
    };

    QDir(dir.path()).mkdir(QStringLiteral("kif"));
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"), dir.filePath(QStringLiteral("kif/q010.kif")));
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif-samples/tsumemi-1te001.kif"), dir.filePath(QStringLiteral("kif/q012.kif")));
    print()->settings.SendToIndex = 1;
    print()->settings.PrinterName = queue.toStdString();
    print()->settings.ModelIndex = 0;
    form->RenzokuPrintB->click();
    print()->Edit1->setText(dir.filePath(QStringLiteral("kif/q010.kif")));
    print()->Edit4->setText(QStringLiteral("q"));
    print()->Edit2->setValue(10);
    print()->Edit3->setValue(12);
    print()->BusuE->setValue(2);
    prompts.answers = {QMessageBox::Ok};
    print()->PrintB->click();
    const auto [count, bytes] = waitJobs(1);
    EXPECT_EQ(count, 1);
    const std::string expected =
        StreamOf(KifPosition(dir.filePath(QStringLiteral("kif/q010.kif"))), vorn::EmbosserModel::Everest, 2) +
        StreamOf(KifPosition(dir.filePath(QStringLiteral("kif/q012.kif"))), vorn::EmbosserModel::Everest, 2);
    EXPECT_TRUE(bytes.toStdString() == expected);
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(u'\n').toStdString();

    // First number above the last: the channel still opens and closes, nothing is embossed.
    prompts.Clear();
    print()->Edit2->setValue(12);
    print()->Edit3->setValue(10);
    prompts.answers = {QMessageBox::Ok};
    form->RenzokuPrintB->click();
    print()->PrintB->click();
    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("0 局面を点字プリンタに送りました。")});
    const auto [emptyCount, emptyBytes] = waitJobs(0);
    EXPECT_TRUE(emptyBytes.isEmpty());
    EXPECT_LE(emptyCount, 1);
}

namespace {
// The stream vorn-cli sends for a position, from a BAN file of it.
std::string CliStream(const QString& folder, const vorn::Position& pos, const char* model, int copies) {
    const QString ban = folder + QStringLiteral("/cli-input.ban");
    WriteFile(ban, QByteArray::fromStdString(vorn::WriteBanText(pos)));
    const QString out = folder + QStringLiteral("/cli-output.bin");
    QProcess cli;
    cli.start(QStringLiteral(VORN_CLI), {QStringLiteral("emboss"), ban, QStringLiteral("--model"), QString::fromLatin1(model),
                                         QStringLiteral("--copies"), QString::number(copies), QStringLiteral("-o"), out});
    EXPECT_TRUE(cli.waitForFinished());
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return ReadFile(out).toStdString();
}

bool AnyOtherWindowVisible(const QWidget* except) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except && w->isVisible()) return true;
    return false;
}
}  // namespace

TEST_F(PrintFormTest, ARunIsOneModalOperationThatOwnsItsData) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    embosser.paused = true;  // the embosser takes nothing at first (XOFF, offline)
    UseSerial(embosser.path);
    print()->settings.ModelIndex = 2;  // ESA721 10x11
    const vorn::Position pos = KifPosition(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"));
    form->SetPosition(pos);
    form->PrintB->click();
    print()->BusuE->setValue(20);
    prompts.answers = {QMessageBox::Ok, QMessageBox::Ok};

    bool checked = false;
    QTimer::singleShot(2600, print(), [&] {
        PrintRun* run = print()->run();
        ASSERT_NE(run, nullptr);
        QProgressDialog* dialog = run->progressDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(dialog->labelText().startsWith(QStringLiteral("局面 No.12 を送信しています\n")));
        // The notice comes 2 s after the last byte the device took (how much it takes first
        // depends on the buffers between: one pty here, two and a relay under wine).
        const QString notice = QStringLiteral("点字プリンタがデータを受け取っていません。");
        for (int i = 0; i < 100 && !dialog->labelText().contains(notice); ++i) QTest::qWait(100);
        EXPECT_TRUE(dialog->labelText().contains(notice)) << dialog->labelText().toStdString();

        // A second press does nothing: by the mouse, by the keyboard, or called directly.
        const int questions = static_cast<int>(prompts.questions.size());
        QTest::mouseClick(print()->PrintB, Qt::LeftButton);
        QTest::keyClick(print()->PrintB, Qt::Key_Space);
        print()->PrintB->click();
        EXPECT_EQ(prompts.questions.size(), questions);
        EXPECT_EQ(print()->run(), run);

        // The main window takes no input: no edit, no view change, no dialog.
        const vorn::Position before = form->CurrentPosition();
        QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(BoardGeometry::CenterX(4), BoardGeometry::CenterY(4)));
        QTest::mouseClick(form->HyoujiB, Qt::LeftButton);
        QTest::keyClick(form.get(), Qt::Key_O, Qt::AltModifier);
        EXPECT_EQ(form->CurrentPosition(), before);
        EXPECT_EQ(form->HyoujiMode(), ViewMode::Dots);
        EXPECT_FALSE(form->openForm()->isVisible());

        // Even a change that reached the main window would not change the bytes sent.
        vorn::Position other;
        other.Ban[0][0] = 1;
        form->SetPosition(other);
        form->SetHyoujiMode(ViewMode::Board);
        embosser.slowly = true;
        embosser.paused = false;
        checked = true;
    });
    print()->PrintB->click();
    EXPECT_TRUE(checked);
    const std::string expected = CliStream(dir.path(), pos, "esa721-10x11", 20);
    ExpectArrived(embosser, expected);
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(u'\n').toStdString();
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("局面 No.12 を点字プリンタに送りました。")});
    EXPECT_EQ(print()->lastRun().bytesSent, static_cast<long long>(expected.size()));
}

TEST_F(PrintFormTest, ClosingTheMainWindowDuringARunCancelsItAndQuitsCleanly) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    embosser.paused = true;
    UseSerial(embosser.path);
    print()->settings.ModelIndex = 2;
    form->PrintB->click();
    print()->BusuE->setValue(100);
    prompts.answers = {QMessageBox::Ok};
    bool refused = false;
    QTimer::singleShot(300, form.get(), [&] { refused = !form->close(); });
    print()->PrintB->click();
    EXPECT_TRUE(refused);  // not while the run held the port
    EXPECT_FALSE(print()->RunActive());
    EXPECT_TRUE(print()->lastRun().cancelled);
    EXPECT_FALSE(form->isVisible());  // closed once the run had ended
    EXPECT_FALSE(AnyOtherWindowVisible(nullptr));
}

#ifndef _WIN32  // a port mapped to a device path, and the device chooser: not on Windows
TEST_F(PrintFormTest, SeriesThroughAPortMappedInTheIniFile) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    WriteFile(print()->settingsFiles().ini, QByteArray("[Ports]\r\nCOM3=") + QByteArray::fromStdString(embosser.path) + "\r\n");
    WriteFile(print()->settingsFiles().shokika, "6 2 0 4 0 0 0 3\r\n");  // 9600, COM3, serial, ESA721 8x10
    print()->LoadPrintSettings();
    EXPECT_EQ(print()->portDevices[2], embosser.path);
    form->RenzokuPrintB->click();
    EXPECT_EQ(print()->PortCB->currentText(), QStringLiteral("ＣＯＭ３ — ") + QString::fromStdString(embosser.path));

    // Without a first file chosen, the series does not start.
    print()->PrintB->click();
    EXPECT_TRUE(prompts.questions.isEmpty());
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("ＫＩＦファイルが指定されていません。")));

    QDir(dir.path()).mkdir(QStringLiteral("kif"));
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"), dir.filePath(QStringLiteral("kif/s001.kif")));
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif-samples/tsumemi-1te001.kif"), dir.filePath(QStringLiteral("kif/s002.kif")));
    prompts.Clear();
    prompts.files = {dir.filePath(QStringLiteral("kif/s001.kif"))};
    print()->SearchB->click();
    print()->Edit2->setValue(1);
    print()->Edit3->setValue(2);
    prompts.answers = {QMessageBox::Ok};
    print()->PrintB->click();
    const std::string expected =
        StreamOf(KifPosition(dir.filePath(QStringLiteral("kif/s001.kif"))), vorn::EmbosserModel::Esa721_8x10, 1) +
        StreamOf(KifPosition(dir.filePath(QStringLiteral("kif/s002.kif"))), vorn::EmbosserModel::Esa721_8x10, 1);
    ExpectArrived(embosser, expected);
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("2 局面を点字プリンタに送りました。")});

    // The mapping goes back to the file with the others.
    form->close();
    EXPECT_TRUE(ReadFile(print()->settingsFiles().ini)
                    .contains("COM3=" + QByteArray::fromStdString(embosser.path) + "\r\nCOM1=/dev/ttyS0"));
}

TEST_F(PrintFormTest, APortItemsDeviceIsChosenFromTheDialog) {
    UseSerial("/dev/ttyS0");
    print()->portDevices = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",  "/dev/ttyUSB0",
                            "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3", "/dev/ttyUSB4"};
    print()->settings.PortIndex = 4;
    print()->serialDevicesPresent = [] { return std::vector<std::string>{"/dev/serial/by-id/usb-FTDI-if00", "/dev/ttyUSB0"}; };
    form->PrintB->click();
    prompts.devices = {QStringLiteral("/dev/serial/by-id/usb-FTDI-if00")};
    print()->PortDeviceB->click();
    EXPECT_EQ(prompts.devicesOffered,
              (QStringList{QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"), QStringLiteral("/dev/ttyUSB0")}));
    EXPECT_EQ(print()->portDevices[4], "/dev/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(print()->PortCB->currentText(), QStringLiteral("ＣＯＭ５ — /dev/serial/by-id/usb-FTDI-if00"));
    print()->PortDeviceB->click();  // cancelled: unchanged
    EXPECT_EQ(print()->portDevices[4], "/dev/serial/by-id/usb-FTDI-if00");
}
#endif
