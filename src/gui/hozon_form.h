// The save dialog: the position as a BAN file, the dot picture as a Ruvo file or in the
// Ruvo editors' clipboard file.
#pragma once

#include <QDialog>
#include <memory>

#include "dialog_host.h"
#include "tactile/tenzu.h"

class QLabel;
class QPushButton;

class SaveDialog : public QDialog {
    Q_OBJECT
public:
    // `clipPath`: the Ruvo editors' clipboard file.
    SaveDialog(QWidget* parent, DialogHost& host, QString clipPath);
    void SetClipPath(const QString& path) { clipPath_ = path; }
    const QString& clipPath() const { return clipPath_; }

    void SaveBanFile();  // BANファイル
    void SaveDotPictureFile(vorn::Layout layout);  // RVI / RVL files
    void CopyDotPictureToClip(vorn::Layout layout);  // clipboard file

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks for a path until the user settles on one: the extension appended when missing,
    // the overwrite question with Yes / No (choose again) / Cancel. Empty when cancelled.
    QString ChooseSavePath(const QString& title, const QString& filter, const char* extension);
    // Writes the file whole or not at all; tells the user either way.
    void WriteAndReport(const QString& path, const std::string& bytes, const QString& what, const QString& done);

    // The dot picture of the current position in `layout`.
    const vorn::Tenzu& Picture(vorn::Layout layout);

    DialogHost& host_;
    QString clipPath_;
    std::unique_ptr<vorn::Tenzu> picture_;
    // The buttons by their role; their objectNames are the design's Button1..Button7.
    QPushButton* saveBanButton_ = nullptr;  // Button1 BANファイル(&1)
    QPushButton* ijFileButton_ = nullptr;  // Button2 RVIファイル(&2): ルーヴォＩＪ
    QPushButton* ijClipButton_ = nullptr;  // Button3 クリップボード(&5): ルーヴォＩＪ
    QPushButton* a4FileButton_ = nullptr;  // Button4 RVLファイル(&3): A4
    QPushButton* a4ClipButton_ = nullptr;  // Button5 クリップボード(&6): A4
    QPushButton* b5FileButton_ = nullptr;  // Button6 RVLファイル(&4): B5
    QPushButton* b5ClipButton_ = nullptr;  // Button7 クリップボード(&7): B5
};
