// The save dialog (保存): BAN files with the overwrite question, Japanese names, the dot-picture
// files and the clipboard file, driven through the main window's button with scripted answers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>

#include <fstream>
#include <iterator>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "file_names.h"
#include "io/paths.h"
#include "main_window_fixture.h"
#include "records/ban_file.h"
#include "tactile/tenzu_file.h"

namespace {
class SaveDialogTest : public MainWindowTest {};
}  // namespace

TEST_F(SaveDialogTest, SaveBanFileWithOverwriteQuestion) {
    const vorn::Position pos = SamplePosition();
    form->SetPosition(pos);
    const QByteArray expected = QByteArray::fromStdString(vorn::WriteBanText(pos));
    form->saveButton()->click();
    EXPECT_TRUE(form->saveDialog()->isVisible());

    prompts.files = {dir.filePath(QStringLiteral("kyoku"))};
    Control<QPushButton>(form->saveDialog(), "Button1")->click();  // BANファイル
    EXPECT_EQ(prompts.fileTitles.value(0), QStringLiteral("ＢＡＮファイルに保存"));
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("kyoku.ban"))), expected);
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("棋譜のデータをＢＡＮファイルに保存しました。")});
    EXPECT_TRUE(form->saveDialog()->isVisible());

    // Saving the empty position over it: No reopens the file dialog and another name is written.
    form->SetPosition({});
    prompts.Clear();
    prompts.files = {dir.filePath(QStringLiteral("kyoku.ban")), dir.filePath(QStringLiteral("other"))};
    prompts.answers = {QMessageBox::No};
    form->saveDialog()->SaveBanFile();
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("同名のファイルが存在します。上書きしますか？")});
    EXPECT_EQ(prompts.fileTitles.size(), 2);
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("kyoku.ban"))), expected);
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("other.ban"))), QByteArray::fromStdString(vorn::WriteBanText({})));

    // Cancel at the question writes nothing and says nothing; Yes overwrites.
    prompts.Clear();
    prompts.files = {dir.filePath(QStringLiteral("kyoku.ban"))};
    prompts.answers = {QMessageBox::Cancel};
    form->saveDialog()->SaveBanFile();
    EXPECT_TRUE(prompts.informations.isEmpty());
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("kyoku.ban"))), expected);
    prompts.files = {dir.filePath(QStringLiteral("kyoku.ban"))};
    prompts.answers = {QMessageBox::Yes};
    form->saveDialog()->SaveBanFile();
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("kyoku.ban"))), QByteArray::fromStdString(vorn::WriteBanText({})));
}

TEST_F(SaveDialogTest, JapaneseFolderAndFileNamesOpenAndSave) {
    // Names outside the system's ANSI code page on Windows, and the full width of UTF-8 elsewhere.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("棋譜 フォルダ/保存先")));
    const QString kif = dir.filePath(QStringLiteral("棋譜 フォルダ/問題012.kif"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"), kif));
    prompts.files = {kif};
    form->opener()->OpenKifFile();
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(u'\n').toStdString();
    EXPECT_EQ(form->document().position().Ban[0][0].code(), 111);
    EXPECT_EQ(form->hands()->boardNumber()->value(), 12);

    const QString saved = dir.filePath(QStringLiteral("棋譜 フォルダ/保存先/局面①"));
    prompts.files = {saved};
    Control<QPushButton>(form->saveDialog(), "Button1")->click();  // BANファイル
    EXPECT_EQ(ReadFile(saved + QStringLiteral(".ban")),
              QByteArray::fromStdString(vorn::WriteBanText(form->document().position())));
    prompts.files = {saved};
    Control<QPushButton>(form->saveDialog(), "Button4")->click();  // RVLファイル (A4)
    EXPECT_TRUE(QFileInfo(saved + QStringLiteral(".rvl")).size() > 0);
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(u'\n').toStdString();

    // And back: the BAN file reads from the same folder.
    form->SetPosition({});
    prompts.answers = {QMessageBox::Yes};
    prompts.files = {saved + QStringLiteral(".ban")};
    form->opener()->OpenBanFile();
    EXPECT_EQ(form->document().position().Ban[0][0].code(), 111);
}

#ifndef _WIN32
// A folder whose name is not UTF-8 (an old Shift_JIS name on a Linux disk): the file is saved in
// it, by the bytes of its name.
TEST_F(SaveDialogTest, SavesInAFolderWhoseNameIsNotUtf8) {
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/\x8A\xFB\x95\x88";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    prompts.files = {FileNameFromBytes(folder + "/kyoku")};
    form->saveDialog()->SaveBanFile();
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(u'\n').toStdString();
    std::ifstream in(folder + "/kyoku.ban", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), vorn::WriteBanText(form->document().position()));
}
#endif

TEST_F(SaveDialogTest, UnwritableFolderWarnsAndShowsNoSuccess) {
    prompts.files = {dir.filePath(QStringLiteral("no/such/folder/board"))};
    form->saveDialog()->SaveDotPictureFile(vorn::Layout::A4);
    EXPECT_TRUE(prompts.informations.isEmpty());
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("ＲＶＬファイルを保存できませんでした。")));
    EXPECT_TRUE(prompts.warnings[0].contains(QStringLiteral("ファイルまたはフォルダが見つかりません")));

    prompts.Clear();
    form->saveDialog()->SetClipPath(dir.filePath(QStringLiteral("no/such/RuvoClip.tmp")));
    form->saveDialog()->CopyDotPictureToClip(vorn::Layout::IJ);
    EXPECT_TRUE(prompts.informations.isEmpty());
    EXPECT_EQ(prompts.warnings.size(), 1);
}

TEST_F(SaveDialogTest, TenzuFilesEqualWhatVornCliWrites) {
    const vorn::Position pos = SamplePosition();
    form->SetPosition(pos);
    const QString ban = WriteFile(QStringLiteral("pos.ban"), QByteArray::fromStdString(vorn::WriteBanText(pos)));
    struct Case {
        const char* button;
        vorn::Layout layout;
        const char* name;
        const char* layoutArg;
        const char* message;
    };
    const Case cases[] = {
        {"Button2", vorn::Layout::IJ, "board", "ij", "棋譜の点図データをＲＶＩファイルに保存しました。"},
        {"Button4", vorn::Layout::A4, "a4.rvl", "a4", "棋譜の点図データをＲＶＬファイルに保存しました。"},
        {"Button6", vorn::Layout::B5, "b5", "b5", "棋譜の点図データをＲＶＬファイルに保存しました。"},
    };
    for (const auto& c : cases) {
        prompts.Clear();
        prompts.files = {dir.filePath(QString::fromLatin1(c.name))};
        Control<QPushButton>(form->saveDialog(), c.button)->click();
        const QString path = QString::fromStdString(vorn::WithExtension(dir.filePath(QString::fromLatin1(c.name)).toStdString(),
                                                                        c.layout == vorn::Layout::IJ ? ".rvi" : ".rvl"));
        EXPECT_EQ(prompts.informations, QStringList{QString::fromUtf8(c.message)});
        QProcess cli;
        cli.start(QStringLiteral(VORN_CLI), {QStringLiteral("tenzu"), ban, QStringLiteral("--layout"),
                                             QString::fromLatin1(c.layoutArg), QStringLiteral("-o"), QStringLiteral("-")});
        ASSERT_TRUE(cli.waitForFinished());
        EXPECT_EQ(ReadFile(path), cli.readAllStandardOutput()) << c.name;
    }

    // Each clipboard button overwrites the one clipboard file.
    prompts.Clear();
    Control<QPushButton>(form->saveDialog(), "Button3")->click();  // クリップボード (IJ)
    Control<QPushButton>(form->saveDialog(), "Button5")->click();  // クリップボード (A4)
    EXPECT_EQ(prompts.informations,
              (QStringList{QStringLiteral("棋譜の点図データをルーヴォＩＪのクリップボードへコピーしました。"),
                           QStringLiteral("棋譜の点図データをルーヴォのクリップボードへコピーしました。")}));
    EXPECT_EQ(ReadFile(form->saveDialog()->clipPath()),
              QByteArray::fromStdString(vorn::TenzuClipText(form->board()->RenderDotPicture(), vorn::Layout::A4)));
}
