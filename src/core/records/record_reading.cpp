#include "records/record_reading.h"

#include <array>
#include <utility>

namespace vorn::record_reading {

const std::vector<std::u32string_view>& SpecialMoves() {
    static const std::vector<std::u32string_view> names = {U"投了",     U"中断",     U"詰み",     U"千日手",   U"持将棋",
                                                           U"切れ負け", U"時間切れ", U"反則勝ち", U"反則負け", U"入玉勝ち",
                                                           U"不戦勝",   U"不戦敗",   U"封じ手",   U"不詰",     U"詰"};
    return names;
}

int FileDigit(char32_t c) {
    if (c >= U'１' && c <= U'９') return static_cast<int>(c - U'０');
    if (c >= U'1' && c <= U'9') return static_cast<int>(c - U'0');
    return 0;
}

int RankDigit(char32_t c) {
    if (const int rank = RankOfKanji(c)) return rank;
    return FileDigit(c);
}

std::optional<Kind> KindOfName(TextView text, size_t& used) {
    if (text.size() >= 2 && text[0] == U'成') {
        used = 2;
        if (text[1] == U'銀') return Kind::NG;
        if (text[1] == U'桂') return Kind::NK;
        if (text[1] == U'香') return Kind::NY;
        return std::nullopt;
    }
    used = 1;
    if (text.empty()) return std::nullopt;
    switch (text[0]) {
        case U'玉':
        case U'王': return Kind::OU;
        case U'飛': return Kind::HI;
        case U'龍':
        case U'竜': return Kind::RY;
        case U'角': return Kind::KA;
        case U'馬': return Kind::UM;
        case U'金': return Kind::KI;
        case U'銀': return Kind::GI;
        case U'全': return Kind::NG;
        case U'桂': return Kind::KE;
        case U'圭': return Kind::NK;
        case U'香': return Kind::KY;
        case U'杏': return Kind::NY;
        case U'歩': return Kind::FU;
        case U'と': return Kind::TO;
        default: return std::nullopt;
    }
}

// One written move ("７六歩(77)", "同　銀右上", "５五角打", "投了"), to the legal move it names.
Parsed ParseWrittenMove(TextView text, const Board& board, const Move* previous, Move& move, std::string& special) {
    text = TrimFront(text);
    if (!text.empty() &&
        (text[0] == U'▲' || text[0] == U'△' || text[0] == U'☗' || text[0] == U'☖' || text[0] == U'▼' || text[0] == U'▽'))
        text.remove_prefix(1);
    // No special move starts with a digit or 同, as most moves do.
    if (!text.empty() && !FileDigit(text[0]) && text[0] != U'同')
        for (const auto name : SpecialMoves())
            if (text.substr(0, name.size()) == name) {
                special = Utf8(name);
                return Parsed::Special;
            }
    size_t i = 0;
    int toFile = 0, toRank = 0;
    if (!text.empty() && text[0] == U'同') {
        if (!previous) return Parsed::Bad;
        toFile = previous->to.file();
        toRank = previous->to.rank();
        i = 1;
        while (i < text.size() && IsBlank(text[i])) ++i;
    } else {
        if (text.size() < 2) return Parsed::Bad;
        toFile = FileDigit(text[0]);
        toRank = RankDigit(text[1]);
        i = 2;
    }
    if (!toFile || !toRank) return Parsed::Bad;
    size_t used = 0;
    const std::optional<Kind> named = KindOfName(text.substr(i), used);
    if (!named) return Parsed::Bad;
    const Kind kind = *named;
    i += used;
    RelativeWords words;
    bool promote = false;
    int fromFile = -1, fromRank = -1;
    for (; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'右')
            words.right = true;
        else if (c == U'左')
            words.left = true;
        else if (c == U'直')
            words.straight = true;
        else if (c == U'上' || c == U'行' || c == U'入')
            words.up = true;
        else if (c == U'引')
            words.back = true;
        else if (c == U'寄')
            words.sideways = true;
        else if (c == U'打')
            words.drop = true;
        else if (c == U'成')
            promote = true;
        else if (c == U'不' && i + 1 < text.size() && text[i + 1] == U'成')
            ++i;  // 不成: stays as it is
        else if (c == U'(' || c == U'（') {
            if (i + 2 >= text.size()) return Parsed::Bad;
            fromFile = FileDigit(text[i + 1]);
            fromRank = i + 2 < text.size() ? FileDigit(text[i + 2]) : 0;
            break;
        } else if (IsBlank(c) || c == U'+')
            break;
        else
            return Parsed::Bad;
    }
    if (fromFile >= 0) {  // KIF: the square it came from
        if (!fromFile || !fromRank) return Parsed::Bad;
        move = {Square::At(fromFile, fromRank), Square::At(toFile, toRank), kind, promote};
        return Parsed::Move;
    }
    if (words.drop && HandKindOf(kind)) {
        move = Move::Drop(Square::At(toFile, toRank), kind);
        return Parsed::Move;
    }
    const std::vector<Move> fit = MovesMatching(board, Square::At(toFile, toRank), kind, promote, words);
    if (fit.size() != 1) return Parsed::Bad;
    move = fit.front();
    return Parsed::Move;
}

std::optional<Kind> KindOfCsa(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Kind>, 14> names = {{{"OU", Kind::OU},
                                                                                 {"HI", Kind::HI},
                                                                                 {"RY", Kind::RY},
                                                                                 {"KA", Kind::KA},
                                                                                 {"UM", Kind::UM},
                                                                                 {"KI", Kind::KI},
                                                                                 {"GI", Kind::GI},
                                                                                 {"NG", Kind::NG},
                                                                                 {"KE", Kind::KE},
                                                                                 {"NK", Kind::NK},
                                                                                 {"KY", Kind::KY},
                                                                                 {"NY", Kind::NY},
                                                                                 {"FU", Kind::FU},
                                                                                 {"TO", Kind::TO}}};
    for (auto [n, k] : names)
        if (n == name) return k;
    return std::nullopt;
}

std::string HandCountFault(std::string_view hand, HandKind h, int count) {
    return std::string(hand) + "の" + std::string(NameOf(h)) + "が 0 から " + std::to_string(MochiMax(h)) +
           " 枚ではありません（" + std::to_string(count) + " 枚）";
}

std::string HandCountNote(std::string_view hand, HandKind h, int written, int taken, bool clamped) {
    return HandCountFault(hand, h, written) + "。" + std::string(NameOf(h)) + "は " + std::to_string(taken) + " 枚" +
           (clamped ? "にしました" : "のままです");
}

std::string Notes::Text() const {
    std::string text;
    for (const std::string& note : kept_) text += (text.empty() ? "" : "。") + note;
    if (more_ > 0) text += "。ほかに " + std::to_string(more_) + " か所";
    return text;
}

std::optional<HandKind> OverfullHand(const Board& board, Side side) {
    for (const HandKind h : kHandKindsInOrder)
        if (board.Hand(side, h) > MochiMax(h)) return h;
    return std::nullopt;
}

bool AtSummary(TextView t, Builder& b, int line) {
    t = TrimFront(t);
    if (t.substr(0, 2) != U"まで") return false;
    b.summary.assign(t);
    size_t end = 2;
    unsigned long long count = 0;
    for (; end < t.size(); ++end) {
        const char32_t c = t[end];
        const int digit = c >= U'0' && c <= U'9'     ? static_cast<int>(c - U'0')
                          : c >= U'０' && c <= U'９' ? static_cast<int>(c - U'０')
                                                     : -1;
        if (digit < 0) break;
        count = std::min<unsigned long long>(count * 10 + static_cast<unsigned>(digit), 1ULL << 40);
    }
    // "まで先手の勝ち" gives no count.
    if (end > 2 && end < t.size() && t[end] == U'手' && count != b.record.moves.size())
        b.Stop(line, "まで" + Utf8(t.substr(2, end - 2)) + "手とありますが、読めた指し手は " +
                         std::to_string(b.record.moves.size()) + " 手です");
    return true;
}

// --- How the game ended -------------------------------------------------------------------

// The special move as KIF/KI2 (投了 …), CSA and JKF (TORYO …) or USI (resign …) write it.
// `loser` is set for the CSA/JKF moves that name the side that lost (%+ILLEGAL_ACTION).
GameEnd EndingOfSpecial(std::string_view end, std::optional<Side>& loser) {
    if (!end.empty() && (end[0] == '+' || end[0] == '-') && end.substr(1) == "ILLEGAL_ACTION") {
        loser = end[0] == '+' ? Side::Sente : Side::Gote;
        return GameEnd::IllegalLoss;
    }
    static constexpr std::pair<std::string_view, GameEnd> names[] = {{"投了", GameEnd::Resign},
                                                                     {"TORYO", GameEnd::Resign},
                                                                     {"resign", GameEnd::Resign},
                                                                     {"詰み", GameEnd::Mate},
                                                                     {"詰", GameEnd::Mate},
                                                                     {"TSUMI", GameEnd::Mate},
                                                                     {"切れ負け", GameEnd::TimeUp},
                                                                     {"時間切れ", GameEnd::TimeUp},
                                                                     {"TIME_UP", GameEnd::TimeUp},
                                                                     {"反則負け", GameEnd::IllegalLoss},
                                                                     {"ILLEGAL_MOVE", GameEnd::IllegalLoss},
                                                                     {"反則勝ち", GameEnd::IllegalWin},
                                                                     {"入玉勝ち", GameEnd::EnteringWin},
                                                                     {"KACHI", GameEnd::EnteringWin},
                                                                     {"win", GameEnd::EnteringWin},
                                                                     {"千日手", GameEnd::Repetition},
                                                                     {"SENNICHITE", GameEnd::Repetition},
                                                                     {"持将棋", GameEnd::Jishogi},
                                                                     {"JISHOGI", GameEnd::Jishogi},
                                                                     {"中断", GameEnd::Interrupted},
                                                                     {"CHUDAN", GameEnd::Interrupted},
                                                                     {"不詰", GameEnd::NoMate},
                                                                     {"FUZUMI", GameEnd::NoMate}};
    for (const auto& [name, ending] : names)
        if (name == end) return ending;
    return end.empty() ? GameEnd::None : GameEnd::Other;
}

// A KI2 (or KIF) summary line: "まで36手で先手の勝ち", "まで25手で時間切れにより先手の勝ち",
// "まで115手で詰み", "まで13手で中断", "まで2手で先手の反則負け" …
bool EndingOfSummary(TextView line, GameEnd& ending, std::optional<Side>& winner) {
    line = TrimFront(line);
    if (line.substr(0, 2) != U"まで") return false;
    const size_t te = line.find(U"手で");  // "まで36手で…"; "まで先手の勝ち" has no count
    const TextView rest = te == TextView::npos ? line.substr(2) : line.substr(te + 2);
    auto has = [&](TextView word) { return rest.find(word) != TextView::npos; };
    std::optional<Side> named;
    for (const auto& [word, side] :
         {std::pair<TextView, Side>{U"先手", Side::Sente}, {U"下手", Side::Sente}, {U"後手", Side::Gote}, {U"上手", Side::Gote}})
        if (has(word)) named = side;
    auto other = [](Side s) { return s == Side::Sente ? Side::Gote : Side::Sente; };
    if (has(U"千日手"))
        ending = GameEnd::Repetition;
    else if (has(U"持将棋"))
        ending = GameEnd::Jishogi;
    else if (has(U"中断"))
        ending = GameEnd::Interrupted;
    else if (has(U"不詰"))
        ending = GameEnd::NoMate;
    else if (named && has(U"負け")) {
        ending = has(U"反則") ? GameEnd::IllegalLoss : has(U"切れ") ? GameEnd::TimeUp : GameEnd::Resign;
        winner = other(*named);
    } else if (named && has(U"勝")) {
        ending = has(U"反則勝") ? GameEnd::IllegalWin
                 : has(U"反則") ? GameEnd::IllegalLoss
                 : has(U"切れ") ? GameEnd::TimeUp
                 : has(U"入玉") ? GameEnd::EnteringWin
                                : GameEnd::Resign;
        winner = named;
    } else if (has(U"詰"))
        ending = GameEnd::Mate;
    else
        ending = GameEnd::Other;
    return true;
}

// Sets `ending` and `winner` from the special move a reader found or, where there is none, from
// the summary line that ended the main line (KIF and KI2: the first line that starts with まで,
// before any variation).
void SetEnding(GameRecord& rec, const Text* summary) {
    GameRecord* record = &rec;
    std::optional<Side> loser;
    record->ending = EndingOfSpecial(record->end, loser);
    if (record->ending == GameEnd::None && summary && record->stop.empty()) {
        std::optional<Side> winner;
        if (!summary->empty()) EndingOfSummary(*summary, record->ending, winner);
        record->winner = winner;
    }
    const Side toMove = record->SideToMoveAtEnd();
    const Side waiting = toMove == Side::Sente ? Side::Gote : Side::Sente;
    if (!record->winner) {
        switch (record->ending) {
            case GameEnd::Resign:
            case GameEnd::Mate:
            case GameEnd::TimeUp:
            case GameEnd::IllegalLoss:
                record->winner = loser ? (*loser == Side::Sente ? Side::Gote : Side::Sente) : waiting;
                break;
            case GameEnd::IllegalWin:
            case GameEnd::EnteringWin: record->winner = toMove; break;
            default: break;
        }
    }
}

}  // namespace vorn::record_reading
