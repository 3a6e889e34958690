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
    // The buttons by their role; their objectNames are the design's Button1..Button3.
    QPushButton* newPositionButton;  // Button1 新規作成(&1)
    QPushButton* openBanButton;  // Button2 BANファイルを開く(&2)
    QPushButton* openKifButton;  // Button3 KIFファイルを開く(&3): any record format

protected:
    void showEvent(QShowEvent* event) override;
};
