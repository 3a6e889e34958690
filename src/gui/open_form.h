// The open dialog: a new position, a BAN file or a KIF file.
#pragma once

#include <QDialog>
#include <functional>

class QPushButton;

class OpenDialog : public QDialog {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> newPosition, openBan, openKif;
    };
    OpenDialog(QWidget* parent, Commands commands);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The buttons by their role; their objectNames are the design's Button1..Button3.
    QPushButton* newPositionButton_;  // Button1 新規作成(&1)
    QPushButton* openBanButton_;  // Button2 BANファイルを開く(&2)
    QPushButton* openKifButton_;  // Button3 KIFファイルを開く(&3): any record format
};
