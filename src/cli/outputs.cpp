// What the commands that convert positions share: the error values, loading the inputs with
// their move selection, and writing outputs safely (never over one of the inputs, a batch all
// together or not at all).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <map>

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

Result<std::vector<Selected>> LoadAll(const std::vector<std::string>& inputs, const MoveOption& move, bool repeats) {
    if (const Outcome once = RefuseStdinTwice(inputs); !once) return once.error();
    LoadRequest request;
    request.moves = move.selection;
    request.repeats = repeats;
    std::vector<Selected> selected;
    selected.reserve(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        Result<LoadedInput> loaded = LoadInput(InputSource::Argument(inputs[i]), request);
        if (!loaded) return loaded.error();
        if (!loaded->note.empty()) PrintError(inputs[i] + ": " + loaded->note);
        const bool several = loaded->moves.size() > 1;
        for (size_t k = 0; k < loaded->moves.size(); ++k)
            selected.push_back({i, loaded->moves[k], several, std::move(loaded->positions[k])});
    }
    return selected;
}

namespace {

// The output paths of a batch, refused before anything is written when two positions would
// write the same file.
Result<std::vector<std::string>> OutputPaths(const std::vector<std::string>& inputs, const std::vector<Selected>& selected,
                                             const Destination& dest, std::string_view ext) {
    std::vector<std::string> outputs;
    std::map<std::string, size_t> seen;
    for (const Selected& sel : selected) {
        outputs.push_back(dest.For(inputs[sel.input], ext, sel.move, sel.several));
        const auto [it, added] = seen.emplace(outputs.back(), sel.input);
        if (!added && !dest.outDir.empty())
            return Failure("出力ファイル名が重なります: " + DisplayPath(inputs[it->second]) + " と " +
                           DisplayPath(inputs[sel.input]) + " はどちらも " + DisplayPath(outputs.back()) + " になります");
    }
    return outputs;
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
    std::map<FileId, std::string> read;
    for (const std::string& input : inputs) {
        FileId id;
        if (input != "-" && IdentifyFile(input, id)) read.emplace(id, input);
    }
    for (const std::string& output : outputs) {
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
    const Result<std::vector<Selected>> selected = LoadAll(inputs, move, false);
    if (!selected) return selected.error();
    if (selected->size() > 1 && dest.outDir.empty()) return UsageError("出力する局面が複数のときは --out-dir を指定してください。");
    const Result<std::vector<std::string>> outputs = OutputPaths(inputs, *selected, dest, ext);
    if (!outputs) return outputs.error();
    if (const Outcome apart = RefuseInputsAsOutputs(inputs, *outputs); !apart) return apart;
    if (const Outcome made = MakeOutDir(dest); !made) return made;
    if (outputs->size() == 1) {
        const Result<std::string> made = bytes((*selected)[0].pos);
        if (!made) return made.error();
        return WriteOutput((*outputs)[0], *made);
    }
    // A batch replaces its files together: all of them, or none when any write fails.
    std::vector<std::unique_ptr<SafeFile>> files;
    for (size_t i = 0; i < selected->size(); ++i) {
        auto file = std::make_unique<SafeFile>();
        if (!file->Open((*outputs)[i])) return file->failure();
        const Result<std::string> made = bytes((*selected)[i].pos);
        if (!made) return made.error();
        if (!file->Write(*made) || !file->CloseTemporary(false)) return file->failure();
        files.push_back(std::move(file));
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
