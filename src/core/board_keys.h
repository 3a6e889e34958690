// The keys of the board and of the move selector: one table that every face builds its keys
// from (the desktop its key handlers and shortcuts, the web page its key listener), with the
// key as a name, its label as the README writes it, what it does and the action it stands for.
#pragma once

#include <string_view>
#include <vector>

namespace vorn {

// The keys the table uses. Their names (KeyCodeName) are those of the DOM's KeyboardEvent.code.
enum class BoardKeyCode {
    Left, Right, Up, Down, Space, Return, Enter,  // Enter: the keypad's
    K, R, B, G, S, N, L, P, Digit1, Digit2, F2, PageDown, PageUp
};
std::string_view KeyCodeName(BoardKeyCode code);

enum class KeyScope {
    Board,  // while the board has the focus
    Record  // anywhere in the main window while a record is open
};

enum class KeyAction {
    CursorLeft, CursorRight, CursorUp, CursorDown,
    Press,  // place the chosen piece on the cursor's square, or take the piece off
    ChooseKind,  // argument: the piece button 0..13 (玉 飛 龍 角 馬 金 銀 成銀 桂 成桂 香 成香 歩 と)
    ChooseSente, ChooseGote,
    Describe,  // the whole position in words
    Forward, Back,  // argument: how many moves
    First, Last
};
std::string_view KeyActionName(KeyAction action);  // "cursor-left", "choose-kind" …

struct BoardKey {
    KeyScope scope;
    BoardKeyCode code;
    bool shift = false;
    bool ctrl = false;
    const char* label;  // as the README writes it ("Shift+R")
    const char* does;  // what it does, in Japanese
    KeyAction action;
    int argument = 0;
};

// Every key, one entry each: no two entries share a key and its modifiers.
const std::vector<BoardKey>& BoardKeys();

}  // namespace vorn
