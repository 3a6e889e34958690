// The main window and 棋譜の点訳 on a screen smaller than their design: they never outgrow the
// screen, their content scrolls and their buttons stay on it. Run once at scale 1 and once with
// QT_SCALE_FACTOR=2 (gui_fit_tests), and at scale 2 on an X11 desktop of 1366×768 with a window
// manager (gui_desktop_tests).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>

#include "kifu_form.h"
#include "main_window.h"
#include "records/game_record.h"
#include "scripted_prompts.h"
#include "controls.h"

TEST(WindowFit, TheWindowNeverOutgrowsTheScreen) {
    // 1366×768 at 200 %: 683×384 logical pixels, a panel of 30 taken; a frame of 30 above.
    const QRect laptop(0, 0, 683, 354);
    const QRect placed = FitWindow(QSize(548, 568), laptop, QSize(0, 30), QPoint(-40, -200), false);
    EXPECT_EQ(placed.size(), QSize(548, 324));
    EXPECT_EQ(placed.topLeft(), QPoint(0, 0));  // moved onto the screen
    EXPECT_EQ(FitWindow(QSize(548, 568), QRect(0, 0, 1280, 994), QSize(0, 30), QPoint(), true),
              QRect(365, 212, 548, 568));  // 1280×1024 at 100 %: the design size, centred

    // The real window on this screen (run once at scale 1 and once with QT_SCALE_FACTOR=2 on a
    // small virtual screen).
    ScriptedPrompts prompts;
    MainWindow form(&prompts);
    form.show();
    QCoreApplication::processEvents();
    const QRect available = form.screen()->availableGeometry();
    const QSize design(548, 568);
    // On X11 (gui_desktop_tests) the window manager frames the window after it is shown, and
    // the window is fitted again then: the frame, title bar included, ends on the screen.
    if (!QTest::qWaitFor([&] { return FrameKnown(form); })) {
        // Now and then Qt on X11 is never told the frame: the room kept for a title bar stays.
        EXPECT_GE(form.geometry().top(),
                  available.top() + form.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &form));
        EXPECT_LE(form.geometry().bottom(), available.bottom());
        return;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return available.contains(form.frameGeometry()) &&
               form.size() == design.boundedTo(available.size() - (form.frameGeometry().size() - form.size()));
    }));
    const auto where = [&] {
        const QRect f = form.frameGeometry(), w = form.geometry();
        return QStringLiteral("%1x%2 frame %3,%4 %5x%6 window %7,%8 %9x%10")
            .arg(available.width()).arg(available.height()).arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
            .arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height()).toStdString();
    };
    EXPECT_TRUE(available.contains(form.frameGeometry())) << where();
    EXPECT_GE(form.frameGeometry().top(), available.top()) << where();  // the title bar
    EXPECT_LT(form.frameGeometry().top(), form.geometry().top()) << where();
    const QSize frame = form.frameGeometry().size() - form.size();
    EXPECT_EQ(form.size(), design.boundedTo(available.size() - frame)) << where();
    if (qgetenv("QT_SCALE_FACTOR") == "2") {
        EXPECT_LT(form.height(), design.height()) << where();
    }
    if (form.height() < design.height()) {
        // The content scrolls: the last button of the design can be brought into view.
        form.page()->ensureWidgetVisible(form.quitButton());
        QCoreApplication::processEvents();
        const QPoint bottom = form.quitButton()->mapTo(&form, QPoint(0, form.quitButton()->height()));
        EXPECT_LE(bottom.y(), form.height());
        EXPECT_GT(form.page()->verticalScrollBar()->maximum(), 0);
    }
}

TEST(WindowFit, TheBrailleRecordDialogKeepsItsButtonsOnTheScreen) {
    ScriptedPrompts prompts;
    MainWindow form(&prompts);
    form.show();
    const std::string kif = "手合割：平手\n手数----指手---------消費時間--\n1 ７六歩(77)\n2 ３四歩(33)\n3 投了\n";
    BrailleRecordDialog kifu(&form, *vorn::ReadGameRecord(kif, "", vorn::RecordFormat::Kif), prompts, form.printService());
    Control<QLineEdit>(&kifu, "DiagramsE")->setText(QStringLiteral("0,last"));
    ASSERT_TRUE(kifu.FinishRebuild());
    kifu.show();
    QCoreApplication::processEvents();
    const QRect available = kifu.screen()->availableGeometry();
    // 1366×768 at 200 %: the dialog can shrink to the screen (a panel of 30 taken, a frame of 30
    // above) where its design is larger.
    const QRect laptop(0, 0, 683, 354);
    const QSize design = kifu.designSize();
    EXPECT_TRUE(design.width() > laptop.width() || design.height() > laptop.height() - 30)
        << design.width() << "x" << design.height();
    EXPECT_LE(kifu.minimumSizeHint().width(), laptop.width());
    EXPECT_LE(kifu.minimumSizeHint().height(), laptop.height() - 30);
    // The real dialog on this screen: its frame on it, as large as its design where there is
    // room, and its buttons inside it. On X11 (gui_desktop_tests) the frame comes after the
    // dialog is shown and the dialog is fitted again then.
    if (QTest::qWaitFor([&] { return FrameKnown(kifu); })) {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return available.contains(kifu.frameGeometry()) &&
                   kifu.size() == design.boundedTo(available.size() - (kifu.frameGeometry().size() - kifu.size()));
        }));
        EXPECT_TRUE(available.contains(kifu.frameGeometry())) << available.width() << "x" << available.height();
        EXPECT_EQ(kifu.size(), design.boundedTo(available.size() - (kifu.frameGeometry().size() - kifu.size())));
    } else {
        // Never told the frame: the room kept for a title bar stays, and the dialog is on the screen.
        EXPECT_GE(kifu.geometry().top(), available.top() + kifu.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &kifu));
        EXPECT_LE(kifu.geometry().bottom(), available.bottom());
    }
    for (QPushButton* button :
         {Control<QPushButton>(&kifu, "SaveB"), Control<QPushButton>(&kifu, "PrintB"), Control<QPushButton>(&kifu, "CloseB")}) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(kifu.rect().contains(QRect(button->mapTo(&kifu, QPoint(0, 0)), button->size())))
            << button->objectName().toStdString();
    }
    auto* page = kifu.findChild<QScrollArea*>(QStringLiteral("Page"));
    ASSERT_NE(page, nullptr);
    if (qgetenv("QT_SCALE_FACTOR") == "2") {
        EXPECT_LT(kifu.height(), design.height());
        // The fields and the preview scroll: the last field and the preview's foot come into view.
        page->ensureWidgetVisible(Control<QComboBox>(&kifu, "LayoutCB"));
        QCoreApplication::processEvents();
        const QPoint field = Control<QComboBox>(&kifu, "LayoutCB")
                                 ->mapTo(page->viewport(), QPoint(0, Control<QComboBox>(&kifu, "LayoutCB")->height()));
        EXPECT_LE(field.y(), page->viewport()->height());
        EXPECT_GT(
            page->verticalScrollBar()->maximum() + Control<QScrollArea>(&kifu, "PreviewArea")->verticalScrollBar()->maximum(), 0);
    }
}
