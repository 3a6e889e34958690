// The save dialog: the position as a BAN file, the dot picture as a Ruvo file or in the
// Ruvo editors' clipboard file.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "dialog_host.h"
#include "tactile/tenzu.h"

class QLabel;
class QPushButton;

class THozonForm : public QDialog {
    Q_OBJECT
public:
    // `clipPath`: the Ruvo editors' clipboard file.
    THozonForm(QWidget* parent, DialogHost& host, QString clipPath);
    void SetClipPath(const QString& path) { clipPath_ = path; }
    const QString& clipPath() const { return clipPath_; }

    void Button1Click();  // BANファイル
    void SaveTenzuFile(vorn::Layout layout);  // RVI / RVL files
    void CopyTenzuClip(vorn::Layout layout);  // clipboard file

    // The buttons by their role; their objectNames are the design's Button1..Button7.
    QPushButton* saveBanButton = nullptr;  // Button1 BANファイル(&1)
    QPushButton* ijFileButton = nullptr;  // Button2 RVIファイル(&2): ルーヴォＩＪ
    QPushButton* ijClipButton = nullptr;  // Button3 クリップボード(&5): ルーヴォＩＪ
    QPushButton* a4FileButton = nullptr;  // Button4 RVLファイル(&3): A4
    QPushButton* a4ClipButton = nullptr;  // Button5 クリップボード(&6): A4
    QPushButton* b5FileButton = nullptr;  // Button6 RVLファイル(&4): B5
    QPushButton* b5ClipButton = nullptr;  // Button7 クリップボード(&7): B5
    // All seven in the design's order (Button1..Button7).
    std::array<QPushButton*, 7> buttons() const {
        return {saveBanButton, ijFileButton, ijClipButton, a4FileButton, a4ClipButton, b5FileButton, b5ClipButton};
    }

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
    std::unique_ptr<vorn::Tenzu> tenzu_;
};
