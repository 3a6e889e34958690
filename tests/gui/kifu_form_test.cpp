// 棋譜の点訳: the dialog's document, its refusals, its saved files and what a screen reader
// hears of its controls.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "accessibility.h"
#include "tactile/braille_files.h"
#include "tactile/braille_pages.h"
#include "kifu_form.h"
#include "hands_panel.h"
#include "main_window.h"
#include "move_strip.h"
#include "scripted_prompts.h"
#include "tactile/tenzu_file.h"

namespace {

vorn::GameRecord Game() {
    const std::string kif =
        "手合割：平手\n手数----指手---------消費時間--\n1 ７六歩(77)\n2 ３四歩(33)\n3 ２二角成(88)\n4 同　銀(31)\n5 投了\n";
    return *vorn::ReadGameRecord(kif, "", vorn::RecordFormat::Kif);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(KifuForm, TheStripOpensItAndEveryControlSpeaks) {
    ScriptedPrompts prompts;
    TForm1 form(&prompts);
    form.show();
    form.ShowRecord(Game());
    auto* button = form.moveStrip()->findChild<QPushButton*>(QStringLiteral("KifuB"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("棋譜の点訳…"));

    TKifuForm kifu(&form, Game(), prompts, form.printForm());
    EXPECT_EQ(kifu.windowTitle(), QStringLiteral("棋譜の点訳"));
    const QList<QWidget*> controls = {kifu.titleField,   kifu.senteField,   kifu.goteField,  kifu.diagramsField,
                                      kifu.cellsPerLine, kifu.linesPerPage, kifu.layoutList, kifu.preview,
                                      kifu.saveButton,   kifu.printButton,  kifu.closeButton};
    const QList<QLabel*> labels = kifu.findChildren<QLabel*>();
    for (QWidget* control : controls) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        if (qobject_cast<QPushButton*>(control)) continue;
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == control; }))
            << "no label names " << control->objectName().toStdString();
    }
    // The preview tells its readings to a screen reader, page by page.
    EXPECT_TRUE(
        kifu.preview->accessibleDescription().startsWith(QStringLiteral("1 頁\nキフ\nヒラテ\n1 76フ 34フ 22カクナリ ドーギン")))
        << kifu.preview->accessibleDescription().toStdString();
}

TEST(KifuForm, TheDocumentFollowsTheControlsAndRefusesWhatCannotBeWritten) {
    ScriptedPrompts prompts;
    TKifuForm kifu(nullptr, Game(), prompts, nullptr);
    ASSERT_NE(kifu.document(), nullptr);
    EXPECT_FALSE(kifu.printButton->isEnabled());  // no print dialog to take its settings from
    kifu.titleField->setText(QStringLiteral("ﾀﾞｲ１きょく"));
    kifu.senteField->setText(QStringLiteral("やまだ"));
    kifu.diagramsField->setText(QStringLiteral("0,last"));
    kifu.cellsPerLine->setValue(24);
    kifu.linesPerPage->setValue(10);
    ASSERT_NE(kifu.document(), nullptr);
    vorn::BrailleOptions options;
    options.title = U"ダイ1キョク";
    options.sente = U"ヤマダ";
    options.diagrams = {0, 4};
    options.width = 24;
    options.lines = 10;
    const vorn::GameRecord game = Game();
    EXPECT_EQ(vorn::BrailleTxt(*kifu.document()), vorn::BrailleTxt(vorn::BuildBrailleDocument(game, options)));
    EXPECT_TRUE(kifu.saveButton->isEnabled());

    kifu.goteField->setText(QStringLiteral("羽生"));
    EXPECT_EQ(kifu.document(), nullptr);
    EXPECT_TRUE(kifu.problem().contains(QStringLiteral("「羽」")));
    EXPECT_FALSE(kifu.saveButton->isEnabled());
    kifu.goteField->clear();
    kifu.diagramsField->setText(QStringLiteral("9"));
    EXPECT_EQ(kifu.document(), nullptr);
    EXPECT_TRUE(kifu.problem().contains(QStringLiteral("9手目")));
    kifu.diagramsField->setText(QStringLiteral("2"));
    EXPECT_NE(kifu.document(), nullptr);
}

TEST(KifuForm, SavesTheTextWithItsDiagramsOrThePagesAsPictures) {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    TKifuForm kifu(nullptr, Game(), prompts, nullptr);
    kifu.diagramsField->setText(QStringLiteral("2"));
    const QString text = dir.filePath(QStringLiteral("対局"));  // no extension: .txt
    prompts.files = {text};
    kifu.SaveBClick();
    EXPECT_EQ(Read(text + QStringLiteral(".txt")).toStdString(), vorn::BrailleTxt(*kifu.document()));
    EXPECT_TRUE(Read(dir.filePath(QStringLiteral("対局-1.rvl"))).startsWith("RUVOA4,"));
    EXPECT_EQ(prompts.informations, QStringList{QStringLiteral("棋譜の点訳を保存しました（2 ファイル）。")});

    // An existing file: the question, and No asks again.
    prompts.Clear();
    prompts.files = {text + QStringLiteral(".txt"), dir.filePath(QStringLiteral("b.BRF"))};
    prompts.answers = {QMessageBox::No};
    kifu.SaveBClick();
    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("b.BRF"))).toStdString(), vorn::BrailleBrf(*kifu.document()));

    // Pictures: B5 pages, text pages and the diagram in order.
    kifu.layoutList->setCurrentIndex(1);
    prompts.files = {dir.filePath(QStringLiteral("p.rvl"))};
    kifu.SaveBClick();
    const size_t pages = vorn::TactilePages(*kifu.document()).size();
    EXPECT_EQ(pages, 2u);
    for (size_t n = 1; n <= pages; ++n)
        EXPECT_TRUE(Read(dir.filePath(QStringLiteral("p-%1.rvl").arg(n, 3, 10, QLatin1Char('0')))).startsWith("RUVOB5,")) << n;
    // IJ pictures hold 30 cells: 32 is refused with what they hold.
    prompts.Clear();
    prompts.files = {dir.filePath(QStringLiteral("p.rvi"))};
    kifu.SaveBClick();
    EXPECT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings.value(0).contains(QStringLiteral("30 マス、26 行")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("p-001.rvi"))));
}

TEST(KifuForm, EnterPressesTheFocusedButtonAndTheNamesKeepTheirAltLetters) {
    ScriptedPrompts prompts;
    TKifuForm kifu(nullptr, Game(), prompts, nullptr);
    kifu.show();
    QApplication::setActiveWindow(&kifu);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&kifu));
    // In a field Enter presses nothing (a press shows its button down at once).
    kifu.titleField->setFocus();
    QTest::keyClick(kifu.titleField, Qt::Key_Return);
    for (QPushButton* b : {kifu.saveButton, kifu.printButton, kifu.closeButton}) EXPECT_FALSE(b->isDown());
    EXPECT_TRUE(kifu.isVisible());
    // 保存 focused: Enter asks where to save; 閉じる focused: Enter closes.
    kifu.saveButton->setFocus();
    QTest::keyClick(kifu.saveButton, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.fileTitles.isEmpty(); }));
    EXPECT_EQ(prompts.fileTitles, QStringList{QStringLiteral("棋譜の点訳を保存")});
    kifu.closeButton->setFocus();
    QTest::keyClick(kifu.closeButton, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !kifu.isVisible(); }));
    EXPECT_EQ(kifu.result(), QDialog::Rejected);

    // What a screen reader says of each button: its name with the Alt letter, as Qt says a
    // caption without a name of its own ("開く(&O)" is read "開く(O)").
    QPushButton open(QStringLiteral("開く(&O)"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&open)->text(QAccessible::Name), QStringLiteral("開く(O)"));
    const std::pair<QPushButton*, const char*> spoken[] = {
        {kifu.saveButton, "保存(A)"}, {kifu.printButton, "印刷(R)"}, {kifu.closeButton, "閉じる"}};
    for (const auto& [button, name] : spoken)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), QString::fromUtf8(name));
    // A name that says its letter already keeps it once; "&&" is no Alt letter.
    EXPECT_EQ(NameWithAltLetter(QStringLiteral("BANファイル(1)"), QStringLiteral("BANファイル(&1)")),
              QStringLiteral("BANファイル(1)"));
    EXPECT_EQ(NameWithAltLetter(QStringLiteral("白と黒"), QStringLiteral("白&&黒")), QStringLiteral("白と黒"));
}
