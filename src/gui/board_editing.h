// Editing the position on the board with the mouse and the keyboard: a press on a square, and
// every key of the board and of the move selector in one table (the key handlers, the board's
// description and the README's list are this table; its keys, labels and actions are the
// core's, board_keys, which the web page takes as well).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "board_keys.h"

class BoardView;
class Document;
class PieceChooser;

class BoardEditing : public QObject {
    Q_OBJECT
public:
    // What the window does for it.
    struct Hooks {
        std::function<void()> leaveRecord;  // an edited position is no longer one of the record's
        std::function<void(int)> selectMove;  // the record's move n is shown
        std::function<void(const QString&)> say;  // read by screen readers at once
    };

    BoardEditing(BoardView& board, PieceChooser& pieces, Document& document, Hooks hooks, QObject* parent);

    // Every key of the board and of the move selector. Board keys act while the board has the
    // focus; record keys anywhere in the main window while a record is open.
    struct KeyUse {
        enum Scope { Board, Record } scope;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* keyName;  // as the README writes it
        const char* does;  // what it does, in Japanese
        std::function<void(BoardEditing&)> act;
    };
    static const std::vector<KeyUse>& Keys();
    // Whether the key is one of the table's in `scope`.
    static bool Owns(KeyUse::Scope scope, int key, Qt::KeyboardModifiers modifiers);

    // What the board's keys do with the cursor: arrows move it, Space/Enter press it, letters
    // choose the piece (K R B G S N L P; with Shift the promoted piece), 1 and 2 the side; F2
    // describes the whole position. True when the key was the board's.
    bool BoardKey(int key, Qt::KeyboardModifiers modifiers);
    // The piece Space places: "先手 歩".
    QString ChosenPiece() const;
    // A press on the picture at image pixel (x, y): back to the board view, and a square edited.
    void PressBoard(int x, int y);

private:
    // What a key of the core's table does here.
    static std::function<void(BoardEditing&)> ActionOf(const vorn::BoardKey& key);
    // Space or Enter on the board: a press on the cursor's square.
    void PressCursor();

    BoardView& board_;
    PieceChooser& pieces_;
    Document& document_;
    Hooks hooks_;
    QString spokenAfter_;  // said after the square once, when the board's key changed more
};
