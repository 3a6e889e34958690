// The main window on a screen smaller than its design: it never outgrows the screen, and its
// content scrolls. Run once at scale 1 and once with QT_SCALE_FACTOR=2 (gui_fit_tests), and at
// scale 2 on an X11 desktop of 1366×768 with a window manager (gui_desktop_tests).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "main_window.h"
#include "scripted_prompts.h"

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
    TForm1 form(&prompts);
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
    EXPECT_TRUE(available.contains(form.frameGeometry())) << available.width() << "x" << available.height();
    EXPECT_GE(form.frameGeometry().top(), available.top());  // the title bar
    EXPECT_LT(form.frameGeometry().top(), form.geometry().top());
    const QSize frame = form.frameGeometry().size() - form.size();
    EXPECT_EQ(form.size(), design.boundedTo(available.size() - frame));
    if (qgetenv("QT_SCALE_FACTOR") == "2") {
        EXPECT_LT(form.height(), design.height());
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
