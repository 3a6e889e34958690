// What the commands that convert positions share: the error values, loading the inputs with
// their move selection, and writing outputs safely (never over one of the inputs, a batch all
// together or not at all).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <map>
#include <optional>
#include <tuple>

#include "cli.h"
#include "io/atomic_file.h"
#include "io/byte_sink.h"
#include "io/paths.h"
#include "load_input.h"

namespace vorn::cli {

Error UsageError(std::string sentence) { return Error{ErrorKind::Usage, {}, 0, std::move(sentence)}; }
Error Failure(std::string sentence) { return Error{ErrorKind::Message, {}, 0, std::move(sentence)}; }

void PrintError(std::string_view message) { std::cerr << "vorn-cli: " << DisplayPath(message) << std::endl; }

Outcome RefuseStdinTwice(const std::vector<std::string>& inputs) {
    if (std::count(inputs.begin(), inputs.end(), "-") > 1)
        return UsageError("標準入力（-）は1回しか読めません。入力に - が2回以上指定されています。");
    return {};
}

Result<std::vector<LoadedInput>> LoadAll(const std::vector<std::string>& inputs, const MoveOption& move, bool repeats) {
    if (const Outcome once = RefuseStdinTwice(inputs); !once) return once.error();
    LoadRequest request;
    request.moves = move.selection;
    request.repeats = repeats;
    request.walkLater = true;
    std::vector<LoadedInput> loaded;
    loaded.reserve(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        Result<LoadedInput> one = LoadInput(InputSource::Argument(inputs[i]), request);
        if (!one) return one.error();
        if (!one->note.empty()) PrintError(inputs[i] + ": " + one->note);
        loaded.push_back(std::move(*one));
    }
    return loaded;
}

size_t PositionCount(const std::vector<LoadedInput>& loaded) {
    size_t count = 0;
    for (const LoadedInput& one : loaded) count += one.moves.size();
    return count;
}

std::string OutputPath(const std::vector<std::string>& inputs, const std::vector<LoadedInput>& loaded, const Destination& dest,
                       std::string_view ext, size_t input, size_t k) {
    const std::vector<int>& moves = loaded[input].moves;
    return dest.For(inputs[input], ext, moves[k], moves.size() > 1);
}

namespace {

// Two positions that would write the same file refuse the batch before anything is written:
// found from the names' hashes (the names themselves made again only where two hashes meet), so
// that a batch of many positions holds no list of its names.
Outcome RefuseClashingOutputs(const std::vector<std::string>& inputs, const std::vector<LoadedInput>& loaded,
                              const Destination& dest, std::string_view ext) {
    struct Name {
        size_t hash;
        uint32_t input, k;  // in the order written: by input, then by k
        bool operator<(const Name& o) const { return std::tie(hash, input, k) < std::tie(o.hash, o.input, o.k); }
    };
    std::vector<Name> names;
    names.reserve(PositionCount(loaded));
    for (size_t i = 0; i < loaded.size(); ++i)
        for (size_t k = 0; k < loaded[i].moves.size(); ++k)
            names.push_back({std::hash<std::string>{}(OutputPath(inputs, loaded, dest, ext, i, k)), static_cast<uint32_t>(i),
                             static_cast<uint32_t>(k)});
    std::sort(names.begin(), names.end());
    // The clash met first in the order written: its second file, and the first of that name.
    std::optional<std::pair<Name, Name>> first;
    for (size_t a = 0; a < names.size();) {
        size_t b = a;
        while (b < names.size() && names[b].hash == names[a].hash) ++b;
        for (size_t x = a; x < b; ++x) {
            const std::string name = OutputPath(inputs, loaded, dest, ext, names[x].input, names[x].k);
            for (size_t y = x + 1; y < b; ++y) {
                if (OutputPath(inputs, loaded, dest, ext, names[y].input, names[y].k) != name) continue;
                if (!first || std::tie(names[y].input, names[y].k) < std::tie(first->second.input, first->second.k))
                    first = {names[x], names[y]};
                break;
            }
        }
        a = b;
    }
    if (!first) return {};
    return Failure("出力ファイル名が重なります: " + DisplayPath(inputs[first->first.input]) + " と " +
                   DisplayPath(inputs[first->second.input]) + " はどちらも " +
                   DisplayPath(OutputPath(inputs, loaded, dest, ext, first->second.input, first->second.k)) + " になります");
}

}  // namespace

Outcome WriteOutput(const std::string& path, std::string_view bytes) {
    if (path == "-") {
        StdoutSink out;
        if (!out.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) || !out.Finish())
            return Failure("標準出力に書き込めませんでした。");
        return {};
    }
    return WriteFileAtomically(path, bytes);
}

Outcome RefuseInputsAsOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    return RefuseInputsAsOutputs(inputs, outputs.size(), [&outputs](size_t i) { return outputs[i]; });
}

Outcome RefuseInputsAsOutputs(const std::vector<std::string>& inputs, size_t count,
                              const std::function<std::string(size_t)>& outputAt) {
    std::map<FileId, std::string> read;
    for (const std::string& input : inputs) {
        FileId id;
        if (input != "-" && IdentifyFile(input, id)) read.emplace(id, input);
    }
    if (read.empty()) return {};
    for (size_t i = 0; i < count; ++i) {
        const std::string output = outputAt(i);
        FileId id;
        if (output == "-" || !IdentifyFile(output, id)) continue;
        if (const auto it = read.find(id); it != read.end())
            return Failure("出力ファイル " + DisplayPath(output) + " は入力ファイル " + DisplayPath(it->second) +
                           " と同じファイルです。入力を失わないよう、何も書きませんでした。");
    }
    return {};
}

Outcome MakeOutDir(const Destination& dest) {
    if (dest.outDir.empty()) return {};
#ifdef _WIN32
    const std::filesystem::path folder(std::u8string(dest.outDir.begin(), dest.outDir.end()));
#else
    const std::filesystem::path folder(dest.outDir);  // the bytes as given
#endif
    std::error_code failed, ignored;
    // A folder already there is what was asked for; anything else at that name is not.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, ignored)) && !std::filesystem::is_directory(folder, ignored))
        return Error{ErrorKind::Message, dest.outDir, 0,
                     "出力フォルダを作れませんでした: " + DisplayPath(dest.outDir) + ": 同じ名前のファイルがあります"};
    std::filesystem::create_directories(folder, failed);
    if (!failed) return {};
    Error e = Error::FromSystem(failed.value(), dest.outDir, ErrorStep::Write);
    e.detail = "出力フォルダを作れませんでした";
    return e;
}

Outcome ConvertEach(const std::vector<std::string>& inputs, const MoveOption& move, const Destination& dest,
                    std::string_view ext, const std::function<Result<std::string>(const Position&)>& bytes) {
    const Result<std::vector<LoadedInput>> loaded = LoadAll(inputs, move, false);
    if (!loaded) return loaded.error();
    const size_t count = PositionCount(*loaded);
    if (count > 1 && dest.outDir.empty()) return UsageError("出力する局面が複数のときは --out-dir を指定してください。");
    if (!dest.outDir.empty())
        if (const Outcome apart = RefuseClashingOutputs(inputs, *loaded, dest, ext); !apart) return apart;
    // Where each output goes, by its place in the order written.
    std::vector<std::pair<size_t, size_t>> starts;  // (first place, input) of each input with positions
    for (size_t i = 0, at = 0; i < loaded->size(); at += (*loaded)[i].moves.size(), ++i) starts.push_back({at, i});
    const auto outputAt = [&](size_t g) {
        const auto it = std::upper_bound(starts.begin(), starts.end(), std::pair<size_t, size_t>{g, SIZE_MAX}) - 1;
        return OutputPath(inputs, *loaded, dest, ext, it->second, g - it->first);
    };
    if (const Outcome apart = RefuseInputsAsOutputs(inputs, count, outputAt); !apart) return apart;
    if (const Outcome made = MakeOutDir(dest); !made) return made;
    if (count == 1) {
        for (const LoadedInput& one : *loaded) {
            Position pos;
            if (!PositionWalk(one).Next(pos)) continue;
            const Result<std::string> made = bytes(pos);
            if (!made) return made.error();
            return WriteOutput(outputAt(0), *made);
        }
    }
    // A batch replaces its files together: all of them, or none when any write fails. Each
    // position is walked to, converted and written to its temporary file as its turn comes.
    std::vector<std::unique_ptr<SafeFile>> files;
    files.reserve(count);
    for (const LoadedInput& one : *loaded) {
        PositionWalk walk(one);
        for (Position pos; walk.Next(pos);) {
            auto file = std::make_unique<SafeFile>();
            if (!file->Open(outputAt(files.size()))) return file->failure();
            const Result<std::string> made = bytes(pos);
            if (!made) return made.error();
            if (!file->Write(*made) || !file->CloseTemporary(false)) return file->failure();
            files.push_back(std::move(file));
        }
    }
    return FinishAll(files);
}

Tenzu& Canvas() {
    static Tenzu canvas;
    return canvas;
}

std::string LowerExtension(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace vorn::cli
