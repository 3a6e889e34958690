// The open dialog: a new position, a BAN file or a KIF file.
#pragma once

#include <QDialog>
#include <functional>

class QPushButton;

class TOpenForm : public QDialog {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> newPosition, openBan, openKif;
    };
    TOpenForm(QWidget* parent, Commands commands);
    QPushButton *Button1, *Button2, *Button3;

protected:
    void showEvent(QShowEvent* event) override;
};
