// The print dialog: embosser model, copies, channel, and the series of KIF files.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "channel.h"
#include "print_settings.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TForm1;

class TPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintForm(TForm1* mainWindow);
    ~TPrintForm() override;

    // The main window's two print buttons: set PrintMode, fit the KIF controls, show.
    void ShowForMode(int mode);

    void LoadPrintSettings();
    // Writes both settings files; false (after a warning) when either could not be written.
    bool SavePrintSettings();
    void UpdateChannelControls();
    void ChoosePrinter();
    void SearchKif();
    void PrintBClick();

    // Opens the chosen channel after the confirmation: 0 failed (warned), 1 open, 2 declined.
    int OpenEmbosser();
    // Sends one position's stream; false when the run must stop (error or cancel).
    bool WriteEmbosserStream();
    // Ends the job; false (after a warning) when the device reported a failure.
    bool CloseEmbosser();

    vorn::PrintSettings settings;
    vorn::IniFile PrinterIni;
    // Where a port index of the list leads (a seam for tests; the real devices by default).
    std::function<std::string(int)> serialDevicePath = vorn::SerialDevicePath;

    // Controls, named as in the form design.
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11,
        *Label13;
    QSpinBox* BusuE;  // copies, with its spinner BusuUD
    QComboBox *PrinterCB, *SendToCB, *PortCB, *BaudrateCB, *FlowCB, *BitchoCB, *StopbitCB, *ParityCB;
    QPushButton *PrintB, *SearchB, *PrinterB;
    QLineEdit *Edit1, *Edit4, *PrinterMeiE;
    QSpinBox *Edit2, *Edit3;  // first and last board numbers, with UpDown1 and UpDown2
    QFrame* Bevel1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    // Selects the fallback item of a list the user typed into, then stores the selection.
    void ConnectList(QComboBox* list, int fallback, const std::function<void(int)>& store);
    void Warn(const QString& text);

    TForm1* main_;
    std::unique_ptr<vorn::EmbosserChannel> channel_;
    class Progress;
    std::unique_ptr<Progress> progress_;
};
