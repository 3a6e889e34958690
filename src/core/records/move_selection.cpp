#include "records/move_selection.h"

#include <algorithm>
#include <tuple>

namespace vorn {

Result<MoveSelection> MoveSelection::Parse(std::string_view text) {
    const Error refused{ErrorKind::Usage, {}, 0, NotASelectionText()};
    auto number = [](std::string_view word, int& value) {
        if (word == "last") {
            value = Range::kLast;
            return true;
        }
        if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != std::string_view::npos) return false;
        value = std::stoi(std::string(word));
        return true;
    };
    std::vector<Range> ranges;
    std::string_view rest(text);
    while (true) {
        const size_t comma = std::min(rest.find(','), rest.size());
        std::string_view item = rest.substr(0, comma);
        Range r;
        if (const size_t slash = item.find('/'); slash != std::string_view::npos) {
            if (!number(item.substr(slash + 1), r.step) || r.step <= 0) return refused;
            item = item.substr(0, slash);
        }
        const size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            if (!number(item, r.from) || r.step != 1) return refused;
            r.to = r.from;
        } else if (!number(item.substr(0, dash), r.from) || !number(item.substr(dash + 1), r.to)) {
            return refused;
        }
        // A range runs forwards: "5-2" and "last-5" are mistakes whatever the record.
        if (r.from == Range::kLast ? r.to != Range::kLast : r.to != Range::kLast && r.to < r.from) return refused;
        ranges.push_back(r);
        if (comma == rest.size()) break;
        rest.remove_prefix(comma + 1);
    }
    return MoveSelection(std::move(ranges));
}

bool MoveSelection::StartAlone() const { return ranges_.size() == 1 && ranges_[0].from == 0 && ranges_[0].to == 0; }

SelectedMoves MoveSelection::Select(int last, size_t limit, Repeats repeats) const {
    SelectedMoves selected;
    auto resolve = [last](int n) { return n == Range::kLast ? last : n; };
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
    for (const Range& item : ranges_) {
        const int from = resolve(item.from), to = resolve(item.to);
        if (from > last && selected.beyond < 0) selected.beyond = from;  // "40-last" of 30 moves too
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
    // The list in the order named, as far as the limit, the first move beyond the record or
    // (when refused) the first repeat.
    std::vector<bool> listed(static_cast<size_t>(std::min(top, last) + 1));
    for (const Range& item : ranges_) {
        const int from = resolve(item.from), to = resolve(item.to);
        for (long long n = from; n <= std::max(from, to); n += item.step) {
            if (n > last || selected.moves.size() >= limit) return selected;
            if (listed[static_cast<size_t>(n)]) {
                if (selected.repeated < 0) selected.repeated = static_cast<int>(n);
                if (repeats == Repeats::Refused) return selected;
                if (repeats == Repeats::Dropped) continue;
            }
            listed[static_cast<size_t>(n)] = true;
            selected.moves.push_back(static_cast<int>(n));
        }
    }
    return selected;
}

std::string NotASelectionText() { return "N、last、または 10,20,30 や 0-60/10、40-last の形で指定してください"; }

Error MoveBeyondRecord(int move, const GameRecord& record, std::string path) {
    return Error{ErrorKind::NoSuchMove, std::move(path), 0,
                 std::to_string(move) + "手目の局面はありません（読めた指し手は " + std::to_string(record.moves.size()) + " 手まで" +
                     (record.stop.empty() ? "" : "。" + record.stop) + "）"};
}

}  // namespace vorn
