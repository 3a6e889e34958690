// The print dialog: embosser model, copies, channel, and the series of KIF files.
#pragma once

#include <QDialog>

class TForm1;

class TPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintForm(TForm1* mainWindow);
    // Sets PrintMode (0 current position, 1 KIF series), fits the KIF controls and shows.
    void ShowForMode(int mode);
    void LoadPrintSettings() {}
    void SavePrintSettings() {}

private:
    TForm1* main_;
};
