/*
 * Turns mouse presses and board keys into edits of the position, and settles what a screen reader
 * hears afterwards. Both routes meet in PressBoard, because a key press on the cursor's square is
 * first converted into a pixel. Keys are looked up in one static table built from the core's,
 * whose entries carry the action to run. BoardKey runs that action, then refreshes the board's
 * name, speech and painting; a message that must follow the square's own announcement waits in
 * spokenAfter_ until then.
 */
#include "board_editing.h"

#include <algorithm>
#include <utility>

#include "board_view.h"
#include "document.h"
#include "piece_chooser.h"

BoardEditing::BoardEditing(BoardView& board, PieceChooser& pieces, Document& document, Hooks hooks, QObject* parent)
    : QObject(parent), board_(board), pieces_(pieces), document_(document), hooks_(std::move(hooks)) {}

QString BoardEditing::ChosenPiece() const { return pieces_.Spoken(); }

void BoardEditing::PressBoard(int x, int y) {
    // Has to come before the edit: SetMode repaints the canvas as a board, and PressSquare then
    // draws its piece onto that picture.
    if (board_.mode() == ViewMode::Dots) board_.SetMode(ViewMode::Board);
    // Asked before leaveRecord, while the record can still be open. With the board focused nothing
    // is said here, since PressCursor queues the same words to follow the square.
    if (document_.HasRecord() && !board_.hasFocus()) hooks_.say(QStringLiteral("棋譜を閉じました"));
    hooks_.leaveRecord();  // an edited position is no longer one of the record's
    // A press on a grid line or outside the squares gives no square. The view has still been
    // switched and the record left, but the position stays as it was.
    if (const std::optional<vorn::Square> square = board_.SquareAt(x, y)) board_.PressSquare(*square);
    board_.UpdateName();
    // PressSquare changes the canvas without scheduling a repaint, so the widget has to be told
    // here.
    board_.update();
}

void BoardEditing::PressCursor() {
    using G = BoardGeometry;
    // Read before the press, because the comparison after it is what shows that this press closed
    // the record.
    const bool hadRecord = document_.HasRecord();
    const vorn::Square cursor = board_.cursor();
    // Goes through pixels so that keyboard and mouse share one path. At scale 1, column 4 and row
    // 4 give (177, 300), well inside the limits 159 to 195 and 282 to 318 that SquareAt tests.
    PressBoard(static_cast<int>(G::CenterX(cursor.column()) * board_.scaleX()),
               static_cast<int>(G::CenterY(cursor.row()) * board_.scaleY()));
    if (hadRecord && !document_.HasRecord()) spokenAfter_ = QStringLiteral("棋譜を閉じました");
}

namespace {

// A code without a case here ends as Key_unknown, so a new key in the core's table needs a line in
// this switch too.
Qt::Key QtKeyOf(vorn::BoardKeyCode code) {
    using C = vorn::BoardKeyCode;
    switch (code) {
        case C::Left: return Qt::Key_Left;
        case C::Right: return Qt::Key_Right;
        case C::Up: return Qt::Key_Up;
        case C::Down: return Qt::Key_Down;
        case C::Space: return Qt::Key_Space;
        case C::Return: return Qt::Key_Return;
        case C::Enter: return Qt::Key_Enter;
        case C::K: return Qt::Key_K;
        case C::R: return Qt::Key_R;
        case C::B: return Qt::Key_B;
        case C::G: return Qt::Key_G;
        case C::S: return Qt::Key_S;
        case C::N: return Qt::Key_N;
        case C::L: return Qt::Key_L;
        case C::P: return Qt::Key_P;
        case C::Digit1: return Qt::Key_1;
        case C::Digit2: return Qt::Key_2;
        case C::F2: return Qt::Key_F2;
        case C::PageDown: return Qt::Key_PageDown;
        case C::PageUp: return Qt::Key_PageUp;
    }
    return Qt::Key_unknown;
}

}  // namespace

std::function<void(BoardEditing&)> BoardEditing::ActionOf(const vorn::BoardKey& key) {
    using A = vorn::KeyAction;
    using E = BoardEditing;
    // Captured by value below, because the actions live on in the static table long after this
    // call.
    const int n = key.argument;
    switch (key.action) {
        case A::CursorLeft: return [](E& e) { e.board_.MoveCursor(-1, 0); };
        case A::CursorRight: return [](E& e) { e.board_.MoveCursor(1, 0); };
        case A::CursorUp: return [](E& e) { e.board_.MoveCursor(0, -1); };
        case A::CursorDown: return [](E& e) { e.board_.MoveCursor(0, 1); };
        case A::Press: return [](E& e) { e.PressCursor(); };
        case A::ChooseKind:
            return [n](E& e) {
                if (const std::optional<vorn::Kind> kind = vorn::KindAt(n)) e.pieces_.ChooseKind(*kind);
            };
        case A::ChooseSente: return [](E& e) { e.pieces_.ChooseSide(vorn::Side::Sente); };
        case A::ChooseGote: return [](E& e) { e.pieces_.ChooseSide(vorn::Side::Gote); };
        case A::Describe: return [](E& e) { e.board_.DescribePositionAloud(); };
        // The target is passed on as computed, without clamping: at move 3, Back with n = 10 asks
        // the hook for -7.
        case A::Forward: return [n](E& e) { e.hooks_.selectMove(e.document_.moveIndex() + n); };
        case A::Back: return [n](E& e) { e.hooks_.selectMove(e.document_.moveIndex() - n); };
        case A::First: return [](E& e) { e.hooks_.selectMove(0); };
        case A::Last: return [](E& e) { e.hooks_.selectMove(e.document_.lastMove()); };
    }
    return [](E&) {};
}

// The core's table (board_keys), with the keys and actions of this window.
const std::vector<BoardEditing::KeyUse>& BoardEditing::Keys() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<KeyUse> keys = [] {
        std::vector<KeyUse> list;
        for (const vorn::BoardKey& key : vorn::BoardKeys()) {
            Qt::KeyboardModifiers modifiers = Qt::NoModifier;
            if (key.shift) modifiers |= Qt::ShiftModifier;
            if (key.ctrl) modifiers |= Qt::ControlModifier;
            list.push_back({key.scope == vorn::KeyScope::Board ? KeyUse::Board : KeyUse::Record, QtKeyOf(key.code), modifiers,
                            key.label, key.does, ActionOf(key)});
        }
        return list;
    }();
    return keys;
}

// Modifiers must match exactly, so the caller strips KeypadModifier first, as BoardView::event
// does.
bool BoardEditing::Owns(KeyUse::Scope scope, int key, Qt::KeyboardModifiers modifiers) {
    const auto& keys = Keys();
    return std::any_of(keys.begin(), keys.end(),
                       [&](const KeyUse& use) { return use.scope == scope && use.key == key && use.modifiers == modifiers; });
}

bool BoardEditing::BoardKey(int key, Qt::KeyboardModifiers modifiers) {
    // Qt marks keys of the numeric keypad with this flag, and the exact comparison below would
    // otherwise miss them.
    modifiers &= ~Qt::KeypadModifier;
    // K and G have no promoted form: with Shift they are the same piece.
    if ((key == Qt::Key_K || key == Qt::Key_G) && modifiers == Qt::ShiftModifier) modifiers = Qt::NoModifier;
    const auto& keys = Keys();
    // Record keys are skipped, so they return false here and the board passes them on to QWidget's
    // handling.
    const auto it = std::find_if(keys.begin(), keys.end(), [&](const KeyUse& use) {
        return use.scope == KeyUse::Board && use.key == key && use.modifiers == modifiers;
    });
    if (it == keys.end()) return false;
    // Taken before the action runs, to tell afterwards whether the key changed the chosen piece.
    const QString chosen = ChosenPiece();
    it->act(*this);
    // DescribePositionAloud has just set the description and spoken the position; going on would
    // overwrite the one and talk over the other.
    if (key == Qt::Key_F2) return true;
    board_.UpdateName();
    // Choosing the piece already chosen counts as no change, so the square is read instead. The
    // exchange empties spokenAfter_ as it is used, so its message is heard once.
    if (ChosenPiece() != chosen)  // a piece or side key: the piece that Space places is said
        board_.SayAtCursor(QStringLiteral("置く駒 ") + ChosenPiece());
    else
        board_.AnnounceCursor(std::exchange(spokenAfter_, QString()));
    // MoveCursor just stores the new square; the frame around it moves when the widget repaints.
    board_.update();
    return true;
}
