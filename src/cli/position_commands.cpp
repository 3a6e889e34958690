// The commands that write a file for each position: tenzu (the tactile-graphic file or the
// clipboard file's text), ban (the BAN file), preview (a PNG picture); and moves, which lists a
// record's main line to choose them by.
#include "commands.h"
#include "io/atomic_file.h"
#include "io/paths.h"
#include "load_input.h"
#include "records/ban_file.h"
#include "records/game_record.h"
#ifdef VORN_HAVE_PNG
#include "preview_png.h"
#endif
#include "tactile/tenzu_file.h"

namespace vorn::cli {

namespace {

// Several inputs write one file each, into a folder.
Outcome RefuseSeveralToOneFile(const std::vector<std::string>& inputs, const Destination& dest) {
    if (inputs.size() > 1 && dest.outDir.empty()) return UsageError("入力が複数のときは --out-dir を指定してください。");
    return {};
}

}  // namespace

// --- tenzu ---------------------------------------------------------------------------------

void DeclareTenzu(CLI::App& cmd, TenzuOptions& o) {
    cmd.add_option("INPUT", o.inputs, kInputHelp)->required();
    cmd.add_option("--layout", o.layout, kLayoutHelp)->required()->transform(OneOf({"ij", "a4", "b5"}));
    cmd.add_flag("--clip", o.clip, "クリップボードファイルの形式（見出し行なし）");
    AddDestination(cmd, o.dest);
    AddMoveOption(cmd, o.move);
}

// Exactly the bytes of the save dialog's file button for the layout (or, with --clip, of its
// clipboard button).
Outcome RunTenzu(const TenzuOptions& o, const CLI::App&) {
    if (const Outcome one = RefuseSeveralToOneFile(o.inputs, o.dest); !one) return one;
    const Layout layout = ParseLayout(o.layout);
    const std::string_view ext = o.clip ? ".txt" : TenzuExtension(layout);
    // The editors tell the kinds of picture file by their extensions: none is written under another's.
    if (o.dest.outDir.empty() && o.dest.output != "-") {
        const std::string written = LowerExtension(o.dest.output);
        if (o.clip && written != ".txt" && written != ".tmp")
            return UsageError("--clip の出力ファイルの拡張子は .txt か .tmp にしてください: " +
                              DisplayPath(o.dest.output));
        if (!o.clip && written != ext)
            return UsageError("--layout " + o.layout + " の点図ファイルの拡張子は " + std::string(ext) + " です。出力ファイルの拡張子を " +
                              std::string(ext) + " にしてください: " + DisplayPath(o.dest.output));
    }
    return ConvertEach(o.inputs, o.move, o.dest, ext, [&](const Position& pos) -> Result<std::string> {
        RenderTenzuLayout(pos, Canvas(), layout);
        return o.clip ? TenzuClipText(Canvas(), layout) : TenzuFileText(Canvas(), layout);
    });
}

// --- ban -----------------------------------------------------------------------------------

void DeclareBan(CLI::App& cmd, BanOptions& o) {
    cmd.add_option("INPUT", o.inputs, kInputHelp)->required();
    AddDestination(cmd, o.dest);
    AddMoveOption(cmd, o.move);
}

Outcome RunBan(const BanOptions& o, const CLI::App&) {
    if (const Outcome one = RefuseSeveralToOneFile(o.inputs, o.dest); !one) return one;
    return ConvertEach(o.inputs, o.move, o.dest, ".ban", [](const Position& pos) -> Result<std::string> { return WriteBanText(pos); });
}

// --- preview -------------------------------------------------------------------------------

void DeclarePreview(CLI::App& cmd, PreviewOptions& o) {
    cmd.add_option("INPUT", o.input, kInputHelp)->required();
    cmd.add_option("--layout", o.layout, kLayoutHelp + "（既定: ij）")->transform(OneOf({"ij", "a4", "b5"}));
    AddDestination(cmd, o.dest);
    AddMoveOption(cmd, o.move);
}

Outcome RunPreview(const PreviewOptions& o, const CLI::App&) {
#ifdef VORN_HAVE_PNG
    // A PNG picture is all it makes: a name that promises another kind is refused.
    if (o.dest.outDir.empty() && o.dest.output != "-" && LowerExtension(o.dest.output) != ".png")
        return UsageError("preview が書けるのは PNG の画像だけです。出力ファイルの拡張子を .png にしてください: " + DisplayPath(o.dest.output));
    const Layout layout = ParseLayout(o.layout);
    return ConvertEach({o.input}, o.move, o.dest, ".png", [&](const Position& pos) -> Result<std::string> {
        RenderTenzuLayout(pos, Canvas(), layout);
        std::string png, error;
        if (!EncodePreviewPng(Canvas(), layout, png, error)) return Failure(error);
        return png;
    });
#else
    (void)o;
    return Failure("この版の vorn-cli は preview に対応していません（libpng なしで作られています）。");
#endif
}

// --- moves ---------------------------------------------------------------------------------

void DeclareMoves(CLI::App& cmd, MovesOptions& o) { cmd.add_option("INPUT", o.input, kInputHelp)->required(); }

// The main line, one move a line with its number, then how far it was read.
Outcome RunMoves(const MovesOptions& o, const CLI::App&) {
    LoadRequest request;
    request.needRecord = true;
    Result<LoadedInput> loaded = LoadInput(InputSource::Argument(o.input), request);
    if (!loaded) return loaded.error();
    if (!loaded->note.empty()) PrintError(o.input + ": " + loaded->note);
    // A BAN file holds a position but no record of moves.
    if (!loaded->record) return Error{ErrorKind::NoPosition, o.input, 0, {}};
    return WriteOutput("-", MovesListing(*loaded->record));
}

}  // namespace vorn::cli
