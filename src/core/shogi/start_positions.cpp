#include "shogi/start_positions.h"

#include <array>

namespace vorn {

const std::vector<StartPosition>& StartPositions() {
    static const std::vector<StartPosition> table = [] {
        const std::vector<std::pair<int, int>> nimai = {{8, 2}, {2, 2}};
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
    Position pos;
    pos.number = number;
    // Back rank from file 9 to file 1: 香 桂 銀 金 玉 金 銀 桂 香.
    constexpr std::array<Kind, 9> backRank = {Kind::KY, Kind::KE, Kind::GI, Kind::KI, Kind::OU, Kind::KI, Kind::GI, Kind::KE, Kind::KY};
    for (int c = 0; c < 9; ++c) {
        pos.Ban[c][0] = Piece::From(Side::Gote, backRank[c]);
        pos.Ban[c][2] = Piece::From(Side::Gote, Kind::FU);
        pos.Ban[c][6] = Piece::From(Side::Sente, Kind::FU);
        pos.Ban[c][8] = Piece::From(Side::Sente, backRank[c]);
    }
    pos.Set(Square::At(8, 2), Piece::From(Side::Gote, Kind::HI));
    pos.Set(Square::At(2, 2), Piece::From(Side::Gote, Kind::KA));
    pos.Set(Square::At(8, 8), Piece::From(Side::Sente, Kind::KA));
    pos.Set(Square::At(2, 8), Piece::From(Side::Sente, Kind::HI));
    for (const auto& [file, rank] : start.removed) pos.Set(Square::At(file, rank), Piece());
    return pos;
}

}  // namespace vorn
