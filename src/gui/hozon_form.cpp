#include "hozon_form.h"

#include <QFileInfo>
#include <QPushButton>

#include "accessibility.h"
#include "io/atomic_file.h"
#include "records/ban_file.h"
#include "dialog_util.h"
#include "document.h"
#include "file_names.h"
#include "io/paths.h"
#include "prompts.h"
#include "tactile/tenzu_file.h"

namespace {

struct DotPictureOutput {
    const char* fileTitle;
    const char* filter;
    const char* extension;
    const char* fileName;  // what the file is, for a failure message
    const char* saved;
    const char* copied;
};

DotPictureOutput OutputOf(vorn::Layout layout) {
    if (layout == vorn::Layout::IJ)
        return {"ＲＶＩファイルに保存",
                "ＲＶＩファイル (*.rvi)|*.rvi|すべてのファイル (*.*)|*.*",
                ".rvi",
                "ＲＶＩファイル",
                "棋譜の点図データをＲＶＩファイルに保存しました。",
                "棋譜の点図データをルーヴォＩＪのクリップボードへコピーしました。"};
    return {"ＲＶＬファイルに保存",
            "ＲＶＬファイル (*.rvl)|*.rvl|すべてのファイル (*.*)|*.*",
            ".rvl",
            "ＲＶＬファイル",
            "棋譜の点図データをＲＶＬファイルに保存しました。",
            "棋譜の点図データをルーヴォのクリップボードへコピーしました。"};
}

}  // namespace

SaveDialog::SaveDialog(QWidget* parent, DialogHost& host, QString clipPath)
    : QDialog(parent), host_(host), clipPath_(std::move(clipPath)), picture_(std::make_unique<vorn::Tenzu>()) {
    setObjectName(QStringLiteral("HozonForm"));
    setWindowTitle(QStringLiteral("　棋譜データの保存"));
    setFixedSize(574, 140);
    setModal(false);

    PlacedLabel(this, "Label1", QStringLiteral("棋譜のデータを"), 16, 16, 71, 13);
    PlacedLabel(this, "Label2", QStringLiteral("に保存する"), 211, 16, 52, 13);
    PlacedLabel(this, "Label3", QStringLiteral("棋譜の点図データを ルーヴォＩＪ用の"), 16, 46, 169, 13);
    PlacedLabel(this, "Label7", QStringLiteral("、"), 308, 46, 8, 13);
    PlacedLabel(this, "Label4", QStringLiteral("に保存する"), 436, 46, 52, 13);
    PlacedLabel(this, "Label5", QStringLiteral("棋譜の点図データ（A4）をその他の ルーヴォ用の"), 16, 76, 225, 13);
    PlacedLabel(this, "Label6", QStringLiteral("、"), 363, 76, 8, 13);
    PlacedLabel(this, "Label8", QStringLiteral("に保存する"), 491, 76, 52, 13);
    PlacedLabel(this, "Label9", QStringLiteral("棋譜の点図データ（B5）をその他の ルーヴォ用の"), 16, 106, 224, 13);
    PlacedLabel(this, "Label10", QStringLiteral("、"), 363, 106, 8, 13);
    PlacedLabel(this, "Label11", QStringLiteral("に保存する"), 491, 106, 52, 13);

    struct ButtonRow {
        const char* caption;
        int left, top;
        std::function<void()> onClick;
        const char* spoken;  // the caption with its row's layout, for screen readers
        QPushButton** member;
    };
    const ButtonRow rows[7] = {
        {"BANファイル(&1)", 93, 11, [this] { SaveBanFile(); }, "BANファイル(1)", &saveBanButton_},
        {"RVIファイル(&2)", 192, 41, [this] { SaveDotPictureFile(vorn::Layout::IJ); }, "ルーヴォＩＪ用 RVIファイル(2)",
         &ijFileButton_},
        {"クリップボード(&5)", 317, 41, [this] { CopyDotPictureToClip(vorn::Layout::IJ); }, "ルーヴォＩＪ用 クリップボード(5)",
         &ijClipButton_},
        {"RVLファイル(&3)", 247, 71, [this] { SaveDotPictureFile(vorn::Layout::A4); }, "A4 RVLファイル(3)", &a4FileButton_},
        {"クリップボード(&6)", 372, 71, [this] { CopyDotPictureToClip(vorn::Layout::A4); }, "A4 クリップボード(6)",
         &a4ClipButton_},
        {"RVLファイル(&4)", 247, 101, [this] { SaveDotPictureFile(vorn::Layout::B5); }, "B5 RVLファイル(4)", &b5FileButton_},
        {"クリップボード(&7)", 372, 101, [this] { CopyDotPictureToClip(vorn::Layout::B5); }, "B5 クリップボード(7)",
         &b5ClipButton_},
    };
    for (int i = 0; i < 7; ++i) {
        auto* b = PlacedButton(this, QStringLiteral("Button%1").arg(i + 1), QString::fromUtf8(rows[i].caption), rows[i].left,
                               rows[i].top, 113, 25);
        b->setAccessibleName(QString::fromUtf8(rows[i].spoken));
        connect(b, &QPushButton::clicked, this, rows[i].onClick);
        *rows[i].member = b;
    }
    KeyboardButtons(this);
}

const vorn::Tenzu& SaveDialog::Picture(vorn::Layout layout) {
    vorn::RenderTenzuLayout(host_.document().position(), *picture_, layout);
    return *picture_;
}

void SaveDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnDesktop(this);
}

QString SaveDialog::ChooseSavePath(const QString& title, const QString& filter, const char* extension) {
    Prompts& prompts = host_.prompts();
    for (;;) {
        const QString chosen = prompts.SaveFileName(title, filter);
        if (chosen.isEmpty()) return {};
        const QString path = FileNameFromBytes(vorn::WithExtension(FileNameBytes(chosen), extension));
        if (!QFileInfo::exists(path)) return path;
        const auto answer = prompts.Question(QStringLiteral("同名のファイルが存在します。上書きしますか？"),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) return path;
        if (answer != QMessageBox::No) return {};
    }
}

void SaveDialog::WriteAndReport(const QString& path, const std::string& bytes, const QString& what, const QString& done) {
    const vorn::Result<void> written = vorn::WriteFileAtomically(FileNameBytes(path), bytes);
    if (written)
        host_.prompts().Information(done);
    else
        host_.prompts().Warning(what + QStringLiteral("を保存できませんでした。\n") +
                                QString::fromStdString(vorn::ErrorText(written.error())));
}

void SaveDialog::SaveBanFile() {
    const QString path = ChooseSavePath(QStringLiteral("ＢＡＮファイルに保存"),
                                        QStringLiteral("ＢＡＮファイル (*.ban)|*.ban|すべてのファイル (*.*)|*.*"), ".ban");
    if (path.isEmpty()) return;
    WriteAndReport(path, vorn::WriteBanText(host_.document().position()), QStringLiteral("ＢＡＮファイル"),
                   QStringLiteral("棋譜のデータをＢＡＮファイルに保存しました。"));
}

void SaveDialog::SaveDotPictureFile(vorn::Layout layout) {
    const DotPictureOutput out = OutputOf(layout);
    const QString path = ChooseSavePath(QString::fromUtf8(out.fileTitle), QString::fromUtf8(out.filter), out.extension);
    if (path.isEmpty()) return;
    WriteAndReport(path, vorn::TenzuFileText(Picture(layout), layout), QString::fromUtf8(out.fileName),
                   QString::fromUtf8(out.saved));
}

void SaveDialog::CopyDotPictureToClip(vorn::Layout layout) {
    const DotPictureOutput out = OutputOf(layout);
    WriteAndReport(clipPath_, vorn::TenzuClipText(Picture(layout), layout), QStringLiteral("クリップボードファイル"),
                   QString::fromUtf8(out.copied));
}
