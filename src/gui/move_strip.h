// The move strip under the board (objectName MoveStrip), shown while a record with moves is
// open: the buttons to the start, a move back, a move on and the end, the move selector whose
// text is the move itself ("11手目 ▲５六歩"), the slider, and 点訳… (the record in braille).
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

class MoveStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;  // what the window grows by while the strip is shown

    // `moveText(n)`: the text of move n; `windowKey`: whether a key is one of the window's
    // record keys (the selector's edit part leaves those to the window).
    MoveStrip(std::function<QString(int)> moveText, std::function<bool(int key, Qt::KeyboardModifiers)> windowKey,
              QWidget* parent);

    // A record of `last` moves: the selector's range.
    void SetRange(int last);
    // Shows move n in the selector, the slider and the label (without asking for it again).
    void ShowMove(int n, const QString& text);
    // Has screen readers read move n where the selector has the focus (Qt does not announce a
    // value set in code).
    void AnnounceMove(int n);

    QSpinBox* selector() const { return selector_; }  // MoveSpin
    QSlider* slider() const { return slider_; }  // MoveSlider
    QLabel* label() const { return label_; }  // MoveLabel
    QPushButton* firstButton() const { return firstButton_; }  // FirstMoveB
    QPushButton* previousButton() const { return previousButton_; }  // PrevMoveB
    QPushButton* nextButton() const { return nextButton_; }  // NextMoveB
    QPushButton* lastButton() const { return lastButton_; }  // LastMoveB
    QPushButton* brailleButton() const { return brailleButton_; }  // KifuB

signals:
    // The user asked for move n (the selector, the slider), or for a step.
    void moveWanted(int n);
    void firstWanted();
    void previousWanted();
    void nextWanted();
    void lastWanted();
    // 点訳…: the open record in braille.
    void brailleWanted();

private:
    QSpinBox* selector_;
    QSlider* slider_;
    QLabel* label_;
    QPushButton *firstButton_, *previousButton_, *nextButton_, *lastButton_, *brailleButton_;
};
