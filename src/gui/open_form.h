// The open dialog: a new position, a BAN file or a KIF file.
#pragma once

#include <QDialog>

class QPushButton;
class TForm1;

class TOpenForm : public QDialog {
    Q_OBJECT
public:
    explicit TOpenForm(TForm1* mainWindow);
    QPushButton *Button1, *Button2, *Button3;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TForm1* main_;
};
