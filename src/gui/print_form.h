// The print dialog: embosser model, copies, channel, and the series of KIF files.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "channel.h"
#include "dialog_host.h"
#include "print_run.h"
#include "io/print_settings.h"

using PrintRunItem = PrintRun::Item;

class PrintRun;
struct PrintRunResult;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// What the print button prints: the position shown, or a numbered series of KIF files.
// What the dialog is shown for: to emboss the position shown, a series of KIF files, or only
// its settings (from 棋譜の点訳, which embosses its own pages): then 印刷開始 is ＯＫ and closes it.
enum class PrintMode { Position = 0, Series = 1, Settings = 2 };

// How OpenEmbosser ended.
enum class OpenResult { Failed, Open, Declined };

class TPrintForm : public QDialog {
    Q_OBJECT
public:
    // The two settings files the dialog keeps.
    struct SettingsFiles {
        QString shokika;  // Vorn_Shokika_100.ini
        QString ini;  // Vorn_Ini.ini
    };
    TPrintForm(QWidget* parent, DialogHost& host, SettingsFiles files);
    ~TPrintForm() override;

    void SetSettingsFiles(SettingsFiles files) { files_ = std::move(files); }
    const SettingsFiles& settingsFiles() const { return files_; }

    // The main window's two print buttons: set the mode, fit the KIF controls, show.
    void ShowForMode(PrintMode mode);
    PrintMode printMode() const { return printMode_; }

    void LoadPrintSettings();
    // Writes both settings files; false (after a warning) when either could not be written.
    bool SavePrintSettings();
    void UpdateChannelControls();
    void ChoosePrinter();
    void ChoosePortDevice();
    void SearchKif();
    // Whether the series has its first file: both fields stay empty, showing their hints, until
    // 探す chooses one (and gives the common part of the names).
    bool SeriesChosen() const;
    void PrintBClick();

    // Prints pages that draw themselves (a braille record's) with this dialog's settings, the
    // same confirmation and the same modal run; the progress window stands over `parent`.
    void PrintPages(QWidget* parent, std::vector<PrintRunItem> pages);

    // Opens the chosen channel after the confirmation.
    OpenResult OpenEmbosser(std::unique_ptr<vorn::EmbosserChannel>& channel);

    // True from a run's first byte to its end; the run in progress (null otherwise).
    bool RunActive() const { return run_ != nullptr; }
    PrintRun* run() const { return run_.get(); }
    void CancelRun();
    // How the last run ended.
    const PrintRunResult& lastRun() const { return *lastRun_; }

    vorn::PrintSettings settings;
    vorn::IniFile PrinterIni;
    // The device each item of the port list leads to: the default mapping, then the
    // [Ports] section of Vorn_Ini.ini (POSIX; plain COMn on Windows).
    vorn::PortDevices portDevices;
    // The printer queues there are (a seam for tests; the system's by default).
    std::function<std::vector<std::string>()> printerNames = vorn::PrinterNames;
    // The serial devices present (a seam for tests; the system's by default).
    std::function<std::vector<std::string>()> serialDevicesPresent = vorn::SerialDevicesPresent;

    // Controls, named by their role; each keeps its design name (in the comments) as its objectName.
    QSpinBox* copies;  // BusuE 部数, with its spinner BusuUD
    QComboBox* modelList;  // PrinterCB 用紙: the embosser model
    QPushButton* printButton;  // PrintB 印刷開始
    // A series of KIF files (ＫＩＦ連続印刷).
    QLineEdit* firstKifPath;  // Edit1: the first file of the series
    QLineEdit* seriesBaseName;  // Edit4: the file name without its number (read-only)
    QSpinBox *firstNumber, *lastNumber;  // Edit2, Edit3, with their spinners UpDown1 and UpDown2
    QPushButton* chooseKifButton;  // SearchB 探す
    QLabel* seriesNote;  // SeriesNote: a group label for the series fields
    QFrame* divider;  // Bevel1, between the series and the channel
    // The channel.
    QComboBox* channelList;  // SendToCB 接続: serial port or printer driver
    QLineEdit* printerNameField;  // PrinterMeiE プリンタ名 (read-only)
    QPushButton* choosePrinterButton;  // PrinterB プリンタ選択
    QComboBox* portList;  // PortCB ポート名
    QPushButton* portDeviceButton;  // PortDeviceB, beside PortCB: the device a port item leads to (POSIX)
    // The serial settings: BaudrateCB, FlowCB, BitchoCB ビット長, StopbitCB, ParityCB.
    QComboBox *baudRateList, *flowList, *dataBitsList, *stopBitsList, *parityList;
    // The captions: Label2 部数, Label1 用紙, Label10 ＫＩＦファイル, Label11 接続, Label13 プリンタ名, Label3
    // ポート名, Label4 ボーレート, Label6 フロー制御, Label7 ビット長, Label8 ストップビット, Label9 パリティ.
    QLabel *copiesLabel, *modelLabel, *kifFileLabel, *channelLabel, *printerNameLabel, *portLabel, *baudRateLabel, *flowLabel,
        *dataBitsLabel, *stopBitsLabel, *parityLabel;

signals:
    // A run has ended (whatever its outcome).
    void runEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    // Selects the fallback item of a list the user typed into, then stores the selection.
    void ConnectList(QComboBox* list, int fallback, const std::function<void(int)>& store);
    void Warn(const QString& text);
    QString PortItemText(int index) const;
    void FitPortPopup();
    void ShowPrinter();

    DialogHost& host_;
    SettingsFiles files_;
    PrintMode printMode_ = PrintMode::Position;
    std::unique_ptr<PrintRun> run_;
    std::unique_ptr<PrintRunResult> lastRun_;
};
