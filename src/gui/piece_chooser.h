// The piece a press on the board places: the side (RadioGroup1: SenteRB 先手, GoteRB 後手) and
// the piece (RadioGroup2 with OuRB … HuNariRB, the promoted forms on the rows of their pieces).
// Exactly one side and one piece are chosen at any time.
#pragma once

#include <QObject>
#include <QString>
#include <array>

#include "board_view.h"
#include "shogi/position.h"

class QGroupBox;
class QRadioButton;
class QWidget;

class PieceChooser : public QObject {
    Q_OBJECT
public:
    // The controls are made on `form` at their design places.
    explicit PieceChooser(QWidget* form);

    // The side, the kind and the caption of the piece chosen.
    PieceChoice Choice() const;
    // The piece as it is said: "先手 歩".
    QString Spoken() const;
    void ChooseKind(vorn::Kind kind);
    void ChooseSide(vorn::Side side);

    QGroupBox* sideGroup() const { return sideGroup_; }  // RadioGroup1
    QRadioButton* senteButton() const { return senteButton_; }
    QRadioButton* goteButton() const { return goteButton_; }
    QGroupBox* pieceGroup() const { return pieceGroup_; }  // RadioGroup2
    const std::array<QRadioButton*, vorn::kKindCount>& pieceButtons() const { return pieceButtons_; }

private:
    QGroupBox *sideGroup_, *pieceGroup_;
    QRadioButton *senteButton_, *goteButton_;
    std::array<QRadioButton*, vorn::kKindCount> pieceButtons_{};
};
