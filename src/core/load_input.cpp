#include "load_input.h"

#include <algorithm>
#include <limits>
#include <cstdio>
#include <map>
#include <new>
#include <tuple>

#include "io/atomic_file.h"
#include "io/paths.h"
#include "records/ban_file.h"
#include "records/kif_reader.h"

namespace vorn {

namespace {

Error Usage(std::string text) {
    Error e;
    e.kind = ErrorKind::Usage;
    e.detail = std::move(text);
    return e;
}

Result<LoadedInput> Load(InputSource& source, const LoadRequest& request);

}  // namespace

Result<LoadedInput> LoadInput(InputSource&& source, const LoadRequest& request) {
    // Memory that runs out while an input is read is said as an error, naming the input.
    try {
        return Load(source, request);
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, source.path, 0, {}};
    }
}

Result<LoadedInput> LoadInput(const InputSource& source, const LoadRequest& request) {
    try {
        InputSource copy = source;
        return LoadInput(std::move(copy), request);
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, source.path, 0, {}};
    }
}

namespace {

// Pasted bytes are taken from `source` when they are decoded.
Result<LoadedInput> Load(InputSource& source, const LoadRequest& request) {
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
    const bool startAlone = request.moves.StartAlone();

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
    if (source.kind == InputSource::Kind::Pasted) owned = std::move(source.bytes);
    const DecodedText text = DecodeInput(std::move(owned));
    if (request.as == LoadRequest::As::KifDiagram) {
        Result<Position> pos = ReadKifPosition(text, path, &loaded.note);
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
            if (Result<Position> read = ReadKifPosition(text, path, &loaded.note)) pos = *read;
        if (!pos) {
            Result<GameRecord> record = ReadGameRecord(text, path, loaded.format);
            if (!record) return record.error();
            pos = record->start;
            loaded.note = record->note;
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
    loaded.note = record.note;
    // Every position asked for (each once unless repeats are allowed): no limit of its own.
    SelectedMoves selected = request.moves.Select(static_cast<int>(record.moves.size()), std::numeric_limits<size_t>::max(),
                                                  request.repeats ? Repeats::Kept : Repeats::Refused);
    // Whichever comes first in the order asked: the list ends there.
    if (selected.repeated >= 0 && !request.repeats)
        return Usage("--move で同じ局面が2回指定されています: " + std::to_string(selected.repeated) + "手目");
    if (selected.beyond >= 0) return MoveBeyondRecord(selected.beyond, record, path);
    loaded.moves = std::move(selected.moves);
    if (request.walkLater) return loaded;
    // One walk through the game for all the positions asked for.
    std::map<int, Position> after;
    for (const int n : loaded.moves) after.emplace(n, Position{});
    Board board = record.startBoard;
    int played = 0;
    for (auto& [n, pos] : after) {
        for (; played < n; ++played) board.Apply(record.moves[static_cast<size_t>(played)]);
        pos = n == 0 ? record.start : board.ToPosition(record.start.number);
    }
    loaded.positions.reserve(loaded.moves.size());
    for (const int n : loaded.moves) loaded.positions.push_back(after[n]);
    return loaded;
}

}  // namespace

bool PositionWalk::Next(Position& pos) {
    const LoadedInput& loaded = *loaded_;
    if (next_ >= loaded.moves.size()) return false;
    const size_t k = next_++;
    if (k < loaded.positions.size()) {
        pos = loaded.positions[k];
        return true;
    }
    const GameRecord& record = *loaded.record;
    const int n = loaded.moves[k];
    if (n == 0) {
        pos = record.start;
        return true;
    }
    if (!board_ || n < played_) {
        board_ = record.startBoard;
        played_ = 0;
    }
    for (; played_ < n; ++played_) board_->Apply(record.moves[static_cast<size_t>(played_)]);
    pos = board_->ToPosition(record.start.number);
    return true;
}

}  // namespace vorn
