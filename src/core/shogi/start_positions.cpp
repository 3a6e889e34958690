/*
 * Keeps the table of start positions, finds an entry by either of its names, and builds its board
 * by emptying squares of the even game. The table is made on the first call and kept, so
 * references and pointers into it stay valid from call to call.
 */
#include "shogi/start_positions.h"

#include <array>

#include "shogi/shogi_rules.h"

namespace vorn {

const std::vector<StartPosition>& StartPositions() {
    static const std::vector<StartPosition> table = [] {
        const std::vector<std::pair<int, int>> nimai = {{8, 2}, {2, 2}};
        // `base` comes in by value, so each longer list is an extended copy and the shorter one
        // can still be used. The named lists grow from 2 to 4, 6 and 8 squares this way.
        auto plus = [](std::vector<std::pair<int, int>> base, std::initializer_list<std::pair<int, int>> more) {
            base.insert(base.end(), more);
            return base;
        };
        const auto yonmai = plus(nimai, {{1, 1}, {9, 1}});
        const auto rokumai = plus(yonmai, {{8, 1}, {2, 1}});
        const auto hachimai = plus(rokumai, {{7, 1}, {3, 1}});
        return std::vector<StartPosition>{
            {U"平手", "HIRATE", {}},
            {U"香落ち", "KY", {{1, 1}}},
            {U"右香落ち", "KY_R", {{9, 1}}},
            {U"角落ち", "KA", {{2, 2}}},
            {U"飛車落ち", "HI", {{8, 2}}},
            {U"飛香落ち", "HIKY", {{8, 2}, {1, 1}}},
            {U"二枚落ち", "2", nimai},
            {U"三枚落ち", "3", plus(nimai, {{1, 1}})},
            {U"四枚落ち", "4", yonmai},
            {U"五枚落ち", "5", plus(yonmai, {{8, 1}})},
            {U"左五枚落ち", "5_L", plus(yonmai, {{2, 1}})},
            {U"六枚落ち", "6", rokumai},
            {U"左七枚落ち", "7_L", plus(rokumai, {{3, 1}})},
            {U"右七枚落ち", "7_R", plus(rokumai, {{7, 1}})},
            {U"八枚落ち", "8", hachimai},
            {U"十枚落ち", "10", plus(hachimai, {{6, 1}, {4, 1}})},
        };
    }();
    return table;
}

// The name must match exactly. An unknown one gives nullptr, which the caller has to test for.
const StartPosition* StartPositionOfKifName(std::u32string_view name) {
    for (const StartPosition& s : StartPositions())
        if (s.kifName == name) return &s;
    return nullptr;
}

const StartPosition* StartPositionOfJkfPreset(std::string_view preset) {
    for (const StartPosition& s : StartPositions())
        if (s.jkfPreset == preset) return &s;
    return nullptr;
}

Position StartBoard(const StartPosition& start, int number) {
    Position pos = Board::Start().ToPosition(number);
    // Gote's pieces stand on ranks 1 to 3, so {8, 2} takes the rook and {1, 1} a lance. An empty
    // list leaves the even game.
    for (const auto& [file, rank] : start.removed) pos.Set(Square::At(file, rank), Piece());
    return pos;
}

}  // namespace vorn
