// The standard start positions by table: the even game and the usual handicaps, each with the
// name a KIF 手合割 line and a JKF preset give it, and the squares emptied on the second
// player's (上手's) side.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "shogi/position.h"

namespace vorn {

struct StartPosition {
    std::u32string_view kifName;  // 平手, 香落ち …
    std::string_view jkfPreset;  // HIRATE, KY …
    std::vector<std::pair<int, int>> removed;  // (file, rank) of the pieces taken away
    bool handicap() const { return !removed.empty(); }
};

// In the order KIF writers list them, 平手 first.
const std::vector<StartPosition>& StartPositions();
const StartPosition* StartPositionOfKifName(std::u32string_view name);
const StartPosition* StartPositionOfJkfPreset(std::string_view preset);

// The board of a start (hands empty), with the board number `number`.
Position StartBoard(const StartPosition& start, int number);

}  // namespace vorn
