// The print dialog: the print settings it edits (model, copies, channel, the serial settings and
// the printer) and, for ＫＩＦ連続印刷, the series of KIF files. It prints through the
// PrintService, which keeps the settings and runs the print.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "channel.h"
#include "dialog_host.h"

class PrintService;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// What the dialog is shown for: to emboss the position shown, a series of KIF files, or only
// its settings (from 棋譜の点訳, which embosses its own pages): then 印刷開始 is ＯＫ and closes it.
enum class PrintMode { Position = 0, Series = 1, Settings = 2 };

// The design's form TPrintForm; its controls keep their design names as object names.
class PrintDialog : public QDialog {
    Q_OBJECT
public:
    PrintDialog(QWidget* parent, DialogHost& host, PrintService& service);
    ~PrintDialog() override;

    // The main window's two print buttons: set the mode, fit the KIF controls, show.
    void ShowForMode(PrintMode mode);
    PrintMode printMode() const { return printMode_; }
    // The settings alone (印刷開始 is ＯＫ), application-modal, until the dialog is closed.
    void EditSettings();

    // Whether the series has its first file: nothing is chosen until 探す chooses one (the
    // fields then show their hints); emptying the file's field leaves nothing chosen.
    bool SeriesChosen() const { return series_ && !series_->firstPath.isEmpty(); }

    // Shows the settings in the controls (as each showing of the dialog does).
    void ShowSettings();

    // The printer queues there are (a seam for tests; the system's by default).
    std::function<std::vector<std::string>()> printerNames = vorn::PrinterNames;
    // The serial devices present (a seam for tests; the system's by default).
    std::function<std::vector<std::string>()> serialDevicesPresent = vorn::SerialDevicesPresent;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A series chosen by 探す: its first file (as the field shows it, and as the user may edit
    // it) and the common part of the names.
    struct SeriesChoice {
        QString firstPath;
        QString baseName;
    };

    void BuildControls();
    // Selects the fallback item of a list the user typed into, then stores the selection.
    void ConnectList(QComboBox* list, int fallback, const std::function<void(int)>& store);
    void UpdateChannelControls();
    void ChoosePrinter();
    void ChoosePortDevice();
    void ChooseFirstKif();
    // 印刷開始 (ＯＫ in the settings mode).
    void Start();
    void Warn(const QString& text);
    QString PortItemText(int index) const;
    void FitPortPopup();
    void ShowPrinter();

    DialogHost& host_;
    PrintService& service_;
    PrintMode printMode_ = PrintMode::Position;
    std::optional<SeriesChoice> series_;

    // Controls, named by their role; each keeps its design name (in the comments) as its objectName.
    QSpinBox* copies_;  // BusuE 部数, with its spinner BusuUD
    QComboBox* modelList_;  // PrinterCB 用紙: the embosser model
    QPushButton* printButton_;  // PrintB 印刷開始
    // A series of KIF files (ＫＩＦ連続印刷).
    QLineEdit* firstKifPath_;  // Edit1: the first file of the series
    QLineEdit* seriesBaseName_;  // Edit4: the file name without its number (read-only)
    QSpinBox *firstNumber_, *lastNumber_;  // Edit2, Edit3, with their spinners UpDown1 and UpDown2
    QPushButton* chooseKifButton_;  // SearchB 探す
    QLabel* seriesNote_;  // SeriesNote: a group label for the series fields
    QFrame* divider_;  // Bevel1, between the series and the channel
    // The channel.
    QComboBox* channelList_;  // SendToCB 接続: serial port or printer driver
    QLineEdit* printerNameField_;  // PrinterMeiE プリンタ名 (read-only)
    QPushButton* choosePrinterButton_;  // PrinterB プリンタ選択
    QComboBox* portList_;  // PortCB ポート名
    QPushButton* portDeviceButton_;  // PortDeviceB, beside PortCB: the device a port item leads to (POSIX)
    // The serial settings: BaudrateCB, FlowCB, BitchoCB ビット長, StopbitCB, ParityCB.
    QComboBox *baudRateList_, *flowList_, *dataBitsList_, *stopBitsList_, *parityList_;
    // The captions: Label2 部数, Label1 用紙, Label10 ＫＩＦファイル, Label11 接続, Label13 プリンタ名, Label3
    // ポート名, Label4 ボーレート, Label6 フロー制御, Label7 ビット長, Label8 ストップビット, Label9 パリティ.
    QLabel *copiesLabel_, *modelLabel_, *kifFileLabel_, *channelLabel_, *printerNameLabel_, *portLabel_, *baudRateLabel_,
        *flowLabel_, *dataBitsLabel_, *stopBitsLabel_, *parityLabel_;
};
