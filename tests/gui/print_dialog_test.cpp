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

#include <QAccessible>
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
#include <QAbstractItemView>
#include <QInputDialog>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "tactile/braille_pages.h"
#include "tactile/embosser_stream.h"
#include "fifo_rescue.h"
#include "file_names.h"
#include "io/atomic_file.h"
#include "kifu_form.h"
#include "records/kif_reader.h"
#include "main_window.h"
#include "print_dialog.h"
#include "print_service.h"
#include "print_run.h"
#include "open_form.h"
#include "records/ban_file.h"
#include "scripted_prompts.h"
#include "piece_codes.h"

#include "print_fixture.h"

TEST_F(PrintFormTest, TheTwoModesFitTheKifControls) {
    form->seriesPrintButton()->click();
    EXPECT_EQ(print()->printMode(), PrintMode::Series);
    EXPECT_TRUE(print()->isVisible());
    EXPECT_FALSE(ui().kifFileLabel->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*>{ui().firstKifPath, ui().firstNumber, ui().lastNumber,
                                                      ui().seriesBaseName, ui().chooseKifButton})
        EXPECT_TRUE(w->isEnabled());
    form->printButton()->click();  // with the dialog still open
    EXPECT_EQ(print()->printMode(), PrintMode::Position);
    EXPECT_TRUE(ui().kifFileLabel->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*>{ui().firstKifPath, ui().firstNumber, ui().lastNumber,
                                                      ui().seriesBaseName, ui().chooseKifButton}) {
        EXPECT_FALSE(w->isEnabled());
        EXPECT_FALSE(w->isHidden());
    }
    // Nothing chosen yet: the fields are empty and show what to do in Japanese.
    EXPECT_EQ(ui().firstKifPath->text(), QString());
    EXPECT_EQ(ui().seriesBaseName->text(), QString());
    EXPECT_EQ(ui().firstKifPath->placeholderText(), QStringLiteral("未選択（「探す」で最初のファイルを選ぶ）"));
    EXPECT_EQ(ui().seriesBaseName->placeholderText(), QStringLiteral("未選択"));
    EXPECT_FALSE(print()->SeriesChosen());
    EXPECT_EQ(ui().lastNumber->value(), 999);
    EXPECT_EQ(ui().printButton->geometry(), QRect(136, 62, 150, 25));
    EXPECT_EQ(ui().channelList->geometry(), QRect(109, 195, 278, 23));
}

TEST_F(PrintFormTest, FirstStartShowsTheInitialSettingsAndClosingWritesThem) {
    form->printButton()->click();
    EXPECT_EQ(ui().modelList->currentText(), QStringLiteral("ＥＶＥＲＥＳＴ（Ａ４単票）"));
    EXPECT_EQ(ui().channelList->currentText(), QStringLiteral("プリンタドライバを介する"));
    EXPECT_EQ(ui().printerNameField->text(), QString());
    EXPECT_EQ(ui().portList->count(), 1);
    EXPECT_EQ(ui().portList->currentText(), QString());
    EXPECT_EQ(ui().baudRateList->currentText(), QStringLiteral("１２００"));
    EXPECT_EQ(ui().flowList->currentText(), QStringLiteral("Ｘｏｎ／Ｘｏｆｆ"));
    EXPECT_EQ(ui().dataBitsList->currentText(), QStringLiteral("８"));
    EXPECT_EQ(ui().stopBitsList->currentText(), QStringLiteral("１"));
    EXPECT_EQ(ui().parityList->currentText(), QStringLiteral("Ｎｏｎｅ"));
    // Read in Japanese: the parity as a word, the port that has no printer as none.
    const struct {
        QComboBox* list;
        int item;
        QString read;
    } spoken[] = {{ui().parityList, 0, QStringLiteral("なし")},
                  {ui().parityList, 1, QStringLiteral("奇数")},
                  {ui().parityList, 2, QStringLiteral("偶数")},
                  {ui().portList, 0, QStringLiteral("なし")}};
    for (const auto& s : spoken) {
        s.list->setCurrentIndex(s.item);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(s.list)->text(QAccessible::Value), s.read) << s.read.toStdString();
    }
    ui().parityList->setCurrentIndex(0);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui().baudRateList, ui().flowList, ui().dataBitsList, ui().stopBitsList,
                                         ui().parityList, ui().baudRateLabel, ui().parityLabel})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(ui().choosePrinterButton->isEnabled());
    EXPECT_TRUE(ui().portList->isEnabled());

    // Switching to the serial port: COM1..COM9 with the stored port and the devices they lead
    // to, the printer name emptied.
    ui().channelList->setCurrentIndex(0);
    emit ui().channelList->activated(0);
    EXPECT_EQ(settings().channel, vorn::ChannelKind::Serial);
    EXPECT_EQ(ui().portList->count(), 9);
#ifdef _WIN32  // Windows names its ports itself: the list is COM1..COM9 alone
    EXPECT_EQ(ui().portList->currentText(), QStringLiteral("ＣＯＭ１"));
    EXPECT_EQ(ui().portList->itemText(4), QStringLiteral("ＣＯＭ５"));
    EXPECT_EQ(ui().portList->itemText(8), QStringLiteral("ＣＯＭ９"));
#else
    EXPECT_EQ(ui().portList->currentText(), QStringLiteral("ＣＯＭ１ — /dev/ttyS0"));
    EXPECT_EQ(ui().portList->itemText(4), QStringLiteral("ＣＯＭ５ — /dev/ttyUSB0"));
    EXPECT_EQ(ui().portList->itemText(8), QStringLiteral("ＣＯＭ９ — /dev/ttyUSB4"));
#endif
    EXPECT_TRUE(ui().baudRateList->isEnabled());
    EXPECT_FALSE(ui().choosePrinterButton->isEnabled());
    ui().channelList->setCurrentIndex(1);
    emit ui().channelList->activated(1);

    EXPECT_TRUE(form->close());
    EXPECT_EQ(ReadFile(service()->store().files().shokika), QByteArray("3 0 0 4 0 0 1 0\r\n"));
    EXPECT_EQ(ReadFile(service()->store().files().ini),
              QByteArray("\xEF\xBB\xBF[Section]\r\nIdent1=\r\nIdent2=\r\n\r\n") + kPortsSection);
}

TEST_F(PrintFormTest, ChoicesAreStoredAtOnceAndTypingTakesTheFallback) {
    settings().channel = vorn::ChannelKind::Serial;  // the serial lists are enabled
    form->printButton()->click();
    ui().baudRateList->setCurrentIndex(8);
    emit ui().baudRateList->activated(8);  // 19200
    EXPECT_EQ(settings().serial.baud, 19200);
    QTest::keyClicks(ui().baudRateList->lineEdit(), QStringLiteral("9"));
    EXPECT_EQ(settings().serial.baud, 1200);
    EXPECT_EQ(ui().baudRateList->currentText(), QStringLiteral("１２００"));

    const std::pair<QComboBox*, int> lists[] = {{ui().flowList, 0},
                                                {ui().dataBitsList, 4},
                                                {ui().stopBitsList, 0},
                                                {ui().parityList, 0},
                                                {ui().modelList, 0}};
    for (auto [list, fallback] : lists) {
        list->setCurrentIndex(1);
        emit list->activated(1);
        QTest::keyClicks(list->lineEdit(), QStringLiteral("x"));
        EXPECT_EQ(list->currentIndex(), fallback) << list->objectName().toStdString();
    }
    // Typing into the port list while the printer channel is chosen stores nothing.
    ui().channelList->setCurrentIndex(1);
    emit ui().channelList->activated(1);
    const int port = settings().port.index;
    QTest::keyClicks(ui().portList->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(settings().port.index, port);
    EXPECT_EQ(ui().portList->currentIndex(), 0);

    ui().baudRateList->setCurrentIndex(8);
    emit ui().baudRateList->activated(8);
    form->close();
    EXPECT_TRUE(ReadFile(service()->store().files().shokika).startsWith("8 "));
}

TEST_F(PrintFormTest, SettingsFilesAreReadBackAndBadValuesFallBack) {
    WriteFile(service()->store().files().shokika, "6 2");
    WriteFile(service()->store().files().ini,
              "\xEF\xBB\xBF[Other]\r\nkey=value\r\n[Section]\r\nIdent1=Braille\r\nIdent2=socket://10.0.0.9:9100\r\n");
    service()->LoadSettings();
    EXPECT_EQ(settings().serial.baud, 9600);
    EXPECT_EQ(settings().port, vorn::ComPort{2});  // COM3
    EXPECT_EQ(settings().channel, vorn::ChannelKind::Printer);
    form->printButton()->click();
    EXPECT_EQ(ui().printerNameField->text(), QStringLiteral("Braille"));
    EXPECT_EQ(ui().portList->currentText(), QStringLiteral("socket://10.0.0.9:9100"));

    // プリンタ選択: with no queue at all it says how to add one; a choice replaces name and
    // port; a cancelled choice keeps them.
    print()->printerNames = [] { return std::vector<std::string>{}; };
    prompts.printers = {{QStringLiteral("emb2"), QStringLiteral("usb://Index/Everest")}};
    ui().choosePrinterButton->click();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("プリンタが登録されていません。")));
#ifdef _WIN32
    EXPECT_TRUE(prompts.warnings[0].contains(QStringLiteral("プリンターとスキャナー")));
#else
    EXPECT_TRUE(prompts.warnings[0].contains(QStringLiteral("lpadmin")));
#endif
    EXPECT_EQ(ui().printerNameField->text(), QStringLiteral("Braille"));
    print()->printerNames = [] { return std::vector<std::string>{"emb2"}; };
    ui().choosePrinterButton->click();
    EXPECT_EQ(ui().printerNameField->text(), QStringLiteral("emb2"));
    ui().choosePrinterButton->click();
    EXPECT_EQ(settings().printerName, "emb2");
    EXPECT_EQ(settings().printerPort, "usb://Index/Everest");

    form->close();
    EXPECT_TRUE(
        ReadFile(service()->store().files().ini)
            .startsWith("\xEF\xBB\xBF[Other]\r\nkey=value\r\n\r\n[Section]\r\nIdent1=emb2\r\nIdent2=usb://Index/Everest\r\n\r\n" +
                        kPortsSection.left(9)));

    WriteFile(service()->store().files().shokika, "99 99 9 9 9 9 9 9\r\n");
    service()->LoadSettings();
    vorn::PrintSettings initial;
    initial.printerName = "emb2";
    initial.printerPort = "usb://Index/Everest";
    EXPECT_EQ(settings(), initial);
}

TEST_F(PrintFormTest, UnwritableSettingsAreReportedAndTheCloseGoesOn) {
    service()->store().SetFiles({dir.filePath(QStringLiteral("no/such/Vorn_Shokika_100.ini")), service()->store().files().ini});
    EXPECT_TRUE(form->close());
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("設定は保存できませんでした。\n")));
    EXPECT_TRUE(
        prompts.warnings[0].contains(QStringLiteral("no/such/Vorn_Shokika_100.ini: ファイルまたはフォルダが見つかりません")));
}

TEST_F(PrintFormTest, DeclinedConfirmationAndMissingPortChangeNothing) {
    UseSerial(kNoSuchPort);
    form->printButton()->click();
    prompts.answers = {QMessageBox::Cancel};
    ui().printButton->click();
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("ＲＳ－２３２Ｃ接続で点字印刷を開始します。準備はよろしいですか？")});
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(form->board()->mode(), ViewMode::Board);
    EXPECT_TRUE(print()->isVisible());

    prompts.answers = {QMessageBox::Ok};
    ui().printButton->click();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("シリアルポートがオープンできませんでした。\n") +
                                               QString::fromLatin1(kNoSuchPort) + QStringLiteral(": ")));
    EXPECT_EQ(form->board()->mode(), ViewMode::Board);
    EXPECT_TRUE(print()->isVisible());

    // A printer that does not exist.
    prompts.Clear();
    settings().channel = vorn::ChannelKind::Printer;
    settings().printerName = "vorn-no-such-printer";
    prompts.answers = {QMessageBox::Ok};
    ui().printButton->click();
    EXPECT_EQ(prompts.questions,
              QStringList{QStringLiteral("プリンタドライバを介して点字印刷をおこないます。準備はよろしいですか？")});
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("プリンタがオープンできませんでした。\n")));

    // No printer chosen: refused before the question.
    prompts.Clear();
    settings().printerName.clear();
    ui().printButton->click();
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(prompts.warnings,
              QStringList{QStringLiteral("プリンタが選ばれていません。「プリンタ選択」で点字プリンタを選んでください。")});
}

TEST_F(PrintFormTest, CurrentPositionOverASerialPort) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    settings().model = vorn::EmbosserModel::BasicD;  // Basic-D
    vorn::Position pos;
    pos.Ban[4][4] = PieceCode(105);
    pos.number = 7;
    form->SetPosition(pos);
    form->board()->Draw();
    form->printButton()->click();
    ui().copies->setValue(3);
    prompts.answers = {QMessageBox::Ok};
    ui().printButton->click();
    const std::string expected = StreamOf(pos, vorn::EmbosserModel::BasicD, 3);
    ExpectArrived(embosser, expected);
    EXPECT_EQ(form->board()->mode(), ViewMode::Dots);  // the dot view shows what was embossed
    EXPECT_FALSE(print()->isVisible());
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("局面 No.7 を点字プリンタに送りました。")});
}

TEST_F(PrintFormTest, ABrailleRecordIsEmbossedPageByPage) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    settings().model = vorn::EmbosserModel::Everest;  // EVEREST: IJ pictures, 30 cells at most
    const std::string kif = "手合割：平手\n1 ７六歩(77)\n2 ３四歩(33)\n3 投了\n";
    const vorn::GameRecord record = *vorn::ReadGameRecord(kif, "", vorn::RecordFormat::Kif);
    BrailleRecordDialog kifu(form.get(), record, prompts, service());
    kifu.diagramsField->setText(QStringLiteral("1"));
    kifu.cellsPerLine->setValue(31);  // a width set beyond what the embosser holds: refused, saying where to change it
    kifu.printButton->click();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].contains(QStringLiteral("1 行 30 マス")));
    EXPECT_TRUE(prompts.warnings[0].endsWith(QStringLiteral("印刷の設定… で別の点字プリンタを選んでください。")));
    EXPECT_TRUE(prompts.questions.isEmpty());
    prompts.Clear();
    kifu.cellsPerLine->setValue(30);
    prompts.answers = {QMessageBox::Ok};
    kifu.printButton->click();
    // The text page, then the diagram, each the stream of its picture.
    const std::string expected = EverestStreamOfPages(kifu, record);
    ExpectArrived(embosser, expected);
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("棋譜の点訳 2 頁を点字プリンタに送りました。")});

    // A width never set here follows the embosser: the same pages as at 30 cells.
    BrailleRecordDialog fresh(form.get(), record, prompts, service());
    fresh.diagramsField->setText(QStringLiteral("1"));
    ASSERT_TRUE(fresh.FinishRebuild());
    EXPECT_EQ(fresh.document()->width, 32);  // the page the text would have
    prompts.Clear();
    prompts.answers = {QMessageBox::Ok};
    fresh.printButton->click();
    ExpectArrived(embosser, expected + expected);  // after the first run's
    EXPECT_TRUE(prompts.warnings.isEmpty());
}

// 棋譜の点訳 prints through the print service alone: no main window, no print dialog. Its
// settings come from the store's files; 印刷の設定… has no dialog to open and is disabled.
TEST(PrintService, ABrailleRecordPrintsWithoutThePrintDialog) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("Vorn_Shokika_100.ini")), "3 4 1 4 0 0 0 0\r\n");  // COM5, no flow control, serial, EVEREST
    ScriptedPrompts prompts;
    PrintService service(prompts, {dir.filePath(QStringLiteral("Vorn_Shokika_100.ini")), dir.filePath(QStringLiteral("Vorn_Ini.ini"))});
    service.LoadSettings();
    EXPECT_EQ(service.settings().model, vorn::EmbosserModel::Everest);
    EXPECT_FALSE(service.settings().serial.xonXoff);
    EXPECT_EQ(service.settings().port, vorn::ComPort{4});
    vorn::DeviceOf(service.store().portDevices(), service.settings().port) = embosser.path;
    const vorn::GameRecord record = *vorn::ReadGameRecord("手合割：平手\n1 ７六歩(77)\n2 投了\n", "", vorn::RecordFormat::Kif);
    BrailleRecordDialog kifu(nullptr, record, prompts, &service);
    EXPECT_TRUE(kifu.printButton->isEnabled());
    EXPECT_FALSE(kifu.printSettingsButton->isEnabled());
    kifu.diagramsField->setText(QStringLiteral("1"));
    kifu.cellsPerLine->setValue(30);  // what EVEREST holds: the pages shown are the pages embossed
    ASSERT_TRUE(kifu.FinishRebuild());
    prompts.answers = {QMessageBox::Ok};
    kifu.printButton->click();
    const std::string expected = EverestStreamOfPages(kifu, record);
    ExpectArrived(embosser, expected);
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("ＲＳ－２３２Ｃ接続で点字印刷を開始します。準備はよろしいですか？")});
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(service.lastRun().outcome, vorn::EmbossOutcome::Done);
    EXPECT_EQ(prompts.informations,
              QStringList{QStringLiteral("棋譜の点訳 %1 頁を点字プリンタに送りました。").arg(service.lastRun().sent)});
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
    settings().model = vorn::EmbosserModel::Esa721_8x10;
    form->seriesPrintButton()->click();
    prompts.files = {dir.filePath(QStringLiteral("詰将棋 問題/問題012.kif"))};
    ui().chooseKifButton->click();
    EXPECT_EQ(prompts.fileTitles, QStringList{QStringLiteral("ＫＩＦファイルを指定する")});
    EXPECT_EQ(ui().seriesBaseName->text(), QStringLiteral("問題"));
    ui().firstNumber->setValue(10);
    ui().lastNumber->setValue(13);
    prompts.answers = {QMessageBox::Ok};
    ui().printButton->click();

    const vorn::Position first = KifPosition(dir.filePath(QStringLiteral("詰将棋 問題/問題010.kif")));
    const vorn::Position last = KifPosition(dir.filePath(QStringLiteral("詰将棋 問題/問題012.kif")));
    EXPECT_EQ(first.number, 10);
    const std::string expected =
        StreamOf(first, vorn::EmbosserModel::Esa721_8x10, 1) + StreamOf(last, vorn::EmbosserModel::Esa721_8x10, 1);
    ExpectArrived(embosser, expected);
    EXPECT_EQ(form->document().position(), last);  // the last file read, with its number
    EXPECT_EQ(form->board()->mode(), ViewMode::Dots);
    ASSERT_EQ(prompts.informations.size(), 1);
    EXPECT_EQ(prompts.informations[0],
              QStringLiteral("2 局面を点字プリンタに送りました。\nファイルがなかった番号：011\n局面が見つからなかった番号：013"));
}

#ifndef _WIN32
TEST_F(PrintFormTest, ASeriesInAFolderWhoseNameIsNotUtf8) {
    // The folder's name as the system has it, bytes of no encoding; the same files beside it
    // for what must arrive.
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/\xFF\xFE";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Qt does not see such names: the test removes them itself.
    const struct Remove {
        std::string folder;
        ~Remove() {
            for (const char* name : {"/q010.kif", "/q011.kif"}) unlink((folder + name).c_str());
            rmdir(folder.c_str());
        }
    } remove{folder};
    QFile sample(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const std::string kif = sample.readAll().toStdString();
    for (const char* name : {"/q010.kif", "/q011.kif"}) {
        ASSERT_TRUE(vorn::WriteFileAtomically(folder + name, kif));
        ASSERT_TRUE(vorn::WriteFileAtomically(QFile::encodeName(dir.path()).toStdString() + name, kif));
    }

    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    settings().model = vorn::EmbosserModel::Esa721_8x10;
    form->seriesPrintButton()->click();
    prompts.files = {FileNameFromBytes(folder + "/q010.kif")};
    ui().chooseKifButton->click();
    EXPECT_EQ(ui().seriesBaseName->text(), QStringLiteral("q"));
    ui().firstNumber->setValue(10);
    ui().lastNumber->setValue(11);
    prompts.answers = {QMessageBox::Ok};
    ui().printButton->click();
    ExpectArrived(embosser, StreamOf(KifPosition(dir.filePath(QStringLiteral("q010.kif"))), vorn::EmbosserModel::Esa721_8x10, 1) +
                                StreamOf(KifPosition(dir.filePath(QStringLiteral("q011.kif"))), vorn::EmbosserModel::Esa721_8x10, 1));
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("2 局面を点字プリンタに送りました。")});
}

TEST_F(PrintFormTest, ASeriesNeverWaitsOnAFifo) {
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"), dir.filePath(QStringLiteral("q010.kif")));
    const QString fifo = dir.filePath(QStringLiteral("q011.kif"));
    RescuedFifo rescue(fifo);
    ASSERT_TRUE(rescue.made());
    PtyEmbosser embosser;
    UseSerial(embosser.path);
    form->seriesPrintButton()->click();
    prompts.files = {dir.filePath(QStringLiteral("q010.kif"))};
    ui().chooseKifButton->click();
    ui().firstNumber->setValue(10);
    ui().lastNumber->setValue(11);
    prompts.answers = {QMessageBox::Ok};
    ui().printButton->click();
    EXPECT_FALSE(rescue.WaitedOn());
    ASSERT_EQ(prompts.informations.size(), 1);
    // The FIFO is there but not read: reported with its reason, not as a missing file.
    EXPECT_EQ(
        prompts.informations[0],
        QStringLiteral(
            "1 局面を点字プリンタに送りました。\n読めなかったファイル：011（通常のファイルではありません（名前付きパイプ））"));
}
#endif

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
    settings().channel = vorn::ChannelKind::Printer;
    settings().printerName = queue.toStdString();
    settings().model = vorn::EmbosserModel::Everest;
    form->seriesPrintButton()->click();
    prompts.files = {dir.filePath(QStringLiteral("kif/q010.kif"))};
    ui().chooseKifButton->click();
    ui().firstNumber->setValue(10);
    ui().lastNumber->setValue(12);
    ui().copies->setValue(2);
    prompts.answers = {QMessageBox::Ok};
    ui().printButton->click();
    const auto [count, bytes] = waitJobs(1);
    EXPECT_EQ(count, 1);
    const std::string expected =
        StreamOf(KifPosition(dir.filePath(QStringLiteral("kif/q010.kif"))), vorn::EmbosserModel::Everest, 2) +
        StreamOf(KifPosition(dir.filePath(QStringLiteral("kif/q012.kif"))), vorn::EmbosserModel::Everest, 2);
    EXPECT_TRUE(bytes.toStdString() == expected);
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(u'\n').toStdString();

    // First number above the last: the channel still opens and closes, nothing is embossed.
    prompts.Clear();
    ui().firstNumber->setValue(12);
    ui().lastNumber->setValue(10);
    prompts.answers = {QMessageBox::Ok};
    form->seriesPrintButton()->click();
    ui().printButton->click();
    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("0 局面を点字プリンタに送りました。")});
    const auto [emptyCount, emptyBytes] = waitJobs(0);
    EXPECT_TRUE(emptyBytes.isEmpty());
    EXPECT_LE(emptyCount, 1);
}

#ifndef _WIN32  // a port mapped to a device path, and the device chooser: not on Windows
TEST_F(PrintFormTest, ASeriesStartsOnlyOnceAFileIsChosen) {
    settings().channel = vorn::ChannelKind::Printer;
    settings().printerName = "Embosser";
    form->seriesPrintButton()->click();
    const QString chosen = dir.filePath(QStringLiteral("q001.kif"));
    QLineEdit* firstFile = ui().firstKifPath;
    // Nothing chosen is a state of its own, whatever the file's field holds: only 探す chooses a
    // series; emptying the field leaves nothing chosen, and typing into it again changes the
    // file chosen. Nothing chosen gives the warning, and no run is asked for.
    const struct {
        const char* what;
        std::function<void()> act;
        bool chosen;
    } steps[] = {
        {"nothing chosen yet", [] {}, false},
        {"a path typed in before any choice", [&] { QTest::keyClicks(firstFile, chosen); }, false},
        {"chosen by 探す",
         [&] {
             prompts.files = {chosen};
             ui().chooseKifButton->click();
         },
         true},
        {"the field emptied",
         [&] {
             firstFile->selectAll();
             QTest::keyClick(firstFile, Qt::Key_Backspace);
         },
         false},
        {"a path typed in again", [&] { QTest::keyClicks(firstFile, chosen); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        prompts.Clear();
        step.act();
        EXPECT_EQ(print()->SeriesChosen(), step.chosen);
        ui().printButton->click();  // declined at the question when chosen
        EXPECT_EQ(prompts.warnings.size(), step.chosen ? 0 : 1);
        EXPECT_EQ(prompts.questions.size(), step.chosen ? 1 : 0);
        if (std::string(step.what) == "chosen by 探す") {
            // 探す fills both fields: the file and the common part of the names.
            EXPECT_EQ(firstFile->text(), chosen);
            EXPECT_EQ(ui().seriesBaseName->text(), QStringLiteral("q"));
        }
    }
    // Emptied, the field shows its hint again.
    firstFile->selectAll();
    QTest::keyClick(firstFile, Qt::Key_Backspace);
    EXPECT_EQ(firstFile->text(), QString());
    EXPECT_EQ(firstFile->placeholderText(), QStringLiteral("未選択（「探す」で最初のファイルを選ぶ）"));
}

TEST_F(PrintFormTest, SeriesThroughAPortMappedInTheIniFile) {
    REQUIRE_EMBOSSER();
    PtyEmbosser embosser;
    WriteFile(service()->store().files().ini, QByteArray("[Ports]\r\nCOM3=") + QByteArray::fromStdString(embosser.path) + "\r\n");
    WriteFile(service()->store().files().shokika, "6 2 0 4 0 0 0 3\r\n");  // 9600, COM3, serial, ESA721 8x10
    service()->LoadSettings();
    EXPECT_EQ(service()->store().portDevices()[2], embosser.path);
    form->seriesPrintButton()->click();
    EXPECT_EQ(ui().portList->currentText(), QStringLiteral("ＣＯＭ３ — ") + QString::fromStdString(embosser.path));

    // Without a first file chosen, the series does not start.
    ui().printButton->click();
    EXPECT_TRUE(prompts.questions.isEmpty());
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("ＫＩＦファイルが指定されていません。")));

    QDir(dir.path()).mkdir(QStringLiteral("kif"));
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"), dir.filePath(QStringLiteral("kif/s001.kif")));
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif-samples/tsumemi-1te001.kif"), dir.filePath(QStringLiteral("kif/s002.kif")));
    prompts.Clear();
    prompts.files = {dir.filePath(QStringLiteral("kif/s001.kif"))};
    ui().chooseKifButton->click();
    ui().firstNumber->setValue(1);
    ui().lastNumber->setValue(2);
    prompts.answers = {QMessageBox::Ok};
    ui().printButton->click();
    const std::string expected =
        StreamOf(KifPosition(dir.filePath(QStringLiteral("kif/s001.kif"))), vorn::EmbosserModel::Esa721_8x10, 1) +
        StreamOf(KifPosition(dir.filePath(QStringLiteral("kif/s002.kif"))), vorn::EmbosserModel::Esa721_8x10, 1);
    ExpectArrived(embosser, expected);
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("2 局面を点字プリンタに送りました。")});

    // The mapping goes back to the file with the others.
    form->close();
    EXPECT_TRUE(ReadFile(service()->store().files().ini)
                    .contains("COM3=" + QByteArray::fromStdString(embosser.path) + "\r\nCOM1=/dev/ttyS0"));
}

TEST_F(PrintFormTest, APortItemsDeviceIsChosenFromTheDialog) {
    UseSerial("/dev/ttyS0");
    service()->store().portDevices() = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",  "/dev/ttyUSB0",
                            "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3", "/dev/ttyUSB4"};
    settings().port.index = 4;
    print()->serialDevicesPresent = [] { return std::vector<std::string>{"/dev/serial/by-id/usb-FTDI-if00", "/dev/ttyUSB0"}; };
    form->printButton()->click();
    prompts.devices = {QStringLiteral("/dev/serial/by-id/usb-FTDI-if00")};
    ui().portDeviceButton->click();
    EXPECT_EQ(prompts.devicesOffered,
              (QStringList{QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"), QStringLiteral("/dev/ttyUSB0")}));
    EXPECT_EQ(service()->store().portDevices()[4], "/dev/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(ui().portList->currentText(), QStringLiteral("ＣＯＭ５ — /dev/serial/by-id/usb-FTDI-if00"));
    // Read with the button as the focus comes back to it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(ui().portDeviceButton)->text(QAccessible::Description),
              QStringLiteral("ＣＯＭ５ — /dev/serial/by-id/usb-FTDI-if00"));
    ui().portDeviceButton->click();  // cancelled: unchanged
    EXPECT_EQ(service()->store().portDevices()[4], "/dev/serial/by-id/usb-FTDI-if00");
}
#endif

#ifndef _WIN32  // Windows names its ports itself: no port dialog, no device paths
// The port dialog answered with OK or Esc: the focus is back in the print dialog, which stays
// open, not in the main window behind it. The real dialogs (QtPrompts), driven by keys. The
// dialog belongs to the print dialog; the window manager gives the focus back to the window a
// dialog belongs to, which is checked where there is one (gui_desktop_tests: X11 with openbox;
// offscreen no window is active after a dialog has closed).
TEST(PortDialog, ClosedItGivesTheFocusBackToThePrintDialog) {
    QTemporaryDir dir;
    MainWindow form(nullptr, nullptr, SettingsPlace{dir.path(), {}});
    PrintDialog* print = form.printDialog();
    PrintService* service = form.printService();
    service->store().portDevices().fill("/dev/ttyS0");
    print->serialDevicesPresent = [] { return std::vector<std::string>{"/dev/ttyUSB0"}; };
    service->store().settings().channel = vorn::ChannelKind::Serial;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.printButton()->click();
    print->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == print; }));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString parent;
        // Answers the dialog by a key once it is up (the click below waits in its loop).
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            answer.stop();
            parent = dialog->parentWidget() ? dialog->parentWidget()->objectName() : QString();
            QWidget* field = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(field, Qt::Key_Down);  // the next device
            QTest::keyClick(field, key);
        });
        answer.start(10);
        PrintControls(print).portDeviceButton->setFocus();
        PrintControls(print).portDeviceButton->click();
        EXPECT_EQ(parent, QStringLiteral("PrintForm"));
        EXPECT_EQ(service->store().portDevices()[0], "/dev/ttyUSB0");  // taken by OK, kept by Esc
        if (QGuiApplication::platformName() == QStringLiteral("offscreen")) continue;
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == print; }))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "no window");
        EXPECT_TRUE(print->isVisible());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->window(), print);
    }
}

// The open port list shows each item whole: a long device path is not cut ("ＣＯＭ１ — /d…").
TEST_F(PrintFormTest, ThePortListShowsWholeDevicePaths) {
    UseSerial("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    form->printButton()->click();
    QComboBox* list = ui().portList;
    list->showPopup();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }));
    for (int i = 0; i < list->count(); ++i) {
        const QModelIndex item = list->model()->index(i, 0);
        EXPECT_GE(view->visualRect(item).width(), view->sizeHintForIndex(item).width()) << i;
    }
    EXPECT_EQ(view->textElideMode(), Qt::ElideNone);
    list->hidePopup();
}
#endif
