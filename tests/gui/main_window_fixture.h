// The main window built offscreen with scripted answers and its own settings folder, and the
// helpers its tests share (the board's cells, the overlays, files in a temporary folder).
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "controls.h"
#include "document.h"
#include "hands_panel.h"
#include "hozon_form.h"
#include "input_opener.h"
#include "main_window.h"
#include "move_strip.h"
#include "piece_chooser.h"
#include "print_service.h"
#include "scripted_prompts.h"
#include "piece_codes.h"

namespace {

using G = BoardGeometry;

// CountInCell compares pixels with these exactly, so they must equal the canvas's colours to the
// last unit. Codes above 100 are drawn in the reds, the lower ones in the blues.
const QColor kBlue(0, 0, 255), kNavy(0, 0, 128), kRed(255, 0, 0), kDarkRed(127, 0, 0);

// SetUp builds a fresh window for each test, and the helpers work on it. Members are destroyed in
// reverse order: form goes first, while the prompts it points to and the folder of its settings
// still exist, so keep them declared before it.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<MainWindow>(&prompts);
        // Redirected before show(), so that the clip file and the settings files lie in the
        // temporary folder and disappear with it.
        form->saveDialog()->SetClipPath(dir.filePath(QStringLiteral("RuvoClip.tmp")));
        form->printService()->store().SetFiles(
            {dir.filePath(QStringLiteral("Vorn_Shokika_100.ini")), dir.filePath(QStringLiteral("Vorn_Ini.ini"))});
        form->show();
    }

    const QImage& canvas() { return form->board()->canvas(); }

    // Pixels of exactly `color` inside `square`, grid lines excluded.
    int CountInCell(vorn::Square square, const QColor& color) {
        // The truncation by int() and the excluded end pixel must stay the same as in CellArea, or
        // a wholly white cell would not give equal numbers.
        const int c = square.column(), r = square.row();
        int n = 0;
        for (int y = int(G::InnerTop(r) * form->board()->scaleY()); y < int(G::InnerBottom(r) * form->board()->scaleY()); ++y)
            for (int x = int(G::InnerLeft(c) * form->board()->scaleX()); x < int(G::InnerRight(c) * form->board()->scaleX()); ++x)
                n += canvas().pixelColor(x, y) == color;
        return n;
    }
    int CellArea(vorn::Square square) {
        const int c = square.column(), r = square.row();
        return (int(G::InnerRight(c) * form->board()->scaleX()) - int(G::InnerLeft(c) * form->board()->scaleX())) *
               (int(G::InnerBottom(r) * form->board()->scaleY()) - int(G::InnerTop(r) * form->board()->scaleY()));
    }

    // A press at the middle of `square`, in image pixels.
    void PressCell(vorn::Square square) {
        QTest::mouseClick(form->board(), Qt::LeftButton, {},
                          QPoint(int(G::CenterX(square.column()) * form->board()->scaleX()),
                                 int(G::CenterY(square.row()) * form->board()->scaleY())));
    }

    // Not the negation of OverlaysShown: with some overlays hidden and others shown, both return
    // false.
    bool OverlaysHidden() {
        bool hidden = form->hands()->boardNumber()->isHidden();
        for (QLabel* p : form->hands()->captions()) hidden = hidden && p->isHidden();
        for (QComboBox* cb : form->hands()->sente()) hidden = hidden && cb->isHidden();
        for (QComboBox* cb : form->hands()->gote()) hidden = hidden && cb->isHidden();
        return hidden;
    }
    bool OverlaysShown() {
        bool shown = !form->hands()->boardNumber()->isHidden();
        for (QLabel* p : form->hands()->captions()) shown = shown && !p->isHidden();
        for (QComboBox* cb : form->hands()->sente()) shown = shown && !cb->isHidden();
        for (QComboBox* cb : form->hands()->gote()) shown = shown && !cb->isHidden();
        return shown;
    }

    // Replaces a file of the same name. The file is closed on return, so its bytes are there when
    // the caller opens the path.
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QByteArray ReadFile(const QString& path) {
        QFile f(path);
        // The marker keeps an unreadable file from passing for an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    vorn::Position SamplePosition() {
        // Ban is indexed [column][row] from ９一: Ban[2][3] is file 9 - 2 = 7, rank 3 + 1 = 4.
        // Board, both hands and the number are all filled, so the loss of one shows in a
        // comparison.
        vorn::Position pos;
        pos.number = 37;
        pos.Ban[0][0] = PieceCode(111);
        pos.Ban[4][8] = PieceCode(1);
        pos.Ban[4][0] = PieceCode(101);
        pos.Ban[2][3] = PieceCode(3);
        pos.sente[vorn::HandFU] = 11;
        pos.gote[vorn::HandHI] = 2;
        return pos;
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> form;
};

}  // namespace
