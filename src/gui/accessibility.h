// What screen readers get beyond Qt's own accessible interfaces: the board's 81 squares (and the
// preview's lines) as children of their widget, hand selectors and drop-down lists named by their captions (Qt names a
// combo box by its value on Linux), and short spoken messages.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "shogi/types.h"

class QAccessibleEvent;
class QAbstractSpinBox;
class QComboBox;
class QLineEdit;
class QProgressBar;

// Installs the interfaces below, once; before the first widget is asked for its interface.
void InstallAccessibleInterfaces();

// A widget whose accessible children are items of its own (a board's squares, the lines of a
// preview): `text(i)` is what child i says, `rect(i)` its place in the widget, `focused()` the
// child under the keyboard's cursor.
struct ChildSource {
    int count = 0;
    std::function<QString(int)> text;
    std::function<QRect(int)> rect;
    std::function<int()> focused;
};
// Gives `widget` its children.
void SetChildSource(QWidget* widget, ChildSource source);
// Tells screen readers that child `index` of `widget` has the focus, and has them read it:
// `spoken` instead of its own text when given. The child is given afresh, so that a screen
// reader reads it again even when the cursor has not moved.
void FocusChild(QWidget* widget, int index, const QString& spoken = {});

// A board whose accessible children are its 81 squares, in reading order (rank 一 from file 9 to
// file 1, then rank 二 …): `text(square)` is what a square says, `rect(square)` its place in the
// widget, `focused()` the square under the keyboard's cursor.
struct SquareSource {
    std::function<QString(vorn::Square)> text;
    std::function<QRect(vorn::Square)> rect;
    std::function<vorn::Square()> focused;
};
// Gives `widget` (a board view) its squares.
void SetSquareSource(QWidget* widget, SquareSource source);
// FocusChild for `square` of a board.
void FocusSquare(QWidget* widget, vorn::Square square, const QString& spoken = {});

// Raises `event` for screen readers: what the window's own code tells them goes through here,
// and an observer given (a test's) sees it first, even while Qt, with no screen reader on (as
// offscreen), hands its own update handler nothing. Returns the observer before.
using AccessibleEventObserver = void (*)(QAccessibleEvent* event);
AccessibleEventObserver ObserveAccessibleEvents(AccessibleEventObserver observer);
void RaiseAccessibleEvent(QAccessibleEvent& event);

// A drop-down list read with its own name (the caption beside it) and its current item as the
// value (an item's Qt::AccessibleTextRole, where it has one, as it is read); `asCount`: a number
// chosen from 0..n, read as a spin box with that value.
void NameList(QComboBox* list, const QString& name, bool asCount = false);

// A line edit that Orca reads on the first Tab into it: its text is selected after the focus
// has been told, not before (Orca took that selection's caret move for the focus, unread).
void ReadOnFirstTab(QLineEdit* field);
// The same of a spin box: its number is read whole, not as the selection Qt makes on Tab.
void ReadOnFirstTab(QAbstractSpinBox* field);

// An edit field read with its name (read on the first Tab, as above), and as "未選択" while it holds `untouched` (empty: nothing
// chosen yet; its placeholder is no value).
void NameField(QLineEdit* field, const QString& name, const QString& untouched);

// The push buttons of `window` for keyboard users: Enter on a focused button presses it, as
// Space does (they are no default buttons, and outside a dialog Qt has none, so Enter would
// otherwise do nothing there); a name given for screen readers keeps the button's Alt letter as
// Qt speaks a caption ("保存(&A)…" named "保存" is read "保存(A)").
void KeyboardButtons(QWidget* window);

// The name a screen reader speaks for a button with caption `caption` named `name`: the name
// with the caption's Alt letter, where it does not say it already.
QString NameWithAltLetter(const QString& name, const QString& caption);

// A progress bar whose value screen readers get as `text` ("3 / 5 頁"), with the bar's numbers;
// a new text is raised as a change of the value.
void SetProgressText(QProgressBar* bar, const QString& text);

// Activates `window` and waits, a second at most, until it is the active window: a message
// opened while the window system still moves the focus between windows (one just closed) can
// lose it, and screen readers then read the window behind instead of the message.
void AwaitActiveWindow(QWidget* window);

// An invisible notification in a window: screen readers read what `Say` gives at once,
// wherever the focus is.
class Announcer : public QWidget {
    Q_OBJECT
public:
    explicit Announcer(QWidget* parent);
    void Say(const QString& text);
    const QString& lastText() const { return text_; }

private:
    QString text_;
};
