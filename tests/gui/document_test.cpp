// The document the main window shows: it says when its position changes, and the hands and the
// board number live in it (the fields over the picture show and edit them).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "document.h"
#include "hands_panel.h"
#include "main_window.h"
#include "records/game_record.h"
#include "scripted_prompts.h"
#include "piece_codes.h"

namespace {

vorn::GameRecord ThreeMoves() {
    const std::string usi = "position startpos moves 7g7f 3c3d 2g2f";
    return *vorn::ReadGameRecord(usi, "", vorn::RecordFormat::Usi);
}

}  // namespace

TEST(Document, SaysWhenItsPositionChangesAndOnlyThen) {
    Document document;
    QSignalSpy changed(&document, &Document::changed);
    QSignalSpy records(&document, &Document::recordChanged);
    vorn::Position pos;
    pos.Ban[0][0] = PieceCode(111);
    pos.number = 5;
    struct Step {
        const char* what;
        std::function<void()> act;
        int emits;  // how often changed() is emitted by it
    } steps[] = {
        {"a new position", [&] { document.SetPosition(pos); }, 1},
        {"the same again", [&] { document.SetPosition(pos); }, 0},
        {"a square", [&] { document.SetSquare(vorn::Square::At(5, 9), PieceCode(1)); }, 1},
        {"the same square", [&] { document.SetSquare(vorn::Square::At(5, 9), PieceCode(1)); }, 0},
        {"a hand", [&] { document.SetHand(vorn::Side::Gote, vorn::HandFU, 3); }, 1},
        {"a number", [&] { document.SetNumber(12); }, 1},
        {"the same number", [&] { document.SetNumber(12); }, 0},
    };
    for (Step& step : steps) {
        changed.clear();
        step.act();
        EXPECT_EQ(changed.size(), step.emits) << step.what;
    }
    EXPECT_EQ(document.position().Ban[0][0].code(), 111);
    EXPECT_EQ(document.position().Ban[4][8].code(), 1);
    EXPECT_EQ(document.position().gote[vorn::HandFU], 3);
    EXPECT_EQ(document.position().number, 12);
    EXPECT_TRUE(records.isEmpty());

    // A record: opened with no move shown, then a move shown with the number kept.
    document.OpenRecord(ThreeMoves());
    EXPECT_EQ(records.size(), 1);
    EXPECT_EQ(document.moveIndex(), -1);
    EXPECT_TRUE(document.SelectMove(2, 12));
    EXPECT_FALSE(document.SelectMove(2, 12));  // the move shown already
    EXPECT_EQ(document.moveIndex(), 2);
    vorn::Position after = document.record()->PositionAfter(2);
    after.number = 12;
    EXPECT_EQ(document.position(), after);
    EXPECT_TRUE(document.SelectMove(9, 12));  // beyond the end: the last move
    EXPECT_EQ(document.moveIndex(), 3);
    document.CloseRecord();
    EXPECT_EQ(records.size(), 2);
    EXPECT_FALSE(document.HasRecord());
    EXPECT_EQ(document.moveIndex(), 0);
}

TEST(Document, TheHandsAndTheNumberLiveInTheDocument) {
    ScriptedPrompts prompts;
    MainWindow form(&prompts);
    form.show();
    Document& document = form.document();
    QSignalSpy changed(&document, &Document::changed);

    // What the user picks in the fields goes into the document.
    form.hands()->sente()[6]->setCurrentIndex(11);
    form.hands()->gote()[0]->setCurrentIndex(2);
    EXPECT_EQ(document.position().sente[vorn::HandFU], 11);
    EXPECT_EQ(document.position().gote[vorn::HandHI], 2);
    QSpinBox* number = form.hands()->boardNumber();
    number->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(number, QStringLiteral("37"));
    EXPECT_EQ(document.position().number, 37);
    // A field the user has emptied is 0, as it reads.
    number->findChild<QLineEdit*>()->selectAll();
    QTest::keyClick(number, Qt::Key_Delete);
    EXPECT_EQ(number->cleanText(), QString());
    EXPECT_EQ(document.position().number, 0);
    EXPECT_GE(changed.size(), 4);

    // A position set in the document is what the fields show.
    vorn::Position pos;
    pos.sente = {1, 0, 2, 0, 0, 0, 3};
    pos.gote = {0, 2, 0, 1, 0, 4, 0};
    pos.number = 123;
    document.SetPosition(pos);
    for (const vorn::HandKind k : vorn::kHandKindsInOrder) {
        EXPECT_EQ(form.hands()->sente()[k]->currentIndex(), pos.sente[k]) << k;
        EXPECT_EQ(form.hands()->gote()[k]->currentIndex(), pos.gote[k]) << k;
    }
    EXPECT_EQ(number->value(), 123);
    EXPECT_EQ(form.document().position(), pos);

    // A press on the board edits the document's board.
    QTest::mouseClick(
        form.board(), Qt::LeftButton, {},
        QPoint(int(BoardGeometry::CenterX(2) * form.board()->scaleX()), int(BoardGeometry::CenterY(3) * form.board()->scaleY())));
    EXPECT_EQ(document.position().Ban[2][3], vorn::Piece::From(vorn::Side::Sente, vorn::Kind::OU));
}

TEST(Document, NamesEachMoveOfItsRecordAsTheSelectorShowsIt) {
    Document document;
    EXPECT_EQ(document.lastMove(), 0);
    EXPECT_EQ(document.MoveText(1), QStringLiteral("開始局面"));  // no record
    document.OpenRecord(ThreeMoves());
    EXPECT_EQ(document.lastMove(), 3);
    const struct {
        int n;
        QString text;
    } cases[] = {
        {-1, QStringLiteral("開始局面")},     {0, QStringLiteral("開始局面")}, {1, QStringLiteral("1手目 ▲７六歩")},
        {3, QStringLiteral("3手目 ▲２六歩")}, {4, QStringLiteral("開始局面")},  // past the end
    };
    for (const auto& c : cases) EXPECT_EQ(document.MoveText(c.n), c.text) << c.n;
}
