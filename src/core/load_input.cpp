#include "load_input.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "io/atomic_file.h"
#include "io/paths.h"
#include "records/ban_file.h"
#include "records/kif_reader.h"

namespace vorn {

bool ParseMoveList(std::string_view text, std::vector<MoveItem>& items) {
    items.clear();
    auto number = [&](std::string_view word, int& value) {
        if (word == "last") {
            value = MoveItem::kLast;
            return true;
        }
        if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != std::string_view::npos) return false;
        value = std::stoi(std::string(word));
        return true;
    };
    std::string_view rest(text);
    while (true) {
        const size_t comma = std::min(rest.find(','), rest.size());
        std::string_view item = rest.substr(0, comma);
        MoveItem m;
        if (const size_t slash = item.find('/'); slash != std::string_view::npos) {
            if (!number(item.substr(slash + 1), m.step) || m.step <= 0) return false;
            item = item.substr(0, slash);
        }
        const size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            if (!number(item, m.from) || m.step != 1) return false;
            m.to = m.from;
        } else if (!number(item.substr(0, dash), m.from) || !number(item.substr(dash + 1), m.to)) {
            return false;
        }
        // A range runs forwards: "5-2" and "last-5" are mistakes whatever the record.
        if (m.from == MoveItem::kLast ? m.to != MoveItem::kLast : m.to != MoveItem::kLast && m.to < m.from) return false;
        items.push_back(m);
        if (comma == rest.size()) break;
        rest.remove_prefix(comma + 1);
    }
    return !items.empty();
}

MoveSelection SelectMoves(const std::vector<MoveItem>& items, int last, size_t limit) {
    MoveSelection selected;
    auto resolve = [last](int n) { return n == MoveItem::kLast ? last : n; };
    // Each item as the run of k with moves residue + k × step; the runs of one step and residue
    // merged, so that no move is looked at twice for them, however often the items repeat it.
    struct Run {
        int step, residue;
        long long low, high;
        bool operator<(const Run& o) const {
            return std::tie(step, residue, low, high) < std::tie(o.step, o.residue, o.low, o.high);
        }
    };
    std::vector<Run> runs;
    int top = -1;
    for (const MoveItem& item : items) {
        const int from = resolve(item.from), to = resolve(item.to);
        if (from > last && selected.beyond < 0) selected.beyond = from;
        if (to < from) continue;
        const long long count = (to - from) / item.step + 1;
        const long long highest = from + (count - 1) * item.step;
        if (highest > last && selected.beyond < 0)
            selected.beyond = static_cast<int>(from > last ? from : from + ((last - from) / item.step + 1) * item.step);
        top = std::max(top, static_cast<int>(highest));
        runs.push_back({item.step, from % item.step, from / item.step, from / item.step + count - 1});
    }
    std::sort(runs.begin(), runs.end());
    std::vector<bool> seen(static_cast<size_t>(top + 1));
    for (size_t i = 0; i < runs.size();) {
        Run merged = runs[i];
        for (++i; i < runs.size() && runs[i].step == merged.step && runs[i].residue == merged.residue &&
                  runs[i].low <= merged.high + 1;
             ++i)
            merged.high = std::max(merged.high, runs[i].high);
        for (long long k = merged.low; k <= merged.high; ++k) {
            const auto n = static_cast<size_t>(merged.residue + k * merged.step);
            if (!seen[n]) {
                seen[n] = true;
                ++selected.count;
            }
        }
    }
    // The list in the order asked, as far as the limit.
    std::vector<bool> listed(seen.size());
    for (const MoveItem& item : items) {
        const int from = resolve(item.from), to = resolve(item.to);
        for (long long n = from; n <= to && selected.moves.size() < limit; n += item.step) {
            if (listed[static_cast<size_t>(n)]) continue;
            listed[static_cast<size_t>(n)] = true;
            selected.moves.push_back(static_cast<int>(n));
        }
    }
    return selected;
}

bool ParseMoveNumbers(std::string_view text, int last, size_t limit, MoveSelection& selected) {
    selected = {};
    std::vector<MoveItem> items;
    if (!ParseMoveList(text, items)) return false;
    for (const MoveItem& item : items)
        if ((item.to == MoveItem::kLast ? last : item.to) < (item.from == MoveItem::kLast ? last : item.from))
            return false;  // "40-last" of a shorter record
    selected = SelectMoves(items, last, limit);
    return true;
}

const std::string& LoadedInput::stop() const {
    static const std::string kNone;
    return record ? record->stop : kNone;
}

namespace {

Error Usage(std::string text) {
    Error e;
    e.kind = ErrorKind::Usage;
    e.detail = std::move(text);
    return e;
}

}  // namespace

Result<LoadedInput> LoadInput(const InputSource& source, const LoadRequest& request) {
    LoadedInput loaded;
    loaded.path = source.path;
    const std::string& path = source.path;
    std::string owned;
    switch (source.kind) {
        case InputSource::Kind::File: {
            Result<std::string> read = ReadInputFile(path);
            if (!read) return read.error();
            owned = std::move(*read);
            break;
        }
        case InputSource::Kind::Stdin: {
            Result<std::string> read = ReadInputStream(stdin);
            if (!read) return read.error();
            owned = std::move(*read);
            break;
        }
        case InputSource::Kind::Pasted: break;
    }
    const std::string& bytes = source.kind == InputSource::Kind::Pasted ? source.bytes : owned;
    const bool startAlone = request.moves == "0";
    std::vector<MoveItem> items;
    if (!ParseMoveList(request.moves, items)) return Usage("N、last、または 10,20,30 や 0-60/10、40-last の形で指定してください");

    const bool ban = request.as == LoadRequest::As::Ban || (request.as == LoadRequest::As::ByName &&
                                                            source.kind == InputSource::Kind::File && EndsWithBanExtension(path));
    if (ban) {
        // Numbers in ASCII: nothing to decode.
        Result<Position> pos = ReadBan(bytes, path);
        if (!pos) return pos.error();
        if (!startAlone) {
            Error e;
            e.kind = ErrorKind::BanHasNoMoves;
            e.path = path;
            return e;
        }
        loaded.ban = true;
        loaded.moves = {0};
        loaded.positions = {*pos};
        return loaded;
    }

    // Decoded once; detection and the readers take the text.
    if (source.kind == InputSource::Kind::Pasted) owned = source.bytes;
    const DecodedText text = DecodeInput(std::move(owned));
    if (request.as == LoadRequest::As::KifDiagram) {
        Result<Position> pos = ReadKifPosition(text, path);
        if (!pos) return pos.error();
        loaded.moves = {0};
        loaded.positions = {*pos};
        return loaded;
    }
    loaded.format = source.kind == InputSource::Kind::File ? FormatOf(path, text) : DetectFormat(text);
    if (loaded.format == RecordFormat::Kif && startAlone) {
        // The start position as the KIF reader has always read it.
        std::optional<Position> pos;
        if (!request.needRecord)
            if (Result<Position> read = ReadKifPosition(text, path)) pos = *read;
        if (!pos) {
            Result<GameRecord> record = ReadGameRecord(text, path, loaded.format);
            if (!record) return record.error();
            pos = record->start;
            loaded.record = std::move(*record);
        }
        loaded.moves = {0};
        loaded.positions = {*pos};
        return loaded;
    }

    Result<GameRecord> read = ReadGameRecord(text, path, loaded.format);
    if (!read) return read.error();
    loaded.record = std::move(*read);
    const GameRecord& record = *loaded.record;
    const int last = static_cast<int>(record.moves.size());
    auto beyond = [&](int n) {
        Error e;
        e.kind = ErrorKind::NoSuchMove;
        e.path = path;
        e.code = 0;
        e.detail = std::to_string(n) + "手目の局面はありません（読めた指し手は " + std::to_string(last) + " 手まで" +
                   (record.stop.empty() ? "" : "。" + record.stop) + "）";
        return e;
    };
    // Every position asked for (each once unless repeats are allowed): no limit of its own.
    std::vector<char> chosen(static_cast<size_t>(last) + 1, 0);
    std::vector<int>& moves = loaded.moves;
    for (const MoveItem& item : items) {
        const int from = item.from == MoveItem::kLast ? last : item.from;
        const int to = item.to == MoveItem::kLast ? last : item.to;
        if (from > last || to < from) return beyond(from);  // "40-last" of a shorter record
        for (long long n = from; n <= to; n += item.step) {
            if (n > last) return beyond(static_cast<int>(n));
            if (chosen[static_cast<size_t>(n)] && !request.repeats)
                return Usage("--move で同じ局面が2回指定されています: " + std::to_string(n) + "手目");
            chosen[static_cast<size_t>(n)] = 1;
            moves.push_back(static_cast<int>(n));
        }
    }
    // One walk through the game for all the positions asked for.
    std::map<int, Position> after;
    for (const int n : moves) after.emplace(n, Position{});
    Board board = record.startBoard;
    int played = 0;
    for (auto& [n, pos] : after) {
        for (; played < n; ++played) board.Apply(record.moves[static_cast<size_t>(played)]);
        pos = n == 0 ? record.start : board.ToPosition(record.start.number);
    }
    loaded.positions.reserve(moves.size());
    for (const int n : moves) loaded.positions.push_back(after[n]);
    return loaded;
}

}  // namespace vorn
