// The move generator against published perft counts, SFEN and USI notation, and written moves.
#include <gtest/gtest.h>

#include "shogi/shogi_rules.h"

using namespace vorn;

TEST(ShogiRules, PerftFromTheStartAndAMidGamePosition) {
    struct Case {
        const char* sfen;
        std::vector<uint64_t> counts;  // depth 1, 2, …
    };
    const Case cases[] = {
        {"lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1", {30, 900, 25470, 719731}},
        {"l6nl/5+P1gk/2np1S3/p1p4Pp/3P2Sp1/1PPb2P1P/P5GS1/R8/LN4bKL w RGgsn5p 1", {207, 28684, 4809015}},
    };
    for (const Case& c : cases) {
        std::optional<Board> board = ParseSfen(c.sfen);
        ASSERT_TRUE(board) << c.sfen;
        EXPECT_EQ(ToSfen(*board), c.sfen);
        for (size_t d = 0; d < c.counts.size(); ++d)
            EXPECT_EQ(Perft(*board, static_cast<int>(d + 1)), c.counts[d]) << c.sfen << " depth " << d + 1;
    }
    EXPECT_EQ(ToSfen(Board::Start()), cases[0].sfen);
#ifdef NDEBUG  // about a second optimised; the sanitizer build leaves it to the benchmark
    Board start = Board::Start();
    EXPECT_EQ(Perft(start, 5), 19861490u);
#endif
}

TEST(ShogiRules, DropRules) {
    // Two pawns on a file, dead squares, and mate by a dropped pawn are not legal; mate by a
    // pawn moved on the board is.
    const std::optional<Board> b = ParseSfen("4k4/9/4P4/9/9/9/9/9/4K4 b P 1");
    ASSERT_TRUE(b);
    for (const Move& m : b->LegalMoves()) {
        if (!m.IsDrop()) continue;
        EXPECT_NE(m.to.file(), 5) << "second pawn on file 5";
        EXPECT_NE(m.to.rank(), 1) << "pawn on the last rank";
    }
    const std::optional<Board> mate = ParseSfen("kl7/1p7/1K7/9/9/9/9/9/9 b P 1");
    ASSERT_TRUE(mate);
    Move drop{Square(), Square::At(9, 2), Kind::FU, false};
    EXPECT_FALSE(mate->IsLegal(drop)) << "pawn-drop mate";
    const std::optional<Board> escape = ParseSfen("k8/9/1K7/9/9/9/9/9/9 b P 1");
    EXPECT_TRUE(escape->IsLegal(drop)) << "a pawn-drop check the king can answer";
}

TEST(ShogiRules, UsiMovesAndWrittenMoves) {
    Board b = Board::Start();
    const std::optional<Move> m = ParseUsiMove("7g7f", b);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, Kind::FU);
    EXPECT_EQ(ToUsiMove(*m), "7g7f");
    EXPECT_EQ(MoveText(b, *m, nullptr), "▲７六歩");
    // Two golds can reach 5八 from the start: 右 and 左 tell them apart.
    const Move right{Square::At(4, 9), Square::At(5, 8), Kind::KI, false},
        left{Square::At(6, 9), Square::At(5, 8), Kind::KI, false};
    EXPECT_EQ(MoveText(b, right, nullptr), "▲５八金右");
    EXPECT_EQ(MoveText(b, left, nullptr), "▲５八金左");
    const std::optional<Move> drop = ParseUsiMove("P*5e", b);
    ASSERT_TRUE(drop);
    EXPECT_TRUE(drop->IsDrop());
    EXPECT_FALSE(ParseUsiMove("7g7", b));
    EXPECT_FALSE(ParseSfen("lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSN b - 1"));
}
