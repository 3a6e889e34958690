// CSA records: P lines or PI for the start, "+7776FU" moves, "%TORYO" endings.
#include "records/record_reading.h"

#include <algorithm>
#include <array>
#include <utility>

#include "records/kif_reader.h"

namespace vorn::record_reading {

Result<GameRecord> ReadCsa(const DecodedText& text, std::string_view path) {
    const std::string_view bytes = text.text();
    std::string why;
    Builder b;
    size_t moveLines = 0;  // room for the moves, one a line as they are mostly written
    ForEachLine(bytes, [&](std::string_view line) { moveLines += line.size() >= 7 && (line[0] == '+' || line[0] == '-'); });
    b.record.moves.reserve(moveLines);
    Board setup;
    setup.SetToMove(Side::Sente);
    bool started = false, anyPosition = false;
    int lineNo = 0;
    bool stop = false;
    std::array<Hand, 2> overLine{};  // the line where each kind of a hand went beyond the set
    auto start = [&] {
        if (started) return;
        for (const Side side : {Side::Sente, Side::Gote})
            if (const std::optional<HandKind> h = OverfullHand(setup, side)) {
                why = HandCountFault("CSA の " + std::to_string(overLine[side == Side::Sente ? 0 : 1][*h]) + "行目の" +
                                         std::string(SideName(side)) + "の持駒",
                                     *h, setup.Hand(side, *h));
                stop = true;
                return;
            }
        Position pos = setup.ToPosition(BoardNumberFromPath(path));
        b.Start(pos, setup.toMove());
        b.board = setup;
        b.record.startBoard = setup;
        started = true;
    };
    ForEachLine(bytes, [&](std::string_view line) {
        ++lineNo;
        if (stop) return;
        if (!line.empty() && line[0] == '\'') return;  // a comment
        size_t from = 0;
        while (from <= line.size() && !stop) {
            size_t comma = line.find(',', from);
            if (comma == std::string_view::npos) comma = line.size();
            std::string_view st = line.substr(from, comma - from);
            from = comma + 1;
            while (!st.empty() && (st.back() == ' ' || st.back() == '\t')) st.remove_suffix(1);
            if (st.empty()) continue;
            if (st == "PI" || st.substr(0, 2) == "PI") {
                setup = Board::Start();
                for (size_t i = 2; i + 4 <= st.size(); i += 4) {
                    const int f = st[i] - '0', r = st[i + 1] - '0';
                    if (f >= 1 && f <= 9 && r >= 1 && r <= 9) setup.Set(Square::At(f, r), Piece());
                }
                anyPosition = true;
            } else if (st.size() >= 2 && st[0] == 'P' && st[1] >= '1' && st[1] <= '9') {
                const int rank = st[1] - '0';
                for (int c = 0; c < 9; ++c) {
                    const size_t at = 2 + 3 * static_cast<size_t>(c);
                    if (at + 3 > st.size()) break;
                    const std::string_view cell = st.substr(at, 3);
                    const std::optional<Kind> kind = KindOfCsa(cell.substr(1));
                    setup.Set(Square::At(9 - c, rank), !kind || (cell[0] != '+' && cell[0] != '-')
                                                           ? Piece()
                                                           : Piece::From(cell[0] == '+' ? Side::Sente : Side::Gote, *kind));
                }
                anyPosition = true;
            } else if (st.size() >= 2 && st[0] == 'P' && (st[1] == '+' || st[1] == '-')) {
                const Side side = st[1] == '+' ? Side::Sente : Side::Gote;
                for (size_t i = 2; i + 4 <= st.size(); i += 4) {
                    const int f = st[i] - '0', r = st[i + 1] - '0';
                    const std::string_view name = st.substr(i + 2, 2);
                    if (f == 0 && r == 0 && name == "AL") {
                        // Every piece not yet placed goes to this hand.
                        constexpr Hand full = {{2, 2, 4, 4, 4, 4, 18}};
                        Hand used{};
                        for (int ff = 1; ff <= 9; ++ff)
                            for (int rr = 1; rr <= 9; ++rr)
                                if (const Piece piece = setup.At(Square::At(ff, rr));
                                    !piece.IsEmpty() && piece.kind() != Kind::OU)
                                    ++used[*HandKindOf(piece.kind())];
                        for (const HandKind h : kHandKindsInOrder)
                            used[h] += setup.Hand(Side::Sente, h) + setup.Hand(Side::Gote, h);
                        for (const HandKind h : kHandKindsInOrder)
                            setup.SetHand(side, h, setup.Hand(side, h) + std::max(0, full[h] - used[h]));
                        continue;
                    }
                    const std::optional<Kind> kind = KindOfCsa(name);
                    if (!kind) continue;
                    if (f == 0 && r == 0) {
                        if (const std::optional<HandKind> h = HandKindOf(*kind)) {
                            setup.SetHand(side, *h, setup.Hand(side, *h) + 1);
                            int& over = overLine[side == Side::Sente ? 0 : 1][*h];
                            if (setup.Hand(side, *h) > MochiMax(*h) && !over) over = lineNo;
                        }
                    } else if (f >= 1 && f <= 9 && r >= 1 && r <= 9) {
                        setup.Set(Square::At(f, r), Piece::From(side, *kind));
                    }
                }
                anyPosition = true;
            } else if (st == "+" || st == "-") {
                setup.SetToMove(st == "+" ? Side::Sente : Side::Gote);
                anyPosition = true;
                start();
            } else if ((st[0] == '+' || st[0] == '-') && st.size() >= 7) {
                if (!started) {
                    if (!anyPosition) setup = Board::Start();
                    setup.SetToMove(st[0] == '+' ? Side::Sente : Side::Gote);
                    start();
                    if (stop) break;  // a start that cannot be read
                }
                const int ff = st[1] - '0', fr = st[2] - '0', tf = st[3] - '0', tr = st[4] - '0';
                const std::optional<Kind> named = KindOfCsa(st.substr(5, 2));
                const Side side = st[0] == '+' ? Side::Sente : Side::Gote;
                bool ok = named && tf >= 1 && tf <= 9 && tr >= 1 && tr <= 9 && side == b.board.toMove();
                const Kind after = named.value_or(Kind::OU);
                const Square from = Square::At(ff, fr), to = Square::At(tf, tr);
                Move move;
                if (ok && ff == 0 && fr == 0) {
                    move = Move::Drop(to, after);
                } else if (ok && from.IsValid() && !b.board.At(from).IsEmpty()) {
                    const Kind before = b.board.At(from).kind();
                    move = {from, to, before, before != after};
                    // The code names the piece that moves, or its promoted form when it promotes.
                    ok = after == before || (CanPromote(before) && after == Promoted(before));
                } else {
                    ok = false;
                }
                if (!ok) {
                    b.Stop(lineNo, "読めない指し手です: " + Excerpt(st));
                    stop = true;
                } else if (!b.Play(move, lineNo, st)) {
                    stop = true;
                }
            } else if (st[0] == '%') {
                if (!started && anyPosition) start();
                b.record.end = Excerpt(st.substr(1));
                stop = true;
            }
        }
    });
    if (!started && anyPosition) start();
    if (!why.empty() || !started) return NoStart(path, std::move(why));
    SetEnding(b.record);
    return std::move(b.record);
}

}  // namespace vorn::record_reading
