/*
 * Writes and reads a board as a flat run of integers: the board number, 81 squares, then the two
 * hands. A value is known only by its place in the run, so writer and reader must keep the same
 * order. The reader counts numbers and ignores line breaks.
 */
#include "records/ban_file.h"

#include <cctype>

namespace vorn {

std::string WriteBanText(const Position& pos) {
    std::string out;
    out.reserve(300);
    out += std::to_string(pos.number);
    out += "\r\n";
    for (const auto& column : pos.Ban)
        for (const Piece piece : column) {
            out += std::to_string(piece.code());
            out += ' ';
        }
    out += "\r\n";
    // Sente's hand comes first. The order of counts must match kHandKindsInOrder, by which ReadBan
    // stores the values, or a written file would not read back the same.
    for (const auto* hand : {&pos.sente, &pos.gote}) {
        for (int count : hand->counts) {
            out += std::to_string(count);
            out += ' ';
        }
        out += "\r\n";
    }
    return out;
}

namespace {

// The cast matters: isspace is undefined for a negative char, which a byte above 0x7F can be.
bool IsBlank(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

// Reads the next integer at text[i]; false at the end of the text or before a non-number.
// `token` is the number as written, for messages.
bool NextInt(std::string_view text, size_t& i, long& value, std::string_view& token) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) return false;
    const size_t start = i;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digits = i;
    value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The value never passes 999999, so a long run of digits cannot overflow: 1234567 stops at
        // 123456.
        if (value < 100000) value = value * 10 + (text[i] - '0');  // saturates; refused later
        ++i;
    }
    // Refuses a sign without digits, and a number that runs into something else, such as "12a".
    if (i == digits || (i < text.size() && !IsBlank(text[i]))) return false;
    if (negative) value = -value;
    token = text.substr(start, i - start);
    return true;
}

}  // namespace

Result<Position> ReadBan(std::string_view text, std::string_view path) {
    auto refuse = [&](std::string why) { return Error{ErrorKind::BadBan, std::string(path), 0, std::move(why)}; };
    Position pos;
    size_t i = 0;
    long value = 0;
    std::string_view token;
    for (int index = 0; index < 96; ++index) {
        if (!NextInt(text, i, value, token)) {
            return refuse("BANファイルの形式が正しくありません（" + std::to_string(index + 1) + "番目の数値が読めません）。");
        }
        bool ok;
        if (index == 0) {
            ok = value >= 0 && value <= kMaxBoardNumber;
            // Stored before ok is looked at; a refused value does no harm, since pos is then never
            // returned.
            pos.number = static_cast<int>(value);
        } else if (index <= 81) {
            const std::optional<Piece> piece = Piece::FromCode(static_cast<int>(value));
            ok = piece.has_value();
            // Index 12 gives 11 / 9 = 1 and 11 % 9 = 2, so Ban[1][2].
            if (piece) pos.Ban[(index - 1) / 9][(index - 1) % 9] = *piece;
        } else {
            // Indexes 82 to 88 are sente's hand and 89 to 95 gote's; the remainder starts the
            // kinds again at 89.
            const HandKind h = kHandKindsInOrder[static_cast<size_t>((index - 82) % kHandKindCount)];
            ok = value >= 0 && value <= MochiMax(h);
            (index < 89 ? pos.sente : pos.gote)[h] = static_cast<int>(value);
        }
        if (!ok) {
            return refuse("BANファイルの" + std::to_string(index + 1) + "番目の値（" + std::string(token.substr(0, 40)) +
                          (token.size() > 40 ? "…" : "") + "）が範囲外です。");
        }
    }
    return pos;
}

}  // namespace vorn
