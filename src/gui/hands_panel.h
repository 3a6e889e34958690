// The fields laid over the board view's picture: both hands (the 14 hand selectors, objectNames
// ComboBox1..14, with their captions Panel1..14: the first player's below the board, the
// second player's above it) and the board number (Edit1). They show the document's hands and
// number, and what the user picks there goes into the document.
#pragma once

#include <QObject>
#include <array>

#include "shogi/position.h"

class Document;
class QComboBox;
class QLabel;
class QSpinBox;
class QWidget;

class HandsPanel : public QObject {
    Q_OBJECT
public:
    // The fields are made on `content`, the widget the picture lies on.
    HandsPanel(Document& document, QWidget* content);

    using Hand = std::array<QComboBox*, vorn::kHandKindCount>;
    const Hand& sente() const { return sente_; }  // 先手の持駒, hand order (ComboBox1..7)
    const Hand& gote() const { return gote_; }  // 後手の持駒 (ComboBox8..14)
    const Hand& hand(vorn::Side side) const { return side == vorn::Side::Sente ? sente_ : gote_; }
    const std::array<QLabel*, 2 * vorn::kHandKindCount>& captions() const { return captions_; }  // Panel1..14
    QSpinBox* boardNumber() const { return boardNumber_; }  // with its spinner (UpDown1)

    // Shows the hands and the number of `pos`; the number is written even when the field
    // reads it already (an emptied field then shows it again).
    void Show(const vorn::Position& pos);
    // Every count and the number back to 0, as on a new position.
    void Reset();
    void SetVisible(bool visible);

private:
    // The number as the field reads: a field the user has emptied is 0, not the last number
    // it held.
    int ReadNumber() const;
    // The document has changed: the fields follow where they read otherwise.
    void Follow();

    Document& document_;
    Hand sente_{}, gote_{};
    std::array<QLabel*, 2 * vorn::kHandKindCount> captions_{};
    QSpinBox* boardNumber_ = nullptr;
};
