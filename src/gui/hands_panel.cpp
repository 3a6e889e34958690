#include "hands_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "accessibility.h"
#include "dialog_util.h"
#include "document.h"

using vorn::kHandKindCount;

HandsPanel::HandsPanel(Document& document, QWidget* content) : QObject(content), document_(document) {
    boardNumber_ = new QSpinBox(content);
    boardNumber_->setObjectName(QStringLiteral("Edit1"));
    boardNumber_->setRange(0, vorn::kMaxBoardNumber);
    boardNumber_->setGeometry(90, 12, 60, 24);
    SetPixelFont(boardNumber_, 13);
    boardNumber_->setAccessibleName(QStringLiteral("盤面番号"));
    connect(boardNumber_, &QSpinBox::editingFinished, this, [this] {
        if (boardNumber_->cleanText().trimmed().isEmpty()) boardNumber_->setValue(0);
    });
    // Every change of the text, an emptied field included (the spin box says nothing of that).
    connect(boardNumber_->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, [this] { document_.SetNumber(ReadNumber()); });
    connect(boardNumber_, &QSpinBox::valueChanged, this, [this] { document_.SetNumber(ReadNumber()); });

    // Hand selectors and their caption panels: the second player's above the board, the
    // first player's below it.
    const int lefts[7] = {100, 156, 212, 268, 100, 156, 212};
    for (int side = 0; side < 2; ++side) {
        const int top1 = side == 0 ? 481 : 49;
        for (const vorn::HandKind k : vorn::kHandKindsInOrder) {
            const int top = k < 4 ? top1 : top1 + 27;
            const int index = side * kHandKindCount + k;  // Panel1..7 and ComboBox1..7 are the first player's
            auto* panel = new QLabel(ToQString(vorn::NameOf(k)), content);
            panel->setObjectName(QStringLiteral("Panel%1").arg(index + 1));
            panel->setGeometry(lefts[k], top, 17, 21);
            panel->setAlignment(Qt::AlignCenter);
            panel->setFrameShape(QFrame::Panel);
            panel->setFrameShadow(QFrame::Raised);
            panel->setAutoFillBackground(true);
            captions_[index] = panel;
            auto* combo = new QComboBox(content);
            combo->setObjectName(QStringLiteral("ComboBox%1").arg(index + 1));
            // Read as a count: "先手の持駒 歩", its number as the value.
            NameList(combo,
                     (side == 0 ? QStringLiteral("先手の持駒 ") : QStringLiteral("後手の持駒 ")) + ToQString(vorn::NameOf(k)),
                     true);
            for (int n = 0; n <= vorn::MochiMax(k); ++n) combo->addItem(QString::number(n));
            combo->setGeometry(lefts[k] + 17, top, k == 6 ? 42 : 33, 21);
            const vorn::Side who = side == 0 ? vorn::Side::Sente : vorn::Side::Gote;
            (side == 0 ? sente_ : gote_)[k] = combo;
            connect(combo, &QComboBox::currentIndexChanged, this,
                    [this, who, k](int n) { document_.SetHand(who, k, std::max(0, n)); });
        }
    }
    connect(&document_, &Document::changed, this, &HandsPanel::Follow);
}

int HandsPanel::ReadNumber() const { return boardNumber_->cleanText().trimmed().isEmpty() ? 0 : boardNumber_->value(); }

void HandsPanel::Follow() {
    const vorn::Position& pos = document_.position();
    for (const vorn::HandKind k : vorn::kHandKindsInOrder) {
        if (std::max(0, sente_[k]->currentIndex()) != pos.sente[k]) sente_[k]->setCurrentIndex(pos.sente[k]);
        if (std::max(0, gote_[k]->currentIndex()) != pos.gote[k]) gote_[k]->setCurrentIndex(pos.gote[k]);
    }
    if (ReadNumber() != pos.number) boardNumber_->setValue(pos.number);
}

void HandsPanel::Show(const vorn::Position& pos) {
    for (const vorn::HandKind k : vorn::kHandKindsInOrder) {
        sente_[k]->setCurrentIndex(pos.sente[k]);
        gote_[k]->setCurrentIndex(pos.gote[k]);
    }
    boardNumber_->setValue(pos.number);
}

void HandsPanel::Reset() {
    boardNumber_->setValue(0);
    for (QComboBox* cb : sente_) cb->setCurrentIndex(0);
    for (QComboBox* cb : gote_) cb->setCurrentIndex(0);
}

void HandsPanel::SetVisible(bool visible) {
    boardNumber_->setVisible(visible);
    for (QLabel* panel : captions_) panel->setVisible(visible);
    for (QComboBox* cb : sente_) cb->setVisible(visible);
    for (QComboBox* cb : gote_) cb->setVisible(visible);
}
