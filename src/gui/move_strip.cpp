/*
 * Builds a row of controls for stepping through a record and reports what the user asks for as
 * signals; it does not decide which move is shown. The owner answers a request by calling
 * ShowMove, which writes the number into both the spin box and the slider with their signals
 * blocked, so that the answer does not raise a new request. For a new record SetRange has to come
 * before ShowMove, because both controls clamp a value to their range. The spin box gets its text
 * from the moveText callback, which must therefore cope with each number in the range, 0 included.
 */
#include "move_strip.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace {

// The move selector's spin box shows the move itself ("11手目 ▲５六歩"), so that a screen reader
// reads the move as the value changes; a number typed in still selects that move.
class MoveSpinBox : public QSpinBox {
public:
    MoveSpinBox(std::function<QString(int)> moveText, std::function<bool(int, Qt::KeyboardModifiers)> windowKey, QWidget* parent)
        : QSpinBox(parent), moveText_(std::move(moveText)), windowKey_(std::move(windowKey)) {
        // Without this, typing 12 would ask for move 1 and then for move 12; now valueChanged
        // waits until the entry is finished.
        setKeyboardTracking(false);
    }

protected:
    QString textFromValue(int value) const override { return moveText_(value); }
    // Reads the digits at the front and stops at the first other character: "11手目 ▲５六歩" gives 11,
    // and the ５ further on is not reached. A text that starts with no digit gives 0.
    int valueFromText(const QString& text) const override {
        QString digits;
        for (QChar ch : text) {
            if (!ch.isDigit()) break;
            digits += QChar(u'0' + ch.digitValue());
        }
        return digits.toInt();
    }
    // The text is acceptable if it is exactly what the box would show for its leading number, or a
    // plain number in the range. With a range of 0 to 120, "12" is acceptable, "999" is
    // intermediate (it may stand while typing but does not count as a value), and "11手目x" is
    // refused. An empty field is intermediate, so that it can be cleared before typing.
    QValidator::State validate(QString& input, int&) const override {
        const QString text = input.trimmed();
        if (text.isEmpty()) return QValidator::Intermediate;
        if (text == textFromValue(valueFromText(text))) return QValidator::Acceptable;
        bool number = false;
        const int n = text.toInt(&number);
        if (!number) return QValidator::Invalid;
        return n >= minimum() && n <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }
    bool event(QEvent* event) override {
        // The record keys of the window are the same here: the edit part does not take them.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            // QSpinBox would pass this event to its edit part, which can claim the key before the
            // window's shortcut sees it. QWidget::event leaves it unclaimed. The keypad flag is
            // removed so that PageUp on the keypad counts as the same key.
            if (windowKey_(key->key(), key->modifiers() & ~Qt::KeypadModifier)) return QWidget::event(event);
        }
        return QSpinBox::event(event);
    }

private:
    std::function<QString(int)> moveText_;
    std::function<bool(int, Qt::KeyboardModifiers)> windowKey_;
};

}  // namespace

MoveStrip::MoveStrip(std::function<QString(int)> moveText, std::function<bool(int, Qt::KeyboardModifiers)> windowKey,
                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MoveStrip"));
    auto* strip = new QHBoxLayout(this);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(2);
    // The tip is also the accessible name, since the captions are only arrows.
    auto stripButton = [this, strip](const char* name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedWidth(30);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        strip->addWidget(b);
        return b;
    };
    firstButton_ = stripButton("FirstMoveB", QStringLiteral("|◀"), QStringLiteral("開始局面 (Ctrl+PageUp)"));
    previousButton_ = stripButton("PrevMoveB", QStringLiteral("◀"), QStringLiteral("1手戻る (PageUp)"));
    selector_ = new MoveSpinBox(std::move(moveText), std::move(windowKey), this);
    selector_->setObjectName(QStringLiteral("MoveSpin"));
    selector_->setAccessibleName(QStringLiteral("手数"));
    selector_->setMinimumWidth(140);
    strip->addWidget(selector_);
    nextButton_ = stripButton("NextMoveB", QStringLiteral("▶"), QStringLiteral("1手進む (PageDown)"));
    lastButton_ = stripButton("LastMoveB", QStringLiteral("▶|"), QStringLiteral("最終局面 (Ctrl+PageDown)"));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("MoveSlider"));
    slider_->setAccessibleName(QStringLiteral("手数"));
    slider_->setFocusPolicy(Qt::NoFocus);  // the spin box beside it is the keyboard's
    strip->addWidget(slider_, 1);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("MoveLabel"));
    label_->setMinimumWidth(130);
    strip->addWidget(label_);
    // 棋譜の点訳: the open record in braille.
    brailleButton_ = new QPushButton(QStringLiteral("点訳(&K)…"), this);  // short: the strip is narrow
    brailleButton_->setObjectName(QStringLiteral("KifuB"));
    brailleButton_->setToolTip(QStringLiteral("棋譜の点訳…"));
    brailleButton_->setAccessibleName(QStringLiteral("棋譜の点訳(K)…"));
    brailleButton_->setFixedWidth(brailleButton_->fontMetrics().horizontalAdvance(brailleButton_->text()) + 16);
    strip->addWidget(brailleButton_);
    label_->hide();  // the spin box shows the move

    connect(brailleButton_, &QPushButton::clicked, this, &MoveStrip::brailleWanted);
    // The selector and the slider both send moveWanted and do not follow each other directly; they
    // agree again when ShowMove is called.
    connect(selector_, &QSpinBox::valueChanged, this, &MoveStrip::moveWanted);
    connect(slider_, &QSlider::valueChanged, this, &MoveStrip::moveWanted);
    connect(firstButton_, &QPushButton::clicked, this, &MoveStrip::firstWanted);
    connect(previousButton_, &QPushButton::clicked, this, &MoveStrip::previousWanted);
    connect(nextButton_, &QPushButton::clicked, this, &MoveStrip::nextWanted);
    connect(lastButton_, &QPushButton::clicked, this, &MoveStrip::lastWanted);
}

// A shorter range clamps the current value: at move 80, a record of 50 moves pulls both controls
// to 50. The blockers keep that from going out as a request. Value 0 stands before the first move,
// so there are last + 1 stops.
void MoveStrip::SetRange(int last) {
    const QSignalBlocker spin(selector_), slider(slider_);
    selector_->setRange(0, last);
    slider_->setRange(0, last);
    slider_->setPageStep(10);
}

void MoveStrip::ShowMove(int n, const QString& text) {
    selector_->blockSignals(true);
    selector_->setValue(n);
    selector_->blockSignals(false);
    slider_->blockSignals(true);
    slider_->setValue(n);
    slider_->blockSignals(false);
    label_->setText(text);
}

// Call this after ShowMove, so that the value announced is the one the selector holds.
void MoveStrip::AnnounceMove(int n) {
    QAccessibleValueChangeEvent event(selector_, n);  // a value set in code is not announced by Qt
    QAccessible::updateAccessibility(&event);
}
