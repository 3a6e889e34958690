// The main window, its editing and views, and the open and save dialogs, driven offscreen
// through their real widgets with scripted answers.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeView>
#include <functional>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QClipboard>
#include <QGuiApplication>
#include <QSlider>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QDropEvent>
#include <QTest>
#include <QTextLayout>
#include <atomic>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "fifo_rescue.h"
#include "heard_events.h"
#include "file_names.h"
#include "io/atomic_file.h"
#include "records/ban_file.h"
#include "hozon_form.h"
#include "move_strip.h"
#include "records/game_record.h"
#include "main_window.h"
#include "open_form.h"
#include "io/paths.h"
#include "shogi/position_text.h"
#include "print_controls.h"
#include "print_dialog.h"
#include "print_service.h"
#include "prompts.h"
#include "scripted_prompts.h"
#include "start_arguments.h"
#include "piece_codes.h"
#include "start_arguments.h"
#include "tactile/tenzu_file.h"
#include "vorn_version.h"

#include "main_window_fixture.h"

// Pins the layout in pixels and the start state that later tests build on: 先手 玉 selected, an empty
// position, the board view with its overlays. The drawing itself is checked by pixels at the end,
// since no widget property tells what was painted.
TEST_F(MainWindowTest, StartUpLaysOutTheWindowAndAnEmptyBoard) {
    // The release date of the build (the one that --version, the metadata and the man pages give).
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("将棋の棋譜の点訳 (VORN ver.2.00 %1)").arg(QStringLiteral(VORN_RELEASE_DATE).replace(u'-', u'.')));
    EXPECT_EQ(form->size(), QSize(548, 568));
    EXPECT_EQ(form->openButton()->geometry(), QRect(8, 8, 129, 25));
    EXPECT_EQ(form->seriesPrintButton()->geometry(), QRect(8, 482, 129, 25));
    EXPECT_EQ(form->quitButton()->geometry(), QRect(8, 510, 129, 24));
    EXPECT_EQ(form->boardFrame()->geometry(), QRect(145, 8, 394, 552));
    EXPECT_EQ(form->board()->size(), QSize(390, 548));
    EXPECT_EQ(form->pieces()->pieceButtons()[13]->geometry(), QRect(62, 415, 67, 17));
    EXPECT_EQ(form->hands()->gote()[0]->geometry(), QRect(117, 49, 33, 21));
    EXPECT_EQ(form->hands()->gote()[6]->geometry(), QRect(229, 76, 42, 21));
    EXPECT_EQ(form->hands()->sente()[3]->geometry(), QRect(285, 481, 33, 21));
    EXPECT_EQ(form->hands()->captions()[13]->text(), QStringLiteral("歩"));
    EXPECT_EQ(form->hands()->captions()[13]->geometry().topLeft(), QPoint(212, 76));
    // At scale 1.0 design coordinates and canvas pixels coincide, and the literal pixel positions
    // in these tests depend on that. The frame is 4 larger than the board in both directions (394
    // - 390 and 552 - 548), so the board keeps its design size inside it.
    EXPECT_DOUBLE_EQ(form->board()->scaleX(), 1.0);
    EXPECT_DOUBLE_EQ(form->board()->scaleY(), 1.0);

    EXPECT_EQ(form->board()->mode(), ViewMode::Board);
    EXPECT_TRUE(form->pieces()->pieceButtons()[0]->isChecked());
    EXPECT_TRUE(form->pieces()->senteButton()->isChecked());
    EXPECT_TRUE(form->document().position().IsEmpty());
    EXPECT_TRUE(OverlaysShown());
    for (int k = 0; k < vorn::kHandKindCount; ++k) {
        // One entry for each possible count, zero included: a maximum of 4 gives 5 entries. The
        // index of an entry is therefore the count itself.
        EXPECT_EQ(form->hands()->sente()[k]->count(), vorn::kMochiMax[k] + 1);
        EXPECT_FALSE(form->hands()->sente()[k]->isEditable());  // counts come from the list only
    }
    EXPECT_EQ(form->hands()->boardNumber()->maximum(), 999);
    EXPECT_FALSE(form->openDialog()->isVisible());
    EXPECT_FALSE(form->saveDialog()->isVisible());
    EXPECT_FALSE(form->printDialog()->isVisible());
    EXPECT_EQ(form->focusWidget(), form->board());  // the board, where a screen reader starts reading
    EXPECT_EQ(form->seriesPrintButton()->nextInFocusChain(), form->openButton());
    EXPECT_TRUE(form->saveDialog()->clipPath().endsWith(QStringLiteral("RuvoClip.tmp")));

    // The empty board: white cells, black grid lines, no piece.
    for (int c = 0; c < 9; ++c) {
        // The nine squares of the diagonal touch each column and each row once, so a misplaced
        // grid line is likely to cut through one of them.
        const vorn::Square square = vorn::Square::FromColumnRow(c, c);
        EXPECT_EQ(CountInCell(square, Qt::white), CellArea(square));
    }
    // x = 15 is the left edge of the grid and y = 138 its top edge; the other coordinate is just
    // some point along that line.
    EXPECT_EQ(canvas().pixelColor(15, 300), QColor(Qt::black));
    EXPECT_EQ(canvas().pixelColor(200, 138), QColor(Qt::black));
}

TEST_F(MainWindowTest, PressesPlaceAndRemovePieces) {
    form->pieces()->goteButton()->setChecked(true);
    form->pieces()->pieceButtons()[13]->setChecked(true);  // 成歩(と)
    PressCell(vorn::Square::At(9, 1));
    // The code is the button's index plus 1, and 後手 adds 100: 13 + 1 + 100 = 114. The same square
    // is pressed again below, which empties it and gives code 0.
    EXPECT_EQ(form->document().position().Ban[0][0].code(), 114);
    // How many pixels a piece name covers depends on the font, so the test asks for more than a
    // handful and not for an exact number.
    EXPECT_GT(CountInCell(vorn::Square::At(9, 1), kDarkRed), 10);
    PressCell(vorn::Square::At(9, 1));
    EXPECT_EQ(form->document().position().Ban[0][0].code(), 0);
    EXPECT_EQ(CountInCell(vorn::Square::At(9, 1), Qt::white), CellArea(vorn::Square::At(9, 1)));

    form->pieces()->senteButton()->setChecked(true);
    form->pieces()->pieceButtons()[0]->setChecked(true);
    PressCell(vorn::Square::At(1, 9));
    EXPECT_EQ(form->document().position().Ban[8][8].code(), 1);  // 1九
    // The piece buttons exclude one another, but the side buttons are a group of their own:
    // checking button 0 released button 13 and left 先手 checked.
    EXPECT_FALSE(form->pieces()->pieceButtons()[13]->isChecked());
    EXPECT_TRUE(form->pieces()->senteButton()->isChecked());
    EXPECT_GT(CountInCell(vorn::Square::At(1, 9), kBlue), 10);
    // Only the pressed square changed.
    EXPECT_EQ(CountInCell(vorn::Square::At(2, 9), Qt::white), CellArea(vorn::Square::At(2, 9)));

    // An occupied square is emptied whatever side and kind are selected.
    form->pieces()->goteButton()->setChecked(true);
    form->pieces()->pieceButtons()[5]->setChecked(true);
    PressCell(vorn::Square::At(1, 9));
    EXPECT_EQ(form->document().position().Ban[8][8].code(), 0);

    // A press exactly on a grid line or outside the board changes nothing.
    const auto before = form->document().position().Ban;
    // x = 51 is the line between columns 0 and 1 (15 + 36), y = 138 is the top line, and x = 360
    // lies to the right of the last line at 15 + 9 * 36 = 339.
    QTest::mouseClick(form->board(), Qt::LeftButton, {}, QPoint(51, 156));
    QTest::mouseClick(form->board(), Qt::LeftButton, {}, QPoint(100, 138));
    QTest::mouseClick(form->board(), Qt::RightButton, {}, QPoint(360, 300));
    EXPECT_EQ(form->document().position().Ban, before);

    // A double-click is two presses: placed and removed again.
    // (Through the window, as a platform delivers it: press, release, press + double-click.)
    QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {},
                       form->board()->mapTo(form.get(), QPoint(G::CenterX(4), G::CenterY(4))));
    // With 後手 and button 5 selected, the first press put code 106 on the square and the second
    // took it away. A double-click event that was ignored would leave the 106 there.
    EXPECT_EQ(form->document().position().Ban[4][4].code(), 0);
    QTest::mouseClick(form->board(), Qt::MiddleButton, {}, QPoint(G::CenterX(4), G::CenterY(4)));
    // The square was empty again, so this press places: 5 + 1 + 100 = 106. It also shows that
    // editing is not tied to the left button.
    EXPECT_EQ(form->document().position().Ban[4][4].code(), 106);
}

// The board view speaks in squares: a pixel inside a square is that square (column 0 is file 9,
// row 0 rank 一), one on a grid line or outside the board none; the cursor starts on ５五 and stays
// on the board.
TEST_F(MainWindowTest, TheBoardViewsSquaresAreFilesAndRanks) {
    BoardView* board = form->board();
    // Column 6, row 2 is file 9 - 6 = 3 and rank 2 + 1 = 3. Left(1) is the line on the left of
    // column 1 and Top(0) - 5 a point above the board; for both SquareAt returns no value.
    const struct {
        QPoint at;
        std::optional<vorn::Square> square;
    } presses[] = {
        {{G::CenterX(0), G::CenterY(0)}, vorn::Square::At(9, 1)},
        {{G::CenterX(8), G::CenterY(0)}, vorn::Square::At(1, 1)},
        {{G::CenterX(0), G::CenterY(8)}, vorn::Square::At(9, 9)},
        {{G::CenterX(6), G::CenterY(2)}, vorn::Square::At(3, 3)},
        {{G::Left(1), G::CenterY(0)}, std::nullopt},
        {{G::CenterX(0), G::Top(0) - 5}, std::nullopt},
    };
    for (const auto& p : presses) EXPECT_EQ(board->SquareAt(p.at.x(), p.at.y()), p.square) << p.at.x() << "," << p.at.y();

    EXPECT_EQ(board->cursor(), vorn::Square::At(5, 5));
    // A step that is too long is cut off at the edge on each axis, not refused: from column 4, row
    // 4 the move (-10, -10) ends at column 0, row 0, which is ９一. The move (1, 2) then leads to
    // column 1, row 2, which is ８三.
    board->MoveCursor(-10, -10);
    EXPECT_EQ(board->cursor(), vorn::Square::At(9, 1));
    board->MoveCursor(1, 2);
    EXPECT_EQ(board->cursor(), vorn::Square::At(8, 3));
    board->MoveCursor(20, 20);
    EXPECT_EQ(board->cursor(), vorn::Square::At(1, 9));
}

TEST_F(MainWindowTest, PieceColoursInTheBoardView) {
    struct Case {
        int code;
        QColor color;
    };
    // The codes cover both sides and both shades: 1 and 113 take the bright colours, 3, 8, 112 and
    // 114 the dark ones. Case i goes on square (i, i), so the six pieces do not share a square.
    const Case cases[] = {{3, kNavy}, {113, kRed}, {114, kDarkRed}, {1, kBlue}, {112, kDarkRed}, {8, kNavy}};
    vorn::Position pos;
    for (size_t i = 0; i < std::size(cases); ++i) pos.Ban[i][i] = PieceCode(cases[i].code);
    form->SetPosition(pos);
    // The pixels are read straight from the canvas, with no event loop running in between, so the
    // canvas has to be up to date here.
    form->board()->Draw();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int c = static_cast<int>(i);
        EXPECT_GT(CountInCell(vorn::Square::FromColumnRow(c, c), cases[i].color), 10) << cases[i].code;
        // Not one pixel of the other three colours may appear. A name painted twice, or over the
        // remains of another one, fails here even though enough of the right colour is present.
        for (const QColor& other : {kBlue, kNavy, kRed, kDarkRed}) {
            if (other != cases[i].color) {
                EXPECT_EQ(CountInCell(vorn::Square::FromColumnRow(c, c), other), 0) << cases[i].code;
            }
        }
    }
}

TEST_F(MainWindowTest, DotViewHidesTheOverlaysAndTogglesBackUnchanged) {
    vorn::Position pos = SamplePosition();
    form->SetPosition(pos);
    form->board()->Draw();
    form->viewButton()->click();
    EXPECT_EQ(form->board()->mode(), ViewMode::Dots);
    EXPECT_TRUE(OverlaysHidden());
    // (3, 3) lies in the margin outside the grid. It is navy in the dot view and white in the
    // board view, so this one pixel tells which of the two was painted.
    EXPECT_EQ(canvas().pixelColor(3, 3), kNavy);
    // TenzuIJ dot (36, 0), the heading's first dot, drawn at design (51, 15).
    EXPECT_EQ(canvas().pixelColor(51, 15), QColor(Qt::white));
    form->viewButton()->click();
    EXPECT_EQ(form->board()->mode(), ViewMode::Board);
    EXPECT_TRUE(OverlaysShown());
    // The whole position is compared: switching the view there and back may change neither the
    // board, nor the hands, nor the number 37.
    EXPECT_EQ(form->document().position(), pos);
    EXPECT_GT(CountInCell(vorn::Square::At(5, 9), kBlue), 10);

    // A press in the dot view brings the board view back and edits the pressed square.
    form->viewButton()->click();
    form->pieces()->senteButton()->setChecked(true);
    form->pieces()->pieceButtons()[12]->setChecked(true);
    // This one press does two things, switching the view and placing the piece. Button 12 with 先手
    // gives code 13, and ３七 is column 9 - 3 = 6, row 7 - 1 = 6.
    PressCell(vorn::Square::At(3, 7));
    EXPECT_EQ(form->board()->mode(), ViewMode::Board);
    EXPECT_TRUE(OverlaysShown());
    EXPECT_EQ(form->document().position().Ban[6][6].code(), 13);
    EXPECT_EQ(canvas().pixelColor(3, 3), QColor(Qt::white));
}

TEST_F(MainWindowTest, EmptyPositionDotViewShowsHeadingGridNumbersAndLabels) {
    form->viewButton()->click();
    // The dot picture serves as the expected image: a dot at (x, y) must be white on the canvas at
    // (x + 15, y + 15), since the picture is drawn 15 pixels in from the left and the top.
    const vorn::Tenzu& t = form->board()->RenderDotPicture();
    int expectedDots = 0;
    for (int x = 0; x < 360; ++x)
        for (int y = 0; y < 518; ++y)
            if (t.TenzuIJ.at(x, y) == 1) {
                ++expectedDots;
                EXPECT_EQ(canvas().pixelColor(x + 15, y + 15), QColor(Qt::white)) << x << "," << y;
            }
    // Guards the loop above. With a blank dot picture none of the pixel checks would run, and the
    // test would pass without having compared anything.
    EXPECT_GT(expectedDots, 1000);
    EXPECT_EQ(canvas().pixelColor(15, 138), QColor(Qt::white));  // grid corner (0, 123)
    EXPECT_EQ(canvas().pixelColor(15 + 5, 15 + 470), QColor(Qt::white));  // label せんて, dot 4 of 59
    EXPECT_EQ(canvas().pixelColor(15 + 3, 138), kNavy);  // between grid dots
}

TEST_F(MainWindowTest, TwiceTheDesignSize) {
    // 780 × 1096 is twice the design size of 390 × 548. The edges of the grid move with it: 15 * 2
    // = 30 on the left and 339 * 2 = 678 on the right, while 684 is already in the margin.
    form->board()->SetImageSize(QSize(780, 1096));
    EXPECT_DOUBLE_EQ(form->board()->scaleX(), 2.0);
    form->board()->Draw();
    EXPECT_EQ(canvas().pixelColor(30, 600), QColor(Qt::black));
    EXPECT_EQ(canvas().pixelColor(678, 600), QColor(Qt::black));
    EXPECT_EQ(canvas().pixelColor(684, 600), QColor(Qt::white));
    // PressCell multiplies by the same scale, so the press still lands in the middle of the
    // square. The selection from start-up, 先手 玉, gives code 1.
    PressCell(vorn::Square::At(9, 1));
    EXPECT_EQ(form->document().position().Ban[0][0].code(), 1);
    // Piece names keep their size: the glyph is no wider than at the design size.
    int minX = 9999, maxX = -1;
    for (int y = 278; y < 344; ++y)
        for (int x = 32; x < 98; ++x)
            if (canvas().pixelColor(x, y) == kBlue) minX = std::min(minX, x), maxX = std::max(maxX, x);
    EXPECT_LE(maxX - minX, 26);
}

TEST_F(MainWindowTest, NewPositionClearsEverythingWithoutAQuestion) {
    form->SetPosition(SamplePosition());
    form->viewButton()->click();
    form->openButton()->click();
    EXPECT_TRUE(form->openDialog()->isVisible());
    Control<QPushButton>(form->openDialog(), "Button1")->click();  // 新規作成
    // The openers ask before they replace a position such as this one. 新規作成 does not, and besides
    // clearing the position it also brings back the board view and closes the dialog.
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_TRUE(form->document().position().IsEmpty());
    EXPECT_EQ(form->board()->mode(), ViewMode::Board);
    EXPECT_TRUE(OverlaysShown());
    EXPECT_FALSE(form->openDialog()->isVisible());
}

TEST_F(MainWindowTest, OpenKifFileFlows) {
    const QString kif = QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif");
    // An empty position is replaced without a question.
    prompts.files = {kif};
    // The prompts are scripted: the path queued above is what the file dialog will return, and the
    // titles, filters and questions that the window asks with are recorded for the checks below.
    form->openButton()->click();
    Control<QPushButton>(form->openDialog(), "Button3")->click();  // KIFファイルを開く
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(prompts.fileTitles.value(0), QStringLiteral("ＫＩＦファイルのオープン"));
    EXPECT_TRUE(prompts.fileFilters.value(0).startsWith(
        QStringLiteral("棋譜ファイル (*.kif *.kifu *.ki2 *.ki2u *.csa *.jkf *.json *.usi *.sfen *.bod)|")));
    EXPECT_EQ(form->document().position().Ban[0][0].code(), 111);
    EXPECT_EQ(form->hands()->gote()[6]->currentText(), QStringLiteral("2"));
    EXPECT_EQ(form->hands()->sente()[6]->currentText(), QStringLiteral("11"));
    // The number is taken from the digits in the file's name, mondai012, as the last case of this
    // test shows with the same bytes under another name.
    EXPECT_EQ(form->hands()->boardNumber()->value(), 12);
    EXPECT_FALSE(form->openDialog()->isVisible());

    // A position whose only non-zero item is its number asks first; No, Cancel, a refused
    // path and an unreadable file all leave it as it was and close the dialog.
    vorn::Position numbered;
    numbered.number = 5;
    form->SetPosition(numbered);
    // Four ways to end without a change: No to the question, an empty path, which is how a file
    // dialog reports Cancel, and two paths in the temporary folder under which no file was
    // written.
    struct Case {
        std::deque<QMessageBox::StandardButton> answers;
        std::deque<QString> files;
    };
    const Case cases[] = {
        {{QMessageBox::No}, {kif}},
        {{QMessageBox::Yes}, {QString()}},
        {{QMessageBox::Yes}, {dir.filePath(QStringLiteral("game.Kif"))}},
        {{QMessageBox::Yes}, {dir.filePath(QStringLiteral("missing.kif"))}},
    };
    for (const auto& c : cases) {
        // Without Clear() the question of the case before would still be recorded, and the
        // comparison with a list of exactly one question would fail.
        prompts.Clear();
        prompts.answers = c.answers;
        prompts.files = c.files;
        form->openButton()->click();
        Control<QPushButton>(form->openDialog(), "Button3")->click();  // KIFファイルを開く
        EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("画面をクリアします。よろしいですか？")});
        EXPECT_EQ(form->document().position(), numbered);
        EXPECT_FALSE(form->openDialog()->isVisible());
    }

    // A missing file and a file without a position say why and keep the position.
    const QString noise = WriteFile(QStringLiteral("noise.kif"), QByteArray("\x01\x02 not a record \xff\n"));
    for (const QString& file : {dir.filePath(QStringLiteral("missing.kif")), noise}) {
        prompts.Clear();
        prompts.answers = {QMessageBox::Yes};
        prompts.files = {file};
        // Calls the opener directly and not through the dialog's button, because these cases are
        // about the text of the warning. One message is expected for each file, with the reason
        // and the path in it.
        form->opener()->OpenKifFile();
        ASSERT_EQ(prompts.warnings.size(), 1) << file.toStdString();
        EXPECT_TRUE(prompts.warnings[0].contains(file == noise ? QStringLiteral("局面が見つかりません。")
                                                               : QStringLiteral("見つかりません")));
        EXPECT_TRUE(prompts.warnings[0].contains(file));
        EXPECT_EQ(form->document().position(), numbered);
    }

    // ".kif" anywhere in the path is accepted.
    const QString odd = WriteFile(QStringLiteral("data.kif.txt"), ReadFile(kif));
    prompts.answers = {QMessageBox::Yes};
    prompts.files = {odd};
    form->opener()->OpenKifFile();
    EXPECT_EQ(form->document().position().Ban[8][0].code(), 101);
    // These are the bytes of mondai012.kif, which gave the number 12 under its own name. The name
    // data.kif.txt has no digits, so the number becomes 0.
    EXPECT_EQ(form->hands()->boardNumber()->value(), 0);
}

TEST_F(MainWindowTest, OpenBanFileFlows) {
    const vorn::Position pos = SamplePosition();
    const QString good = WriteFile(QStringLiteral("kyoku.BAN.ban"), QByteArray::fromStdString(vorn::WriteBanText(pos)));
    // Starts in the dot view, to show that opening a file goes back to the board view. No answer
    // is queued, because the position is still empty and nothing has to be asked.
    form->viewButton()->click();
    prompts.files = {good};
    form->openButton()->click();
    Control<QPushButton>(form->openDialog(), "Button2")->click();  // BANファイルを開く
    EXPECT_EQ(prompts.fileTitles.value(0), QStringLiteral("ＢＡＮファイルのオープン"));
    EXPECT_EQ(form->document().position(), pos);
    EXPECT_EQ(form->board()->mode(), ViewMode::Board);
    EXPECT_FALSE(form->openDialog()->isVisible());

    // A malformed file is refused with a warning and the position stays.
    const QString bad = WriteFile(QStringLiteral("bad.ban"), "1 2 3 x");
    // The sample position is on the board by now, so the question comes first. Yes lets the opener
    // go on to read the file, where the x among the numbers makes the reader fail.
    prompts.answers = {QMessageBox::Yes};
    prompts.files = {bad};
    form->opener()->OpenBanFile();
    EXPECT_EQ(prompts.warnings.size(), 1);
    EXPECT_EQ(form->document().position(), pos);

    // game.Ban: the extension in any case is a BAN file.
    prompts.Clear();
    prompts.answers = {QMessageBox::Yes};
    // An empty position written as BAN text. The sample on the board has to give way to it, which
    // shows that the file was really read and not merely let through.
    prompts.files = {WriteFile(QStringLiteral("game.Ban"), QByteArray::fromStdString(vorn::WriteBanText({})))};
    form->opener()->OpenBanFile();
    EXPECT_TRUE(prompts.warnings.isEmpty());
    EXPECT_TRUE(form->document().position().IsEmpty());

    // A file of another kind is refused with a word, not silently, after the user agreed.
    form->SetPosition(pos);
    prompts.answers = {QMessageBox::Yes};
    prompts.files = {WriteFile(QStringLiteral("notes.txt"), "memo")};
    form->opener()->OpenBanFile();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("この種類のファイルは開けません。")));
    EXPECT_EQ(form->document().position(), pos);
}

// Both openers read through the core's input loader, each as the kind of file it was chosen
// for whatever else the name says, and say what went wrong as before.
TEST_F(MainWindowTest, TheOpenersReadTheirOwnKindThroughTheLoader) {
    const vorn::Position pos = SamplePosition();
    const QByteArray kif = ReadFile(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"));
    struct Case {
        const char* name;
        QByteArray bytes;
        void (InputOpener::*open)();
        QString warning;  // empty: it opens
    };
    const QString badBan = dir.filePath(QStringLiteral("bad.ban"));
    // The expected reason comes from the core's own reader, given the same text and path, so its
    // wording is not repeated here. The window adds a line break and the path to it.
    const std::string badReason = vorn::ReadBan("1 2 3 x", badBan.toStdString()).error().detail;
    // The names point the wrong way on purpose: kyoku.ban.txt ends like a text file but holds BAN
    // text, and q.kif.ban ends like a BAN file but holds KIF bytes. The opener that was called
    // decides how the bytes are read.
    const Case cases[] = {
        {"kyoku.ban.txt", QByteArray::fromStdString(vorn::WriteBanText(pos)), &InputOpener::OpenBanFile, {}},
        {"q.kif.ban", kif, &InputOpener::OpenKifFile, {}},
        {"bad.ban", "1 2 3 x", &InputOpener::OpenBanFile, QString::fromStdString(badReason) + QStringLiteral("\n") + badBan},
    };
    for (const Case& c : cases) {
        // On an empty board no question is asked, so no answers need to be queued. It also means
        // that a position found afterwards must have come from the file.
        form->SetPosition({});
        prompts.Clear();
        prompts.files = {WriteFile(QString::fromLatin1(c.name), c.bytes)};
        (form->opener()->*c.open)();
        EXPECT_EQ(prompts.warnings, c.warning.isEmpty() ? QStringList{} : QStringList{c.warning}) << c.name;
        if (c.warning.isEmpty()) {
            EXPECT_FALSE(form->document().position().IsEmpty()) << c.name;
            EXPECT_EQ(form->document().path(), dir.filePath(QString::fromLatin1(c.name))) << c.name;
        }
        if (c.open == &InputOpener::OpenKifFile) {
            EXPECT_EQ(form->document().position().Ban[0][0].code(), 111) << c.name;  // the KIF file's diagram
        }
    }

    // A file gone between the choice and the reading: the reader's sentence.
    prompts.Clear();
    prompts.answers = {QMessageBox::Yes};
    prompts.files = {dir.filePath(QStringLiteral("gone.kif"))};
    form->opener()->OpenKifFile();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("入力ファイルを開けません: ")))
        << prompts.warnings[0].toStdString();
}

// A KIF hand count beyond the set is read as the numeral tables say, and the window says what
// it took, in the one warning that also says where the record stopped.
TEST_F(MainWindowTest, AKifHandBeyondTheSetOpensAndTheWarningSaysWhatWasTaken) {
    const QString path = WriteFile(QStringLiteral("hand.kif"), QByteArrayLiteral("手合割：平手\n先手の持駒：香五　角三\n"
                                                                                   "1 ７六歩(77)\n2 ７六歩(77)\n"));
    prompts.Clear();
    form->opener()->OpenPath(path);
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_EQ(prompts.warnings[0],
              QStringLiteral("持駒の数を書かれたとおりには読めませんでした。\n"
                             "2行目の先手の持駒の角が 0 から 2 枚ではありません（3 枚）。角は 2 枚にしました。"
                             "2行目の先手の持駒の香が 0 から 4 枚ではありません（5 枚）。香は 0 枚のままです\n\n"
                             "棋譜を最後まで読めませんでした。\n"
                             "2手目（4行目）で読み取りを終えました: 指せない手です: ７六歩"));
    EXPECT_EQ(form->document().position().sente[vorn::HandKA], 2);
    EXPECT_EQ(form->document().position().sente[vorn::HandKY], 0);
    ASSERT_TRUE(form->document().HasRecord());
    EXPECT_EQ(form->document().record()->moves.size(), 1u);
}

// One huge unreadable line (with controls in it) is quoted short and escaped: the warning stays
// a few lines that the screen shows as they are.
TEST_F(MainWindowTest, AHugeUnreadableLineIsQuotedShortAndEscapedInTheWarning) {
    const QString path = WriteFile(QStringLiteral("huge.csa"), QByteArrayLiteral("PI\n+\n+7776FU\n-5152\x1b[2J\x07\xe2\x80\xae") +
                                                                  QByteArray(10 << 20, 'Z') + QByteArrayLiteral("\n"));
    prompts.Clear();
    form->opener()->OpenPath(path);
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_EQ(prompts.warnings[0], QStringLiteral("棋譜を最後まで読めませんでした。\n2手目（4行目）で読み取りを終えました: 読めない指し手です: "
                                                  "-5152\\x1B[2J\\x07\\u202E") +
                                       QString(29, u'Z') + QStringLiteral("…"));
    ASSERT_TRUE(form->document().HasRecord());
    EXPECT_EQ(form->document().record()->moves.size(), 1u);
}

TEST_F(MainWindowTest, EveryTextOfTheWindowsHasRealGlyphs) {
    QList<QPair<QString, QFont>> texts;
    for (QWidget* window : std::initializer_list<QWidget*>{form.get(), form->openDialog(), form->saveDialog(), form->printDialog()}) {
        texts.append({window->windowTitle(), window->font()});
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (auto* b = qobject_cast<QAbstractButton*>(w)) texts.append({b->text(), b->font()});
            if (auto* l = qobject_cast<QLabel*>(w)) texts.append({l->text(), l->font()});
            if (auto* g = qobject_cast<QGroupBox*>(w)) texts.append({g->title(), g->font()});
            if (auto* cb = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < cb->count(); ++i) texts.append({cb->itemText(i), cb->font()});
        }
    }
    // Texts painted on the canvas belong to no widget, so the search through the child widgets
    // above cannot find them. They are added by hand, with a font of 24 pixels.
    QFont canvasFont = QApplication::font();
    canvasFont.setPixelSize(24);
    for (const auto& name : vorn::KomaName) texts.append({QString::fromUtf8(name.data(), int(name.size())), canvasFont});
    texts.append({QStringLiteral("盤面　Ｎｏ．後手の持駒先手の持駒９８７６５４３２１一二三四五六七八九"), canvasFont});
    int checked = 0;
    for (const auto& [text, font] : texts) {
        QString plain = text;
        // In Qt an ampersand marks the mnemonic and is not shown as a character itself. Texts that
        // are blank without it are skipped, and the count at the end makes sure that enough others
        // were left to check.
        plain.remove(u'&');
        if (plain.trimmed().isEmpty()) continue;
        QTextLayout layout(plain, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << plain.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

TEST_F(MainWindowTest, StandardButtonsReadJapanese) {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Tested with contains() and not for equality, because the text of a standard button can carry
    // a mnemonic besides the word.
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")));
    EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")));
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("キャンセル")));
}

TEST_F(MainWindowTest, MnemonicOpensTheOpenDialog) {
    // A mnemonic works in the active window, and here there is no user to click on the window, so
    // the test activates it before sending Alt+O.
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->openDialog()->isVisible(); }, 2000));
    EXPECT_EQ(form->openDialog()->focusWidget(), Control<QPushButton>(form->openDialog(), "Button3"));
}

TEST_F(MainWindowTest, ClosingTheMainWindowHidesTheDialogs) {
    // click() returns while the dialog stays open, so both dialogs are on the screen when the main
    // window closes. Closing has to hide them too, or they would be left behind without their
    // window.
    form->saveButton()->click();
    form->openButton()->click();
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->saveDialog()->isVisible());
    EXPECT_FALSE(form->openDialog()->isVisible());
}

TEST_F(MainWindowTest, MoveSelectorFollowsARecordInBothViews) {
    QApplication::setActiveWindow(form.get());
    const QString csa = QStringLiteral(VORN_TEST_DATA "/records/jkfmt-9fu.csa");
    prompts.files = {csa};
    const int height = form->height();
    form->opener()->OpenKifFile();
    ASSERT_TRUE(form->document().HasRecord());
    EXPECT_TRUE(form->moveStrip()->isVisible());
    EXPECT_EQ(form->height(), height + MoveStrip::kHeight);  // the window grows by the strip
    EXPECT_EQ(form->moveStrip()->selector()->maximum(), 61);
    EXPECT_EQ(form->moveStrip()->slider()->maximum(), 61);
    EXPECT_EQ(form->moveStrip()->label()->text(), QStringLiteral("開始局面"));

    QFile file(csa);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string bytes = file.readAll().toStdString();
    const auto record = vorn::ReadGameRecord(bytes, csa.toStdString(), vorn::RecordFormat::Csa);
    ASSERT_TRUE(record);
    auto expectMove = [&](int n) {
        EXPECT_EQ(form->document().moveIndex(), n);
        EXPECT_EQ(form->moveStrip()->selector()->value(), n);
        EXPECT_EQ(form->moveStrip()->slider()->value(), n);
        EXPECT_EQ(form->document().position(), record->PositionAfter(static_cast<size_t>(n))) << "move " << n;
    };
    // The keys and buttons of the strip; the spin box shows the move.
    QTest::keyClick(form.get(), Qt::Key_PageDown, Qt::ControlModifier);
    expectMove(61);
    EXPECT_EQ(form->moveStrip()->label()->text(), QStringLiteral("61手目 ▲１四飛（詰み）"));
    EXPECT_EQ(form->moveStrip()->selector()->text(), QStringLiteral("61手目 ▲１四飛（詰み）"));
    // The board's name follows the position shown: the cursor's square (５五) as it is now.
    EXPECT_EQ(form->board()->accessibleName(), QString::fromStdString(vorn::DescribeSquare(record->PositionAfter(61), vorn::Square::At(5, 5))));
    QTest::keyClick(form.get(), Qt::Key_PageUp, Qt::ShiftModifier);
    expectMove(51);
    QTest::keyClick(form.get(), Qt::Key_PageUp);
    expectMove(50);
    QTest::keyClick(form.get(), Qt::Key_PageUp, Qt::ControlModifier);
    expectMove(0);
    EXPECT_EQ(form->moveStrip()->selector()->text(), QStringLiteral("開始局面"));
    QTest::keyClick(form.get(), Qt::Key_PageDown);
    expectMove(1);
    // The same keys in the spin box, whose edit part would take them otherwise; its own ↑.
    form->moveStrip()->selector()->setFocus();
    QTest::keyClick(form->moveStrip()->selector(), Qt::Key_PageDown, Qt::ControlModifier);
    expectMove(61);
    QTest::keyClick(form->moveStrip()->selector(), Qt::Key_PageUp, Qt::ControlModifier);
    expectMove(0);
    QTest::keyClick(form->moveStrip()->selector(), Qt::Key_Up);
    expectMove(1);
    // A number typed in selects that move.
    form->moveStrip()->selector()->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(form->moveStrip()->selector(), QStringLiteral("12"));
    QTest::keyClick(form->moveStrip()->selector(), Qt::Key_Return);
    expectMove(12);
    form->moveStrip()->firstButton()->click();
    expectMove(0);
    form->moveStrip()->nextButton()->click();
    expectMove(1);
    form->moveStrip()->nextButton()->click();
    expectMove(2);
    form->moveStrip()->selector()->setValue(30);
    expectMove(30);
    form->moveStrip()->slider()->setValue(40);
    expectMove(40);
    // The dot view follows at once.
    form->viewButton()->click();
    form->moveStrip()->lastButton()->click();
    expectMove(61);
    EXPECT_EQ(form->board()->mode(), ViewMode::Dots);
    // Editing a square leaves the record: what is printed and saved is the edited position.
    form->viewButton()->click();
    PressCell(vorn::Square::At(5, 5));
    EXPECT_FALSE(form->document().HasRecord());
    EXPECT_FALSE(form->moveStrip()->isVisible());
    EXPECT_EQ(form->height(), height);
}

// A step past either end says the move where the record stays (the start, or the last move
// with how the game ended), wherever the focus is; the ending is read with the last move.
TEST_F(MainWindowTest, AStepPastEitherEndSaysWhereTheRecordStays) {
    QApplication::setActiveWindow(form.get());
    prompts.files = {QStringLiteral(VORN_TEST_DATA "/records/jkfmt-9fu.csa")};
    form->opener()->OpenKifFile();
    ASSERT_TRUE(form->document().HasRecord());
    auto* announcer = Control<Announcer>(form.get(), "Announcer");
    const QString last = QStringLiteral("61手目 ▲１四飛（詰み）");
    // The board reads what is said as its square's focus; a strip's button has it announced.
    auto boardSaid = [&] {
        const QStringList names = HeardEvents::Names(QAccessible::Focus, form->board());
        return names.isEmpty() ? QString() : names.back();
    };
    const struct {
        QWidget* at;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int move;
        QString said;
    } steps[] = {
        {form->board(), Qt::Key_PageDown, Qt::ControlModifier, 61, last},
        {form->board(), Qt::Key_PageDown, Qt::NoModifier, 61, last},
        {form->board(), Qt::Key_PageUp, Qt::ControlModifier, 0, QStringLiteral("開始局面")},
        {form->board(), Qt::Key_PageUp, Qt::NoModifier, 0, QStringLiteral("開始局面")},
        {form->moveStrip()->nextButton(), Qt::Key_PageUp, Qt::NoModifier, 0, QStringLiteral("開始局面")},
        {form->moveStrip()->nextButton(), Qt::Key_PageDown, Qt::ControlModifier, 61, last},
        {form->moveStrip()->nextButton(), Qt::Key_PageDown, Qt::NoModifier, 61, last},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.said.toStdString());
        step.at->setFocus();
        announcer->Say(QString());
        HeardEvents heard;
        QTest::keyClick(step.at, step.key, step.modifiers);
        EXPECT_EQ(form->document().moveIndex(), step.move);
        if (step.at == form->board())
            EXPECT_TRUE(boardSaid().contains(step.said)) << boardSaid().toStdString();
        else
            EXPECT_EQ(announcer->lastText(), step.said);
    }
}

TEST_F(MainWindowTest, PasteTakesAnyRecordFormatAndCopyGivesSfen) {
    QApplication::setActiveWindow(form.get());
    const QString sfen = QStringLiteral("l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1");
    QGuiApplication::clipboard()->setText(sfen);
    QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(prompts.questions.isEmpty());  // the board was empty
    EXPECT_EQ(form->document().position(), vorn::ParseSfen(sfen.toStdString())->ToPosition(0));
    // Emptied first, so that the text found after Ctrl+C cannot be the pasted line left over from
    // before.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
    // Pasted with w to move but copied with b: a position without a record does not keep the side
    // to move. The board and the hands come back unchanged.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL b RGgsn5p 1"));

    // A USI line with moves: the question first, then the record with its selector.
    QGuiApplication::clipboard()->setText(QStringLiteral("position startpos moves 7g7f 3c3d 8h2b+"));
    prompts.answers = {QMessageBox::Yes};
    form->opener()->PasteRecord();
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("画面をクリアします。よろしいですか？")});
    ASSERT_TRUE(form->document().HasRecord());
    // Goes to the last of the three moves, so that the label and the copied text below refer to
    // the position after 8h2b+.
    QTest::keyClick(form.get(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(form->moveStrip()->label()->text(), QStringLiteral("3手目 ▲２二角成"));
    QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
    // With a record the copy follows the move shown: after three moves it is w to move and the
    // count is 4. The move 8h2b+ left +B on 2b and put the captured bishop, B, in the hand of 先手.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("lnsgkgsnl/1r5+B1/pppppp1pp/6p2/9/2P6/PP1PPPPPP/7R1/LNSGKGSNL w B 4"));

    // Text that is no position: a warning, and the position stays.
    const vorn::Position before = form->document().position();
    QGuiApplication::clipboard()->setText(QStringLiteral("お買い物リスト: 牛乳"));
    // The case before recorded a question and queued an answer. Starting from empty lists, the
    // single warning below can only belong to this paste.
    prompts.Clear();
    form->opener()->PasteRecord();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("クリップボードの文字は局面として読めません。")));
    EXPECT_EQ(form->document().position(), before);
}

#ifndef _WIN32
TEST_F(MainWindowTest, AFifoToOpenIsRefusedWithoutWaiting) {
    // This local folder hides the fixture's member of the same name. It is declared before rescue
    // and therefore destroyed after it, so the folder of the pipe stays in place until the helper
    // is done.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.kif"));
    RescuedFifo rescue(fifo);
    ASSERT_TRUE(rescue.made());
    // Opening a named pipe for reading normally waits until someone opens it for writing, which
    // would freeze the window. The opener has to find out what kind of file it is without such a
    // wait.
    form->opener()->OpenPath(fifo);  // named at start-up, dropped, or chosen in the open dialog
    EXPECT_FALSE(rescue.WaitedOn());
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_EQ(prompts.warnings[0], QStringLiteral("入力ファイルを開けません: ") + fifo +
                                       QStringLiteral(": 通常のファイルではありません（名前付きパイプ）"));
}
#endif

TEST_F(MainWindowTest, PastedTextHasTheSizeLimitOfAFile) {
    const vorn::Position before = form->document().position();
    // One byte over the limit, in one-byte and in three-byte characters (the limit is in UTF-8).
    for (const QString& text : {QString(static_cast<qsizetype>(vorn::kMaxInputBytes + 1), u'1'),
                                QString(static_cast<qsizetype>(vorn::kMaxInputBytes / 3 + 1), u'歩')}) {
        // The length of a QString counts UTF-16 units, so the text of 歩 is about a third as long
        // as the limit in bytes and would pass a check of its length. At 64 MiB it has 67,108,864
        // / 3 + 1 = 22,369,622 characters, which make 67,108,866 bytes in UTF-8.
        QGuiApplication::clipboard()->setText(text);
        prompts.Clear();
        form->opener()->PasteRecord();
        ASSERT_EQ(prompts.warnings.size(), 1);
        EXPECT_EQ(prompts.warnings[0],
                  QStringLiteral("クリップボードの文字が多すぎます（64 MiB まで）。棋譜や局面図だけを貼り付けてください。"));
        EXPECT_EQ(form->document().position(), before);
    }
    // The clipboard is shared by the whole program, so the huge text would otherwise stay there
    // for the tests that run later.
    QGuiApplication::clipboard()->clear();
}

TEST_F(MainWindowTest, FilesGivenOnTheCommandLineOrDroppedOpen) {
    // A record named at start-up.
    form->opener()->OpenPath(QStringLiteral(VORN_TEST_DATA "/records/jkfmt-9fu.ki2"));
    EXPECT_TRUE(form->document().HasRecord());
    EXPECT_TRUE(prompts.questions.isEmpty());
    // A file that cannot be read: a warning, and the position stays.
    const vorn::Position before = form->document().position();
    prompts.answers = {QMessageBox::Yes};
    form->opener()->OpenPath(dir.filePath(QStringLiteral("absent.kif")));
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_EQ(form->document().position(), before);

    // A BAN file dropped on the window: the question, then the position.
    const vorn::Position pos = SamplePosition();
    const QString ban = WriteFile(QStringLiteral("dropped.BAN"), QByteArray::fromStdString(vorn::WriteBanText(pos)));
    prompts.Clear();
    prompts.answers = {QMessageBox::Yes};
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(ban)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->document().position() == pos; }, 2000));
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("画面をクリアします。よろしいですか？")});
}

#ifndef _WIN32
TEST_F(MainWindowTest, ANameThatIsNotUtf8OpensAsTheSystemGivesIt) {
    // Names made through the system, as bytes: 棋譜 in Shift_JIS, and bytes of no encoding.
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const std::string record = folder + "/\x8A\xFB\x95\x88.ki2", ban = folder + "/bad\xFF\xFEname.ban";
    QFile sample(QStringLiteral(VORN_TEST_DATA "/records/jkfmt-9fu.ki2"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const vorn::Position pos = SamplePosition();
    // Qt does not see such names: the test removes them itself.
    const struct Remove {
        std::vector<std::string> paths;
        ~Remove() {
            for (const std::string& path : paths) unlink(path.c_str());
        }
    } remove{{record, ban}};
    for (const auto& [path, bytes] : {std::pair{record, sample.readAll().toStdString()}, std::pair{ban, vorn::WriteBanText(pos)}})
        ASSERT_TRUE(vorn::WriteFileAtomically(path, bytes));

    // Named on the command line.
    const char* const argv[] = {"vorn", record.c_str()};
    form->opener()->OpenPath(ParseStartArguments(StartArgumentList(2, argv)).file);
    EXPECT_TRUE(form->document().HasRecord());
    EXPECT_EQ(FileNameBytes(form->document().path()), record);
    EXPECT_TRUE(prompts.warnings.isEmpty());

    // Dropped: the URL of a file manager, its bytes percent-encoded.
    prompts.answers = {QMessageBox::Yes};
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(ban).toPercentEncoding("/"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.questions.isEmpty(); }, 5000));  // opened once the drop is over
    EXPECT_EQ(form->document().position(), pos);
    EXPECT_EQ(FileNameBytes(form->document().path()), ban);

    // Chosen in the open dialog.
    prompts.answers = {QMessageBox::Yes};
    prompts.files = {FileNameFromBytes(record)};
    form->opener()->OpenKifFile();
    EXPECT_TRUE(form->document().HasRecord());
    EXPECT_TRUE(prompts.warnings.isEmpty());

    // Not there: the warning names it, the byte that is not UTF-8 shown escaped, as vorn-cli shows it.
    prompts.answers = {QMessageBox::Yes};
    form->opener()->OpenPath(FileNameFromBytes(folder + "/absent\xFF.kif"));
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].contains(QStringLiteral("absent\\xFF.kif"))) << prompts.warnings[0].toStdString();
}
#endif

TEST_F(MainWindowTest, FileFiltersIgnoreCaseAndAnEmptyNumberIsZero) {
    const QStringList filters = CaseFreeFilters(QStringLiteral("棋譜ファイル (*.kif *.csa)|*.kif;*.csa|すべて (*.*)|*.*"));
    ASSERT_EQ(filters.size(), 2);
    // Takes what stands between the parentheses: the text after the first "(" without its last
    // character. Split at the spaces, it gives the list of patterns.
    const QString patterns = filters[0].mid(filters[0].indexOf(u'(') + 1).chopped(1);
    for (const char* name : {"a.kif", "b.KIF", "c.Kif", "d.CSA"})
        EXPECT_TRUE(QDir::match(patterns.split(u' '), QString::fromLatin1(name))) << name;
    // A pattern that matches every name would pass the loop above, so a name of another kind must
    // fail.
    EXPECT_FALSE(QDir::match(patterns.split(u' '), QStringLiteral("e.ban")));

    form->SetPosition(SamplePosition());
    // Empties the text field inside the spin box, as a user does who deletes the digits. The 37 of
    // the sample must not stay behind in the document.
    form->hands()->boardNumber()->findChild<QLineEdit*>()->clear();
    EXPECT_EQ(form->document().position().number, 0);
}

namespace {
// Every control a user can operate in `window`'s accessibility tree, and the names it reports.
void CollectUnnamed(QAccessibleInterface* node, QStringList& unnamed, int depth = 0) {
    if (!node || depth > 30) return;
    static const QList<QAccessible::Role> controls = {QAccessible::PushButton, QAccessible::RadioButton,  QAccessible::ComboBox,
                                                      QAccessible::SpinBox,    QAccessible::EditableText, QAccessible::Slider,
                                                      QAccessible::CheckBox};
    // object() is null for parts of a widget that are no QObject of their own. Such a node is
    // still checked by its role, and it is listed as "?" because it has no object name to show.
    QObject* object = node->object();
    // A combo box reports its value as its name on Linux; its own name is what the program gave it.
    const QString name = node->role() == QAccessible::ComboBox && object && object->isWidgetType()
                             ? static_cast<QWidget*>(object)->accessibleName()
                             : node->text(QAccessible::Name);
    if (controls.contains(node->role()) && !node->state().invisible && name.trimmed().isEmpty()) {
        unnamed << (object ? object->objectName() + QStringLiteral(" (") +
                                 QString::fromLatin1(object->metaObject()->className()) + u')'
                           : QStringLiteral("?"));
    }
    for (int i = 0; i < node->childCount(); ++i) CollectUnnamed(node->child(i), unnamed, depth + 1);
}
}  // namespace

TEST_F(MainWindowTest, EveryControlHasAnAccessibleName) {
    // The dialogs are opened first because CollectUnnamed leaves out invisible controls. With the
    // dialogs closed, their part of the check would find nothing to report.
    form->printButton()->click();
    form->saveButton()->click();
    form->openButton()->click();
    for (QWidget* window : std::initializer_list<QWidget*>{form.get(), form->printDialog(), form->saveDialog(), form->openDialog()}) {
        QStringList unnamed;
        CollectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
        EXPECT_TRUE(unnamed.isEmpty()) << window->objectName().toStdString() << ": " << unnamed.join(u',').toStdString();
    }
    EXPECT_EQ(form->hands()->gote()[6]->accessibleName(), QStringLiteral("後手の持駒 歩"));
}

TEST_F(MainWindowTest, TheKeyboardAloneSetsUpAPosition) {
    // The same small position by the mouse …
    form->pieces()->goteButton()->click();
    form->pieces()->pieceButtons()[0]->click();
    PressCell(vorn::Square::At(5, 1));  // 後手 玉 ５一
    // Changing the side leaves 玉 chosen, so the next press places the same kind for 先手: code 101
    // on ５一 and then 1 on ５九.
    form->pieces()->senteButton()->click();
    PressCell(vorn::Square::At(5, 9));  // 先手 玉 ５九
    form->pieces()->pieceButtons()[5]->click();
    PressCell(vorn::Square::At(4, 9));  // 金 ４九
    form->pieces()->pieceButtons()[4]->click();
    PressCell(vorn::Square::At(5, 5));  // 馬 ５五
    // The BAN text of the finished position is the yardstick for the second half. NewPosition()
    // then clears the board, so nothing placed by the mouse can help the keys.
    const std::string byMouse = vorn::WriteBanText(form->document().position());
    form->NewPosition();

    // … and by the keys alone, starting with Tab from the controls of the design.
    QApplication::setActiveWindow(form.get());
    form->pieces()->pieceButtons()[13]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->board());
    auto keys = [&](std::initializer_list<std::pair<int, Qt::KeyboardModifiers>> list) {
        for (auto [key, mods] : list) QTest::keyClick(form->board(), static_cast<Qt::Key>(key), mods);
    };
    const auto none = Qt::NoModifier;
    keys({{Qt::Key_2, none}, {Qt::Key_K, none}});  // 後手, 玉
    for (int i = 0; i < 4; ++i) keys({{Qt::Key_Up, none}});  // from ５五 to ５一
    EXPECT_EQ(form->board()->accessibleName(), QStringLiteral("５一 空き"));
    keys({{Qt::Key_Space, none}});
    EXPECT_EQ(form->board()->accessibleName(), QStringLiteral("５一 後手 玉"));
    keys({{Qt::Key_1, none}});
    for (int i = 0; i < 8; ++i) keys({{Qt::Key_Down, none}});
    // 玉 is still chosen from before and the side is now 先手, so the first Return puts 玉 on ５九. G
    // then chooses 金, and Right leads to ４九, because the files count down from left to right.
    keys({{Qt::Key_Return, none}, {Qt::Key_G, none}, {Qt::Key_Right, none}, {Qt::Key_Return, none}});
    // From ４九 four steps up lead to ４五, and Left goes on to ５五. Shift+B chooses 馬, which Space
    // then places there.
    for (int i = 0; i < 4; ++i) keys({{Qt::Key_Up, none}});
    keys({{Qt::Key_Left, none}, {Qt::Key_B, Qt::ShiftModifier}, {Qt::Key_Space, none}});
    EXPECT_EQ(form->board()->accessibleName(), QStringLiteral("５五 先手 馬"));
    EXPECT_EQ(vorn::WriteBanText(form->document().position()), byMouse);

    // F2 puts the whole position in words on the clipboard and in the board's description.
    keys({{Qt::Key_F2, none}});
    // The pieces of a side come in the order of their codes, 玉 1, 馬 5, 金 6. They were placed in
    // another order: 玉, 金, 馬.
    const QString spoken = QStringLiteral("先手 玉 ５九, 馬 ５五, 金 ４九; 先手の持駒 なし; 後手 玉 ５一; 後手の持駒 なし");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), spoken);
    EXPECT_EQ(form->board()->accessibleDescription(), spoken);

    // The number and the hands follow the board in the Tab order.
    QTest::keyClick(form->board(), Qt::Key_Tab);
    // Tab was pressed on the board itself, which handles many keys of its own. It has to let this
    // one through, or a keyboard user could not get out of the board.
    EXPECT_EQ(QApplication::focusWidget(), form->hands()->boardNumber());
    QTest::keyClick(form->hands()->boardNumber(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->hands()->gote()[0]);
}

TEST_F(MainWindowTest, TheFileDialogsStartInTheFolderLastUsed) {
    QDir(dir.path()).mkdir(QStringLiteral("games"));
    const QString kif = dir.filePath(QStringLiteral("games/q001.kif"));
    QFile::copy(QStringLiteral(VORN_TEST_DATA "/kif/mondai012.kif"), kif);
    prompts.files = {kif};
    form->opener()->OpenKifFile();
    form->saveButton()->click();
    // An empty path cancels the saving. The test needs just the folder in which the dialog would
    // have started.
    prompts.files = {QString()};
    form->saveDialog()->SaveBanFile();
    // Index 1 is the second file dialog of this test, after that of OpenKifFile. The save dialog
    // thus starts in the folder that the opener used last.
    EXPECT_EQ(prompts.fileFolders.value(1), dir.filePath(QStringLiteral("games")));
    form->close();
    // Read after close(), by which time the folder has been written to the settings file. The
    // lines of that file end in CR LF, so the expected text contains them too.
    EXPECT_TRUE(ReadFile(form->printService()->store().files().ini)
                    .contains("[Folders]\r\nLast=" + dir.filePath(QStringLiteral("games")).toUtf8()));

    // The next start begins there.
    ScriptedPrompts next;
    MainWindow again(&next);
    // The second window must be given the same files before LoadSettings(), or it would not read
    // the settings that the first one has just written.
    again.printService()->store().SetFiles(form->printService()->store().files());
    again.printService()->LoadSettings();
    next.files = {QString()};
    again.opener()->OpenKifFile();
    EXPECT_EQ(next.fileFolders.value(0), dir.filePath(QStringLiteral("games")));
}

TEST_F(MainWindowTest, EnterPressesTheFocusedButtonAndKeepsItsMeaningElsewhere) {
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Each button of the window, focused, does its work on Enter (Return or the keypad's).
    const struct {
        QPushButton* button;
        Qt::Key key;
        std::function<bool()> done;
    } buttons[] = {
        {form->saveButton(), Qt::Key_Return, [&] { return form->saveDialog()->isVisible(); }},
        {form->openButton(), Qt::Key_Enter, [&] { return form->openDialog()->isVisible(); }},
        {form->viewButton(), Qt::Key_Return, [&] { return form->board()->mode() == ViewMode::Dots; }},
        {form->printButton(), Qt::Key_Return, [&] { return form->printDialog()->isVisible(); }},
    };
    for (const auto& row : buttons) {
        row.button->setFocus();
        // Asked before the key as well as after it, so that no row passes on a state that was
        // already there, such as a dialog opened by an earlier row.
        EXPECT_FALSE(row.done()) << row.button->objectName().toStdString();
        // Qt reports the Enter key of the number pad as Key_Enter with KeypadModifier and the main
        // one as Key_Return without it. The table uses both, so a handler for just one of them
        // fails.
        QTest::keyClick(row.button, row.key, row.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(QTest::qWaitFor(row.done)) << row.button->objectName().toStdString();
    }
    // The row of the view button left the dot view on. The Enter test below is about the board
    // view, so it is set back first.
    form->board()->SetMode(ViewMode::Board);

    // On the board Enter still places the piece chosen (先手 玉 by default) at the cursor.
    form->board()->setFocus();
    QTest::keyClick(form->board(), Qt::Key_Return);
    EXPECT_FALSE(form->document().position().IsEmpty());
    // In the move selector it presses no button: the move stays.
    form->ShowRecord(*vorn::ReadGameRecord("手合割：平手\n手数----指手---------消費時間--\n1 ７六歩(77)\n2 ３四歩(33)\n", "",
                                           vorn::RecordFormat::Kif));
    // The record has two moves, so move 1 is neither the start nor the end. A stray press of the
    // first, next or last button would lead away from it and be noticed below.
    form->SelectMove(1);
    form->moveStrip()->selector()->setFocus();
    QTest::keyClick(form->moveStrip()->selector(), Qt::Key_Return);
    EXPECT_EQ(form->document().moveIndex(), 1);
    for (QPushButton* b : form->findChildren<QPushButton*>())  // a press shows the button down at once
        EXPECT_FALSE(b->isDown()) << b->objectName().toStdString();
}

TEST_F(MainWindowTest, QtsFileDialogWritesDatesAndSizesInJapanese) {
    // The session's locale here is C (no Japanese one is installed): Qt's own dialog wrote
    // "16 Dec 2026" and "12 bytes".
    const QString file = WriteFile(QStringLiteral("q001.kif"), QByteArray("123456789012"));
    // The hour has one digit on purpose: the expected short form is 9:05, without a leading zero.
    // The text written above is 12 bytes long, which is the size expected further down.
    const QDateTime stamp(QDate(2026, 12, 16), QTime(9, 5));
    {
        // Qt sets the time of a file through an open QFile. The inner scope closes it again before
        // the dialog lists the folder.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    QFileDialog dialog(nullptr, QStringLiteral("開く"), dir.path());
    // A native dialog has no Qt widgets that the test could look into. With Qt's own dialog the
    // detailed list can be found by its object name, treeView.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    FitFileDialogColumns(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    QModelIndex row;
    // Qt's file model reads a folder in the background, so the row appears some time after show().
    // Each try searches the rows again from the current root and keeps the index once the name is
    // found.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QAbstractItemModel* model = tree->model();
        const QModelIndex parent = tree->rootIndex();
        for (int r = 0; r < model->rowCount(parent); ++r)
            if (model->index(r, 0, parent).data().toString() == QStringLiteral("q001.kif")) row = model->index(r, 0, parent);
        return row.isValid();
    }));
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // In Qt's file model column 0 is the name, 1 the size and 3 the time of the last change. The
    // literal in the next line also pins the format itself, in case the locale should give another
    // one.
    EXPECT_EQ(row.siblingAtColumn(3).data().toString(), japanese.toString(stamp, QLocale::ShortFormat));
    EXPECT_EQ(row.siblingAtColumn(3).data().toString(), QStringLiteral("2026/12/16 9:05"));
    EXPECT_EQ(row.siblingAtColumn(1).data().toString(), japanese.formattedDataSize(12));
    dialog.close();
}

TEST_F(MainWindowTest, AJkfFieldOfTheWrongTypeIsNamedInJapanese) {
    // The preset has to be a string and is the number 5 here. The rest of the document is well
    // formed, so the warning must come from the type of this field, and it names the field by its
    // path, initial.preset.
    const QString file = WriteFile(QStringLiteral("bad.jkf"), QByteArray(R"({"initial":{"preset":5},"moves":[]})"));
    prompts.answers = {QMessageBox::Yes};
    prompts.files = {file};
    form->opener()->OpenKifFile();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].contains(QStringLiteral("JKF の initial.preset が 文字列ではありません")))
        << prompts.warnings[0].toStdString();
    // The warning has to be the program's own sentence. The word json would point to the message
    // of a JSON parser passed on as it is.
    EXPECT_FALSE(prompts.warnings[0].contains(QStringLiteral("json")));
    EXPECT_FALSE(form->document().HasRecord());
}

TEST_F(MainWindowTest, ScreenReadersGetSquaresNamedListsAndCaptions) {
    // The board: its 81 squares as children, each named by what stands there.
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(form->board());
    ASSERT_EQ(board->childCount(), 81);
    EXPECT_EQ(board->child(4 * 9 + 4)->text(QAccessible::Name), QStringLiteral("５五 空き"));
    PressCell(vorn::Square::At(5, 5));  // 先手 玉
    EXPECT_EQ(board->child(4 * 9 + 4)->text(QAccessible::Name), QStringLiteral("５五 先手 玉"));
    EXPECT_EQ(board->child(0)->text(QAccessible::Name), QStringLiteral("９一 空き"));
    EXPECT_EQ(board->indexOfChild(board->child(80)), 80);
    EXPECT_EQ(board->child(80)->parent(), board);

    // Hand selectors and the print dialog's lists: named by their captions, the item as value.
    form->hands()->sente()[6]->setCurrentIndex(3);
    QAccessibleInterface* hand = QAccessible::queryAccessibleInterface(form->hands()->sente()[6]);
    EXPECT_EQ(hand->role(), QAccessible::SpinBox);
    EXPECT_EQ(hand->text(QAccessible::Name), QStringLiteral("先手の持駒 歩"));
    EXPECT_EQ(hand->text(QAccessible::Value), QStringLiteral("3"));
    ASSERT_TRUE(hand->valueInterface());
    EXPECT_EQ(static_cast<int>(hand->valueInterface()->currentValue().toDouble()), 3);
    const PrintControls print(form->printDialog());
    const std::pair<QComboBox*, const char*> lists[] = {{print.modelList, "用紙"},
                                                        {print.channelList, "接続"},
                                                        {print.portList, "ポート名"},
                                                        {print.baudRateList, "ボーレート"},
                                                        {print.flowList, "フロー制御"},
                                                        {print.dataBitsList, "ビット長"},
                                                        {print.stopBitsList, "ストップビット"},
                                                        {print.parityList, "パリティ"}};
    for (const auto& [list, name] : lists) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(name));
        ASSERT_TRUE(iface->textInterface()) << name;
        // The item as shown, or its spoken form where it has one (the parity's なし for Ｎｏｎｅ).
        const QVariant spoken = list->currentData(Qt::AccessibleTextRole);
        EXPECT_EQ(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
                  spoken.isValid() ? spoken.toString() : list->currentText())
            << name;
        EXPECT_TRUE(list->focusPolicy() & Qt::TabFocus) << name;  // every list is a Tab stop
    }
    // Each caption is its control's buddy.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {print.copiesLabel, print.copies},         {print.modelLabel, print.modelList},
        {print.channelLabel, print.channelList},   {print.printerNameLabel, print.printerNameField},
        {print.portLabel, print.portList},         {print.baudRateLabel, print.baudRateList},
        {print.flowLabel, print.flowList},         {print.dataBitsLabel, print.dataBitsList},
        {print.stopBitsLabel, print.stopBitsList}, {print.parityLabel, print.parityList}};
    for (const auto& [label, control] : buddies) EXPECT_EQ(label->buddy(), control) << label->text().toStdString();
    // The series fields: "未選択" for the design's English words, the path once there is one.
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(print.firstKifPath);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("連続印刷する最初のＫＩＦファイル"));
    EXPECT_EQ(first->text(QAccessible::Value), QStringLiteral("未選択"));
    print.firstKifPath->setText(QStringLiteral("/棋譜/q001.kif"));
    EXPECT_EQ(first->text(QAccessible::Value), QStringLiteral("/棋譜/q001.kif"));
    EXPECT_EQ(print.firstKifPath->text(), QStringLiteral("/棋譜/q001.kif"));

    // The save dialog's buttons name the layout of their row.
    QStringList names;
    for (const char* button : {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Button7"})
        names << Control<QPushButton>(form->saveDialog(), button)->accessibleName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("BANファイル(1)"), QStringLiteral("ルーヴォＩＪ用 RVIファイル(2)"),
                                  QStringLiteral("ルーヴォＩＪ用 クリップボード(5)"), QStringLiteral("A4 RVLファイル(3)"),
                                  QStringLiteral("A4 クリップボード(6)"), QStringLiteral("B5 RVLファイル(4)"),
                                  QStringLiteral("B5 クリップボード(7)")}));
    // No frame of its own is a Tab stop.
    EXPECT_EQ(form->page()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form->boardFrame()->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowTest, HandCountsStepUpWithTheUpArrowAndEnterPressesAFocusedButton) {
    QApplication::setActiveWindow(form.get());
    QComboBox* hand = form->hands()->gote()[0];
    hand->setFocus();
    // By itself a QComboBox goes to the entry above on Up, which would lower the count. Here Up
    // has to raise it, from 0 to 1 and 2, and Down brings it back to 1.
    QTest::keyClick(hand, Qt::Key_Up);
    QTest::keyClick(hand, Qt::Key_Up);
    EXPECT_EQ(hand->currentIndex(), 2);
    QTest::keyClick(hand, Qt::Key_Down);
    // The first selector of a side belongs to HandHI. The document must already hold the count of
    // 1, with no step to confirm it.
    EXPECT_EQ(form->document().position().gote[vorn::HandHI], 1);

    form->openButton()->click();
    QTest::keyClick(Control<QPushButton>(form->openDialog(), "Button1"), Qt::Key_Return);  // 新規作成
    // The hand count set above made the position non-empty, so the empty position in the next
    // check shows that Return really pressed 新規作成 and did not just close the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->openDialog()->isVisible(); }));
    EXPECT_TRUE(form->document().position().IsEmpty());
}

TEST(KeyTable, EachKeyHasOneMeaningAndTheReadmeListsIt) {
    // The README is found from the folder of the test data, two levels above it. A plain TEST is
    // enough here, because the key table can be read without a window.
    QFile readme(QStringLiteral(VORN_TEST_DATA "/../../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype from = text.indexOf(QStringLiteral("## Keyboard, screen readers and screens"));
    ASSERT_GE(from, 0);
    // The section ends at the next heading of the same level. A key that is named in some other
    // part of the README does not count.
    const QString section = text.mid(from, text.indexOf(QStringLiteral("\n## "), from + 1) - from);
    const auto& keys = BoardEditing::Keys();
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(section.contains(QString::fromUtf8(keys[i].keyName))) << keys[i].keyName;
        // j starts behind i, so each pair is compared once. Two entries clash when both the key
        // and the modifiers are equal; the same key with other modifiers is an entry of its own.
        for (size_t j = i + 1; j < keys.size(); ++j)  // one entry, one meaning, whatever the focus
            EXPECT_FALSE(keys[i].key == keys[j].key && keys[i].modifiers == keys[j].modifiers) << keys[i].keyName;
    }
}
