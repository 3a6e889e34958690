// The print dialog: its two modes, channel controls, settings files, and print runs over a
// pseudo-terminal and (under with_cupsd.sh) into a real CUPS raw queue.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QProgressDialog>
#include <QApplication>
#include <thread>

#include "embosser_stream.h"
#include "kif_reader.h"
#include "main_window.h"
#include "print_form.h"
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
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = read(master_, buf, sizeof buf);
                if (n > 0) received.append(buf, static_cast<size_t>(n));
            }
        });
    }
    ~PtyEmbosser() {
        stop_ = true;
        reader_.join();
        close(master_);
        close(slave_);
    }
    // Waits until `size` bytes arrived (or two seconds without progress).
    const std::string& Wait(size_t size) {
        for (int idle = 0; received.size() < size && idle < 40; ++idle) usleep(50000);
        usleep(100000);
        return received;
    }
    std::string path;
    std::string received;

private:
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

class PrintFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(&prompts);
        form->SettingsPath = dir.filePath(QStringLiteral("Vorn_Shokika_100.ini"));
        form->IniPath = dir.filePath(QStringLiteral("Vorn_Ini.ini"));
        print()->LoadPrintSettings();
        form->show();
    }
    TPrintForm* print() { return form->printForm(); }

    // Serial channel to the pty, for every port of the list.
    void UseSerial(const std::string& device) {
        print()->settings.SendToIndex = 0;
        print()->serialDevicePath = [device](int) { return device; };
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<TForm1> form;
};

}  // namespace

TEST_F(PrintFormTest, TheTwoModesFitTheKifControls) {
    form->RenzokuPrintB->click();
    EXPECT_EQ(form->PrintMode, 1);
    EXPECT_TRUE(print()->isVisible());
    EXPECT_FALSE(print()->Label10->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*>{print()->Edit1, print()->Edit2, print()->Edit3, print()->Edit4, print()->SearchB})
        EXPECT_TRUE(w->isEnabled());
    form->PrintB->click();  // with the dialog still open
    EXPECT_EQ(form->PrintMode, 0);
    EXPECT_TRUE(print()->Label10->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*>{print()->Edit1, print()->Edit2, print()->Edit3, print()->Edit4, print()->SearchB}) {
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

    // Switching to the serial port: COM1..COM9 with the stored port, the printer name emptied.
    print()->SendToCB->setCurrentIndex(0);
    emit print()->SendToCB->activated(0);
    EXPECT_EQ(print()->settings.SendToIndex, 0);
    EXPECT_EQ(print()->PortCB->count(), 9);
    EXPECT_EQ(print()->PortCB->currentText(), QStringLiteral("ＣＯＭ１"));
    EXPECT_EQ(print()->PortCB->itemText(8), QStringLiteral("ＣＯＭ９"));
    EXPECT_TRUE(print()->BaudrateCB->isEnabled());
    EXPECT_FALSE(print()->PrinterB->isEnabled());
    print()->SendToCB->setCurrentIndex(1);
    emit print()->SendToCB->activated(1);

    EXPECT_TRUE(form->close());
    EXPECT_EQ(ReadFile(form->SettingsPath), QByteArray("3 0 0 4 0 0 1 0\r\n"));
    EXPECT_EQ(ReadFile(form->IniPath), QByteArray("\xEF\xBB\xBF[Section]\r\nIdent1=\r\nIdent2=\r\n\r\n"));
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

    const std::pair<QComboBox*, int> lists[] = {{print()->FlowCB, 0}, {print()->BitchoCB, 4}, {print()->StopbitCB, 0},
                                                {print()->ParityCB, 0}, {print()->PrinterCB, 0}};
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
    EXPECT_TRUE(ReadFile(form->SettingsPath).startsWith("8 "));
}

TEST_F(PrintFormTest, SettingsFilesAreReadBackAndBadValuesFallBack) {
    WriteFile(form->SettingsPath, "6 2");
    WriteFile(form->IniPath, "\xEF\xBB\xBF[Other]\r\nkey=value\r\n[Section]\r\nIdent1=Braille\r\nIdent2=socket://10.0.0.9:9100\r\n");
    print()->LoadPrintSettings();
    EXPECT_EQ(print()->settings.BaudrateIndex, 6);  // 9600
    EXPECT_EQ(print()->settings.PortIndex, 2);      // COM3
    EXPECT_EQ(print()->settings.SendToIndex, 1);
    form->PrintB->click();
    EXPECT_EQ(print()->PrinterMeiE->text(), QStringLiteral("Braille"));
    EXPECT_EQ(print()->PortCB->currentText(), QStringLiteral("socket://10.0.0.9:9100"));

    // プリンタ選択: a choice replaces name and port; a cancelled choice keeps them.
    prompts.printers = {{QStringLiteral("emb2"), QStringLiteral("usb://Index/Everest")}};
    print()->PrinterB->click();
    EXPECT_EQ(print()->PrinterMeiE->text(), QStringLiteral("emb2"));
    print()->PrinterB->click();
    EXPECT_EQ(print()->settings.PrinterName, "emb2");
    EXPECT_EQ(print()->settings.PrinterPort, "usb://Index/Everest");

    form->close();
    EXPECT_EQ(ReadFile(form->IniPath),
              QByteArray("\xEF\xBB\xBF[Other]\r\nkey=value\r\n\r\n[Section]\r\nIdent1=emb2\r\nIdent2=usb://Index/Everest\r\n\r\n"));

    WriteFile(form->SettingsPath, "99 99 9 9 9 9 9 9\r\n");
    print()->LoadPrintSettings();
    vorn::PrintSettings initial;
    initial.PrinterName = "emb2";
    initial.PrinterPort = "usb://Index/Everest";
    EXPECT_EQ(print()->settings, initial);
}

TEST_F(PrintFormTest, UnwritableSettingsAreReportedAndTheCloseGoesOn) {
    form->SettingsPath = dir.filePath(QStringLiteral("no/such/Vorn_Shokika_100.ini"));
    EXPECT_TRUE(form->close());
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("設定は保存できませんでした。\n")));
    EXPECT_TRUE(prompts.warnings[0].contains(QStringLiteral("no/such/Vorn_Shokika_100.ini: ファイルまたはフォルダが見つかりません")));
}

TEST_F(PrintFormTest, DeclinedConfirmationAndMissingPortChangeNothing) {
    UseSerial("/dev/vorn-no-such-port");
    form->PrintB->click();
    prompts.answers = {QMessageBox::Cancel};
    print()->PrintB->click();
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("ＲＳ－２３２Ｃ接続で点字印刷を開始します。準備はよろしいですか？")});
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(form->HyoujiMode, 0);
    EXPECT_TRUE(print()->isVisible());

    prompts.answers = {QMessageBox::Ok};
    print()->PrintB->click();
    EXPECT_EQ(prompts.warnings, QStringList{QStringLiteral("シリアルポートがオープンできませんでした。")});
    EXPECT_EQ(form->HyoujiMode, 0);
    EXPECT_TRUE(print()->isVisible());

    // A printer that does not exist.
    prompts.Clear();
    print()->settings.SendToIndex = 1;
    print()->settings.PrinterName = "vorn-no-such-printer";
    prompts.answers = {QMessageBox::Ok};
    print()->PrintB->click();
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("プリンタドライバを介して点字印刷をおこないます。準備はよろしいですか？")});
    EXPECT_EQ(prompts.warnings, QStringList{QStringLiteral("プリンタがオープンできませんでした。")});
}

TEST_F(PrintFormTest, CurrentPositionOverASerialPort) {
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
    EXPECT_TRUE(embosser.Wait(expected.size()) == expected);
    EXPECT_EQ(form->HyoujiMode, 1);  // the dot view shows what was embossed
    EXPECT_FALSE(print()->isVisible());
    EXPECT_TRUE(prompts.warnings.isEmpty());
}

TEST_F(PrintFormTest, SeriesSkipsMissingFilesAndTellsWhich) {
    QDir(dir.path()).mkdir(QStringLiteral("kif"));
    const QString sample = QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif");
    QFile::copy(sample, dir.filePath(QStringLiteral("kif/mondai010.kif")));
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif-samples/tsumemi-3te003.kif"), dir.filePath(QStringLiteral("kif/mondai012.kif")));
    WriteFile(dir.filePath(QStringLiteral("kif/mondai013.kif")), QByteArray("\x7f" "ELF not a record"));

    PtyEmbosser embosser;
    UseSerial(embosser.path);
    print()->settings.ModelIndex = 3;
    form->RenzokuPrintB->click();
    prompts.files = {dir.filePath(QStringLiteral("kif/mondai012.kif"))};
    print()->SearchB->click();
    EXPECT_EQ(prompts.fileTitles, QStringList{QStringLiteral("ＫＩＦファイルを指定する")});
    EXPECT_EQ(print()->Edit4->text(), QStringLiteral("mondai"));
    print()->Edit2->setValue(10);
    print()->Edit3->setValue(13);
    prompts.answers = {QMessageBox::Ok};
    print()->PrintB->click();

    const vorn::Position first = KifPosition(dir.filePath(QStringLiteral("kif/mondai010.kif")));
    const vorn::Position last = KifPosition(dir.filePath(QStringLiteral("kif/mondai012.kif")));
    EXPECT_EQ(first.number, 10);
    const std::string expected = StreamOf(first, vorn::EmbosserModel::Esa721_8x10, 1) +
                                 StreamOf(last, vorn::EmbosserModel::Esa721_8x10, 1);
    EXPECT_TRUE(embosser.Wait(expected.size()) == expected);
    EXPECT_EQ(form->CurrentPosition(), last);  // the last file read, with its number
    EXPECT_EQ(form->HyoujiMode, 1);
    ASSERT_EQ(prompts.informations.size(), 1);
    EXPECT_EQ(prompts.informations[0], QStringLiteral("2 局面を点字プリンタに送りました。\nファイルがなかった番号：011\n局面が見つからなかった番号：013"));
}

TEST_F(PrintFormTest, CancelDuringARunEndsItCleanly) {
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    print()->settings.ModelIndex = 2;
    form->PrintB->click();
    print()->BusuE->setValue(100);
    prompts.answers = {QMessageBox::Ok};
    // Press Cancel on the progress dialog as soon as it shows.
    QTimer::singleShot(0, print(), [this] { print()->findChild<QProgressDialog*>()->cancel(); });
    print()->PrintB->click();
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("点字印刷を取り消しました。")});
    EXPECT_TRUE(print()->isVisible());
    const std::string whole = StreamOf(form->CurrentPosition(), vorn::EmbosserModel::Esa721_10x11, 100);
    EXPECT_LT(embosser.Wait(whole.size()).size(), whole.size());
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
