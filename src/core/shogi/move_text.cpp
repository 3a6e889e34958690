// Moves as people write them (KI2 style), and the reading of the relative words.
#include <algorithm>

#include "shogi/names.h"
#include "shogi/shogi_rules.h"
#include "io/text_decode.h"

namespace vorn {

namespace {

bool InZoneOf(Side side, int rank) { return side == Side::Sente ? rank <= 3 : rank >= 7; }

std::string Utf8(std::u32string_view text) { return EncodeUtf8(text); }

}  // namespace

std::vector<Move> MovesMatching(const Board& board, Square to, Kind kind, bool promote, const RelativeWords& words) {
    const Side side = board.toMove();
    const int fwd = side == Side::Sente ? 1 : -1;
    std::vector<Move> found;
    for (const Move& m : board.LegalMovesTo(to, kind))
        if (m.promote == promote) found.push_back(m);
    auto keep = [&](auto pred) {
        found.erase(std::remove_if(found.begin(), found.end(), [&](const Move& m) { return !pred(m); }), found.end());
    };
    if (words.drop) {
        keep([](const Move& m) { return m.IsDrop(); });
        return found;
    }
    if (std::any_of(found.begin(), found.end(), [](const Move& m) { return !m.IsDrop(); }))
        keep([](const Move& m) { return !m.IsDrop(); });
    auto advance = [&](const Move& m) { return (m.from.rank() - m.to.rank()) * fwd; };
    if (words.up) keep([&](const Move& m) { return advance(m) > 0; });
    if (words.back) keep([&](const Move& m) { return advance(m) < 0; });
    if (words.sideways) keep([&](const Move& m) { return advance(m) == 0; });
    if (words.straight) keep([&](const Move& m) { return m.from.file() == m.to.file() && advance(m) == 1; });
    if ((words.right || words.left) && !found.empty()) {
        // The mover's right is file 1 for the first player and file 9 for the second.
        auto rightness = [&](const Move& m) { return side == Side::Sente ? -m.from.file() : m.from.file(); };
        int best = rightness(found.front());
        for (const Move& m : found) best = words.right ? std::max(best, rightness(m)) : std::min(best, rightness(m));
        keep([&](const Move& m) { return rightness(m) == best; });
    }
    return found;
}

namespace {

// The words of the Japan Shogi Association's rules that tell a move on the board from the
// moves of other pieces of its kind to the same square. The candidates are every piece of that
// kind (promoted or not as it stands) whose movement reaches the square, a pinned piece
// included; promotion tells nothing apart. The motion (上 寄 引) comes first; where it does not
// single the piece out, its place: 直 for a gold-like piece or a silver stepping straight
// forward (never a 龍 or 馬), else 右 or 左 as the mover sees the board, with the motion added
// when the place alone would not do.
std::u32string RelativeWordsFor(const Board& before, const Move& move) {
    const Side side = before.toMove();
    const int fwd = side == Side::Sente ? 1 : -1;
    std::vector<std::pair<int, int>> from;  // the candidates' squares (file, rank)
    for (const Move& m : before.PseudoMovesTo(move.to, move.kind))
        if (!m.IsDrop() && std::find(from.begin(), from.end(), std::pair<int, int>(m.from.file(), m.from.rank())) == from.end())
            from.emplace_back(m.from.file(), m.from.rank());
    if (from.size() <= 1) return U"";
    auto motion = [&](const std::pair<int, int>& sq) {
        const int advance = (sq.second - move.to.rank()) * fwd;
        return advance > 0 ? 1 : advance < 0 ? -1 : 0;
    };
    const std::pair<int, int> mover(move.from.file(), move.from.rank());
    const int mine = motion(mover);
    const std::u32string motionWord = mine > 0 ? U"上" : mine < 0 ? U"引" : U"寄";
    std::vector<std::pair<int, int>> same;  // the candidates moving as the mover does
    for (const auto& sq : from)
        if (motion(sq) == mine) same.push_back(sq);
    if (same.size() == 1) return motionWord;
    const bool goldLike = move.kind == Kind::KI || move.kind == Kind::GI || move.kind == Kind::TO || move.kind == Kind::NY ||
                          move.kind == Kind::NK || move.kind == Kind::NG;
    if (goldLike && move.from.file() == move.to.file() && (move.from.rank() - move.to.rank()) * fwd == 1) return U"直";
    // The mover's right is file 1 for the first player and file 9 for the second.
    auto rightness = [&](const std::pair<int, int>& sq) { return side == Side::Sente ? -sq.first : sq.first; };
    auto extreme = [&](const std::vector<std::pair<int, int>>& among, bool right) {
        for (const auto& sq : among)
            if (sq != mover && (right ? rightness(sq) >= rightness(mover) : rightness(sq) <= rightness(mover))) return false;
        return true;
    };
    for (const bool right : {true, false}) {
        if (!extreme(same, right)) continue;
        const std::u32string place = right ? U"右" : U"左";
        return extreme(from, right) ? place : place + motionWord;
    }
    return U"";  // not reached: two candidates moving alike stand on different files
}

// 打 when a piece of that kind on the board could move to the square by its movement.
std::u32string DropWord(const Board& before, const Move& move) {
    for (const Move& m : before.PseudoMovesTo(move.to, move.kind))
        if (!m.IsDrop()) return U"打";
    return U"";
}

RelativeWords WordsOf(std::u32string_view text) {
    RelativeWords words;
    for (const char32_t c : text) {
        if (c == U'右') words.right = true;
        if (c == U'左') words.left = true;
        if (c == U'直') words.straight = true;
        if (c == U'上') words.up = true;
        if (c == U'引') words.back = true;
        if (c == U'寄') words.sideways = true;
    }
    return words;
}

// The fewest words that single the move out among the legal ones, should the rules' words not.
std::u32string AnyWordsThatFit(const Board& before, const Move& move) {
    for (const std::u32string_view words :
         {U"", U"直", U"上", U"引", U"寄", U"右", U"左", U"右上", U"右引", U"右寄", U"左上", U"左引", U"左寄"}) {
        const std::vector<Move> fit = MovesMatching(before, move.to, move.kind, move.promote, WordsOf(words));
        if (fit.size() == 1 && fit.front() == move) return std::u32string(words);
    }
    return U"";
}

}  // namespace

std::string MoveText(const Board& before, const Move& move, const Move* previous) {
    const Side side = before.toMove();
    std::u32string text = side == Side::Sente ? U"▲" : U"△";
    if (previous && previous->to == move.to) {
        text += U"同　";
    } else {
        text += static_cast<char32_t>(U'０' + move.to.file());
        text += kKanjiDigitChars[static_cast<size_t>(move.to.rank())];
    }
    text += kMoveKindNames[static_cast<size_t>(move.kind)];
    if (move.IsDrop()) {
        text += DropWord(before, move);
    } else {
        std::u32string words = RelativeWordsFor(before, move);
        const std::vector<Move> fit = MovesMatching(before, move.to, move.kind, move.promote, WordsOf(words));
        if (!(fit.size() == 1 && fit.front() == move)) words = AnyWordsThatFit(before, move);
        text += words;
        if (move.promote)
            text += U"成";
        else if (CanPromote(move.kind) && (InZoneOf(side, move.from.rank()) || InZoneOf(side, move.to.rank())))
            text += U"不成";
    }
    return Utf8(text);
}

}  // namespace vorn
