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
    if (board_.mode() == ViewMode::Dots) board_.SetMode(ViewMode::Board);
    if (document_.HasRecord() && !board_.hasFocus()) hooks_.say(QStringLiteral("棋譜を閉じました"));
    hooks_.leaveRecord();  // an edited position is no longer one of the record's
    if (const std::optional<vorn::Square> square = board_.SquareAt(x, y)) board_.PressSquare(*square);
    board_.UpdateName();
    board_.update();
}

void BoardEditing::PressCursor() {
    using G = BoardGeometry;
    const bool hadRecord = document_.HasRecord();
    const vorn::Square cursor = board_.cursor();
    PressBoard(static_cast<int>(G::CenterX(cursor.column()) * board_.scaleX()),
               static_cast<int>(G::CenterY(cursor.row()) * board_.scaleY()));
    if (hadRecord && !document_.HasRecord()) spokenAfter_ = QStringLiteral("棋譜を閉じました");
}

const std::vector<BoardEditing::KeyUse>& BoardEditing::Keys() {
    using K = KeyUse;
    using E = BoardEditing;
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    static const std::vector<KeyUse> keys = {
        {K::Board, Qt::Key_Left, none, "←", "カーソルを左のマスへ", [](E& e) { e.board_.MoveCursor(-1, 0); }},
        {K::Board, Qt::Key_Right, none, "→", "カーソルを右のマスへ", [](E& e) { e.board_.MoveCursor(1, 0); }},
        {K::Board, Qt::Key_Up, none, "↑", "カーソルを上のマスへ", [](E& e) { e.board_.MoveCursor(0, -1); }},
        {K::Board, Qt::Key_Down, none, "↓", "カーソルを下のマスへ", [](E& e) { e.board_.MoveCursor(0, 1); }},
        {K::Board, Qt::Key_Space, none, "Space", "駒を置く・取る", [](E& e) { e.PressCursor(); }},
        {K::Board, Qt::Key_Return, none, "Enter", "駒を置く・取る", [](E& e) { e.PressCursor(); }},
        {K::Board, Qt::Key_Enter, none, "Enter", "駒を置く・取る", [](E& e) { e.PressCursor(); }},
        {K::Board, Qt::Key_K, none, "K", "玉を選ぶ", [](E& e) { e.pieces_.ChooseKind(0); }},
        {K::Board, Qt::Key_R, none, "R", "飛を選ぶ", [](E& e) { e.pieces_.ChooseKind(1); }},
        {K::Board, Qt::Key_R, shift, "Shift+R", "龍を選ぶ", [](E& e) { e.pieces_.ChooseKind(2); }},
        {K::Board, Qt::Key_B, none, "B", "角を選ぶ", [](E& e) { e.pieces_.ChooseKind(3); }},
        {K::Board, Qt::Key_B, shift, "Shift+B", "馬を選ぶ", [](E& e) { e.pieces_.ChooseKind(4); }},
        {K::Board, Qt::Key_G, none, "G", "金を選ぶ", [](E& e) { e.pieces_.ChooseKind(5); }},
        {K::Board, Qt::Key_S, none, "S", "銀を選ぶ", [](E& e) { e.pieces_.ChooseKind(6); }},
        {K::Board, Qt::Key_S, shift, "Shift+S", "成銀を選ぶ", [](E& e) { e.pieces_.ChooseKind(7); }},
        {K::Board, Qt::Key_N, none, "N", "桂を選ぶ", [](E& e) { e.pieces_.ChooseKind(8); }},
        {K::Board, Qt::Key_N, shift, "Shift+N", "成桂を選ぶ", [](E& e) { e.pieces_.ChooseKind(9); }},
        {K::Board, Qt::Key_L, none, "L", "香を選ぶ", [](E& e) { e.pieces_.ChooseKind(10); }},
        {K::Board, Qt::Key_L, shift, "Shift+L", "成香を選ぶ", [](E& e) { e.pieces_.ChooseKind(11); }},
        {K::Board, Qt::Key_P, none, "P", "歩を選ぶ", [](E& e) { e.pieces_.ChooseKind(12); }},
        {K::Board, Qt::Key_P, shift, "Shift+P", "と金を選ぶ", [](E& e) { e.pieces_.ChooseKind(13); }},
        {K::Board, Qt::Key_1, none, "1", "先手の駒にする", [](E& e) { e.pieces_.ChooseSide(vorn::Side::Sente); }},
        {K::Board, Qt::Key_2, none, "2", "後手の駒にする", [](E& e) { e.pieces_.ChooseSide(vorn::Side::Gote); }},
        {K::Board, Qt::Key_F2, none, "F2", "局面全体を読み上げ、クリップボードにも入れる",
         [](E& e) { e.board_.DescribePositionAloud(); }},
        {K::Record, Qt::Key_PageDown, none, "PageDown", "1手進む",
         [](E& e) { e.hooks_.selectMove(e.document_.moveIndex() + 1); }},
        {K::Record, Qt::Key_PageUp, none, "PageUp", "1手戻る", [](E& e) { e.hooks_.selectMove(e.document_.moveIndex() - 1); }},
        {K::Record, Qt::Key_PageDown, shift, "Shift+PageDown", "10手進む",
         [](E& e) { e.hooks_.selectMove(e.document_.moveIndex() + 10); }},
        {K::Record, Qt::Key_PageUp, shift, "Shift+PageUp", "10手戻る",
         [](E& e) { e.hooks_.selectMove(e.document_.moveIndex() - 10); }},
        {K::Record, Qt::Key_PageUp, ctrl, "Ctrl+PageUp", "開始局面", [](E& e) { e.hooks_.selectMove(0); }},
        {K::Record, Qt::Key_PageDown, ctrl, "Ctrl+PageDown", "最終局面",
         [](E& e) { e.hooks_.selectMove(e.document_.lastMove()); }},
    };
    return keys;
}

bool BoardEditing::Owns(KeyUse::Scope scope, int key, Qt::KeyboardModifiers modifiers) {
    const auto& keys = Keys();
    return std::any_of(keys.begin(), keys.end(),
                       [&](const KeyUse& use) { return use.scope == scope && use.key == key && use.modifiers == modifiers; });
}

bool BoardEditing::BoardKey(int key, Qt::KeyboardModifiers modifiers) {
    modifiers &= ~Qt::KeypadModifier;
    // K and G have no promoted form: with Shift they are the same piece.
    if ((key == Qt::Key_K || key == Qt::Key_G) && modifiers == Qt::ShiftModifier) modifiers = Qt::NoModifier;
    const auto& keys = Keys();
    const auto it = std::find_if(keys.begin(), keys.end(), [&](const KeyUse& use) {
        return use.scope == KeyUse::Board && use.key == key && use.modifiers == modifiers;
    });
    if (it == keys.end()) return false;
    const QString chosen = ChosenPiece();
    it->act(*this);
    if (key == Qt::Key_F2) return true;
    board_.UpdateName();
    if (ChosenPiece() != chosen)  // a piece or side key: the piece that Space places is said
        board_.SayAtCursor(QStringLiteral("置く駒 ") + ChosenPiece());
    else
        board_.AnnounceCursor(std::exchange(spokenAfter_, QString()));
    board_.update();
    return true;
}
