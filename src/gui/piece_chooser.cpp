/*
 * Lays out two sets of radio buttons, one for the side and one for the piece kind, and translates
 * between them and the program's Side and Kind values. The checked buttons are the only state:
 * Choice and Spoken read them afresh, and ChooseKind and ChooseSide set them. Everything rests on
 * pieceButtons_ being filled in the order of vorn::IndexOf.
 */
#include "piece_chooser.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

namespace {

// The position is in the parent's coordinates; the height is fixed at 17.
QRadioButton* PieceButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width) {
    auto* rb = new QRadioButton(caption, parent);
    rb->setObjectName(QString::fromLatin1(name));
    rb->setGeometry(left, top, width, 17);
    return rb;
}

}  // namespace

PieceChooser::PieceChooser(QWidget* form) : QObject(form) {
    sideGroup_ = new QGroupBox(QStringLiteral("駒の選択"), form);
    sideGroup_->setObjectName(QStringLiteral("RadioGroup1"));
    sideGroup_->setGeometry(12, 99, 125, 79);
    // Children of the box, so placed relative to it: (8, 22) here is (20, 121) on the form.
    senteButton_ = new QRadioButton(QStringLiteral("先手 （青）"), sideGroup_);
    senteButton_->setGeometry(8, 22, 110, 20);
    goteButton_ = new QRadioButton(QStringLiteral("後手 （赤）"), sideGroup_);
    goteButton_->setGeometry(8, 48, 110, 20);
    senteButton_->setChecked(true);

    // Only a frame: the piece buttons are its siblings on the form, not its children. It is
    // created before them so that they are stacked above it.
    pieceGroup_ = new QGroupBox(form);
    pieceGroup_->setObjectName(QStringLiteral("RadioGroup2"));
    pieceGroup_->setGeometry(8, 179, 129, 268);

    // Kind-index order; the promoted forms stand on the rows of their unpromoted pieces.
    pieceButtons_[0] = PieceButton(form, "OuRB", QStringLiteral("王"), 20, 191, 40);
    // Rows are 32 apart from 191, so 歩 in the eighth row is at 191 + 7 × 32 = 415. A promoted form
    // shares the top of its piece and starts at 62.
    pieceButtons_[1] = PieceButton(form, "HishaRB", QStringLiteral("飛"), 20, 223, 40);
    pieceButtons_[2] = PieceButton(form, "HishaNariRB", QStringLiteral("成飛(龍)"), 62, 223, 67);
    pieceButtons_[3] = PieceButton(form, "KakuRB", QStringLiteral("角"), 20, 255, 40);
    pieceButtons_[4] = PieceButton(form, "KakuNariRB", QStringLiteral("成角(馬)"), 62, 255, 67);
    pieceButtons_[5] = PieceButton(form, "KinRB", QStringLiteral("金"), 20, 287, 40);
    pieceButtons_[6] = PieceButton(form, "GinRB", QStringLiteral("銀"), 20, 319, 40);
    pieceButtons_[7] = PieceButton(form, "GinNariRB", QStringLiteral("成銀(全)"), 62, 319, 67);
    pieceButtons_[8] = PieceButton(form, "KeumaRB", QStringLiteral("桂"), 20, 351, 40);
    pieceButtons_[9] = PieceButton(form, "KeumaNariRB", QStringLiteral("成桂(圭)"), 62, 351, 67);
    pieceButtons_[10] = PieceButton(form, "KyoushaRB", QStringLiteral("香"), 20, 383, 40);
    pieceButtons_[11] = PieceButton(form, "KyoushaNariRB", QStringLiteral("成香(杏)"), 62, 383, 67);
    pieceButtons_[12] = PieceButton(form, "HuRB", QStringLiteral("歩"), 20, 415, 40);
    pieceButtons_[13] = PieceButton(form, "HuNariRB", QStringLiteral("成歩(と)"), 62, 415, 67);
    // Explicit groups: exactly one piece button and one side are checked at any time.
    auto* kinds = new QButtonGroup(this);
    // Exclusivity comes from the group, so checking one button unchecks the previous one;
    // ChooseKind relies on this and clears nothing itself.
    for (QRadioButton* rb : pieceButtons_) kinds->addButton(rb);
    pieceButtons_[0]->setChecked(true);
    auto* sides = new QButtonGroup(this);
    sides->addButton(senteButton_);
    sides->addButton(goteButton_);
}

// Looks each kind up by its index, so a button stored in the wrong slot would return another kind
// with a caption that does not match it.
PieceChoice PieceChooser::Choice() const {
    PieceChoice choice;
    for (const vorn::Kind k : vorn::kKinds)
        if (pieceButtons_[static_cast<size_t>(vorn::IndexOf(k))]->isChecked()) {
            choice.kind = k;
            choice.caption = pieceButtons_[static_cast<size_t>(vorn::IndexOf(k))]->text();
        }
    choice.side = goteButton_->isChecked() ? vorn::Side::Gote : vorn::Side::Sente;
    return choice;
}

// Uses the bare side word rather than the button's caption, leaving out the colour: "先手 王" in the
// initial state.
QString PieceChooser::Spoken() const {
    QString piece;
    for (QRadioButton* rb : pieceButtons_)
        if (rb->isChecked()) piece = rb->text();
    return (senteButton_->isChecked() ? QStringLiteral("先手 ") : QStringLiteral("後手 ")) + piece;
}

// setChecked emits toggled when the state changes but not clicked, so a choice made in code can be
// told from a mouse press.
void PieceChooser::ChooseKind(vorn::Kind kind) { pieceButtons_[static_cast<size_t>(vorn::IndexOf(kind))]->setChecked(true); }

void PieceChooser::ChooseSide(vorn::Side side) { (side == vorn::Side::Sente ? senteButton_ : goteButton_)->setChecked(true); }
