#include "board_keys.h"

#include <array>

namespace vorn {

std::string_view KeyCodeName(BoardKeyCode code) {
    static constexpr std::array<std::string_view, 20> names = {
        "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Space", "Enter", "NumpadEnter", "KeyK", "KeyR", "KeyB",
        "KeyG",      "KeyS",       "KeyN",    "KeyL",      "KeyP",  "Digit1", "Digit2",     "F2",   "PageDown", "PageUp"};
    return names[static_cast<size_t>(code)];
}

std::string_view KeyActionName(KeyAction action) {
    static constexpr std::array<std::string_view, 13> names = {
        "cursor-left", "cursor-right", "cursor-up", "cursor-down", "press",   "choose-kind", "choose-sente",
        "choose-gote", "describe",     "forward",   "back",        "first",   "last"};
    return names[static_cast<size_t>(action)];
}

const std::vector<BoardKey>& BoardKeys() {
    using C = BoardKeyCode;
    using A = KeyAction;
    constexpr KeyScope board = KeyScope::Board, record = KeyScope::Record;
    static const std::vector<BoardKey> keys = {
        {board, C::Left, false, false, "←", "カーソルを左のマスへ", A::CursorLeft},
        {board, C::Right, false, false, "→", "カーソルを右のマスへ", A::CursorRight},
        {board, C::Up, false, false, "↑", "カーソルを上のマスへ", A::CursorUp},
        {board, C::Down, false, false, "↓", "カーソルを下のマスへ", A::CursorDown},
        {board, C::Space, false, false, "Space", "駒を置く・取る", A::Press},
        {board, C::Return, false, false, "Enter", "駒を置く・取る", A::Press},
        {board, C::Enter, false, false, "Enter", "駒を置く・取る", A::Press},
        {board, C::K, false, false, "K", "玉を選ぶ", A::ChooseKind, 0},
        {board, C::R, false, false, "R", "飛を選ぶ", A::ChooseKind, 1},
        {board, C::R, true, false, "Shift+R", "龍を選ぶ", A::ChooseKind, 2},
        {board, C::B, false, false, "B", "角を選ぶ", A::ChooseKind, 3},
        {board, C::B, true, false, "Shift+B", "馬を選ぶ", A::ChooseKind, 4},
        {board, C::G, false, false, "G", "金を選ぶ", A::ChooseKind, 5},
        {board, C::S, false, false, "S", "銀を選ぶ", A::ChooseKind, 6},
        {board, C::S, true, false, "Shift+S", "成銀を選ぶ", A::ChooseKind, 7},
        {board, C::N, false, false, "N", "桂を選ぶ", A::ChooseKind, 8},
        {board, C::N, true, false, "Shift+N", "成桂を選ぶ", A::ChooseKind, 9},
        {board, C::L, false, false, "L", "香を選ぶ", A::ChooseKind, 10},
        {board, C::L, true, false, "Shift+L", "成香を選ぶ", A::ChooseKind, 11},
        {board, C::P, false, false, "P", "歩を選ぶ", A::ChooseKind, 12},
        {board, C::P, true, false, "Shift+P", "と金を選ぶ", A::ChooseKind, 13},
        {board, C::Digit1, false, false, "1", "先手の駒にする", A::ChooseSente},
        {board, C::Digit2, false, false, "2", "後手の駒にする", A::ChooseGote},
        {board, C::F2, false, false, "F2", "局面全体を読み上げ、クリップボードにも入れる", A::Describe},
        {record, C::PageDown, false, false, "PageDown", "1手進む", A::Forward, 1},
        {record, C::PageUp, false, false, "PageUp", "1手戻る", A::Back, 1},
        {record, C::PageDown, true, false, "Shift+PageDown", "10手進む", A::Forward, 10},
        {record, C::PageUp, true, false, "Shift+PageUp", "10手戻る", A::Back, 10},
        {record, C::PageUp, false, true, "Ctrl+PageUp", "開始局面", A::First},
        {record, C::PageDown, false, true, "Ctrl+PageDown", "最終局面", A::Last},
    };
    return keys;
}

}  // namespace vorn
