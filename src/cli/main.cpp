// vorn-cli: the VORN core from the command line, for batch work and for tests.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include "io/win32_text.h"  // windows.h, before the other Win32 headers

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

#include "io/atomic_file.h"
#include "io/error.h"
#include "load_input.h"
#include "records/ban_file.h"
#include "tactile/braille_files.h"
#include "tactile/braille_pages.h"
#include "records/game_record.h"
#include "channel.h"
#include "tactile/emboss_job.h"
#include "tactile/embosser_stream.h"
#include "records/kif_reader.h"
#include "io/paths.h"
#include "io/print_settings.h"
#include "io/serial_settings.h"
#ifdef VORN_HAVE_PNG
#include "preview_png.h"
#endif
#include "tactile/tenzu.h"
#include "tactile/tenzu_file.h"
#include "vorn_version.h"

namespace {

using namespace vorn;

struct Failure {
    std::string message;
    int status = 1;  // 2: a usage error found after parsing
};

[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

// Every line vorn-cli writes to standard error goes through here: whatever it quotes (a file's
// name, a title, a record's text, the reader's reason) reaches the terminal with its control
// characters shown as \xNN, as paths are.
void PrintError(std::string_view message) { std::cerr << "vorn-cli: " << DisplayPath(message) << std::endl; }
[[noreturn]] void UsageFail(std::string message) { throw Failure{std::move(message), 2}; }

// One position to convert: from which input, after which move, and whether that input gives
// more than one (its outputs then carry the move number).
struct Selected {
    size_t input;
    int move;
    bool several;
    Position pos;
};

// Stops the command with the error's text (status 2 for a mistake in the command).
[[noreturn]] void Fail(const Error& e) {
    if (e.kind == ErrorKind::Usage) UsageFail(e.detail);
    Fail(ErrorText(e));
}

// `repeats`: whether a position may be asked for twice (an embosser run may send it twice; files
// named after the move would clash).
void RefuseStdinTwice(const std::vector<std::string>& inputs) {
    if (std::count(inputs.begin(), inputs.end(), "-") > 1)
        UsageFail("標準入力（-）は1回しか読めません。入力に - が2回以上指定されています。");
}

std::vector<Selected> LoadAll(const std::vector<std::string>& inputs, const std::string& moveList, bool repeats) {
    RefuseStdinTwice(inputs);
    LoadRequest request;
    request.moves = moveList;
    request.repeats = repeats;
    std::vector<Selected> selected;
    selected.reserve(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        Result<LoadedInput> loaded = LoadInput(InputSource::Argument(inputs[i]), request);
        if (!loaded) Fail(loaded.error());
        const bool several = loaded->moves.size() > 1;
        for (size_t k = 0; k < loaded->moves.size(); ++k)
            selected.push_back({i, loaded->moves[k], several, std::move(loaded->positions[k])});
    }
    return selected;
}

// Standard output as a byte sink.
class StdoutSink : public ByteSink {
public:
    bool Write(const uint8_t* data, size_t n) override { return std::fwrite(data, 1, n, stdout) == n; }
    bool Finish() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }
};

void WriteOutput(const std::string& path, std::string_view bytes) {
    if (path == "-") {
        StdoutSink out;
        if (!out.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) || !out.Finish())
            Fail("標準出力に書き込めませんでした。");
        return;
    }
    if (const Result<void> done = WriteFileAtomically(path, bytes); !done) Fail(done.error());
}

// Where the output of input i goes: -o OUTPUT, or DIR/<input stem><ext>.
struct Destination {
    std::string output;
    std::string outDir;

    std::string For(const std::string& input, std::string_view ext, int move = 0, bool several = false) const {
        if (outDir.empty()) return output;
        std::string path = outDir;
        if (path.back() != '/' && path.back() != '\\') path += '/';
        path += input == "-" ? std::string_view("stdin") : StemOf(input);
        if (several) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-m%03d", move);
            path += suffix;
        }
        path += ext;
        return path;
    }
};

Layout ParseLayout(const std::string& name) {
    if (name == "a4") return Layout::A4;
    if (name == "b5") return Layout::B5;
    return Layout::IJ;
}

// The output paths of a batch, refused before anything is written when two positions would
// write the same file.
std::vector<std::string> OutputPaths(const std::vector<std::string>& inputs, const std::vector<Selected>& selected,
                                     const Destination& dest, std::string_view ext) {
    std::vector<std::string> outputs;
    std::map<std::string, size_t> seen;
    for (const Selected& sel : selected) {
        outputs.push_back(dest.For(inputs[sel.input], ext, sel.move, sel.several));
        const auto [it, added] = seen.emplace(outputs.back(), sel.input);
        if (!added && !dest.outDir.empty())
            Fail("出力ファイル名が重なります: " + DisplayPath(inputs[it->second]) + " と " + DisplayPath(inputs[sel.input]) +
                 " はどちらも " + DisplayPath(outputs.back()) + " になります");
    }
    return outputs;
}

// An output that is one of the command's own inputs (by file, not by name: a link or another
// spelling of the path is the same file) is refused before anything is written.
void RefuseInputsAsOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    std::map<FileId, std::string> read;
    for (const std::string& input : inputs) {
        FileId id;
        if (input != "-" && IdentifyFile(input, id)) read.emplace(id, input);
    }
    for (const std::string& output : outputs) {
        FileId id;
        if (output == "-" || !IdentifyFile(output, id)) continue;
        if (const auto it = read.find(id); it != read.end())
            Fail("出力ファイル " + DisplayPath(output) + " は入力ファイル " + DisplayPath(it->second) +
                 " と同じファイルです。入力を失わないよう、何も書きませんでした。");
    }
}

void ConvertEach(const std::vector<std::string>& inputs, const std::string& moveList, const Destination& dest,
                 std::string_view ext, const std::function<std::string(const Position&)>& text) {
    const std::vector<Selected> selected = LoadAll(inputs, moveList, false);
    if (selected.size() > 1 && dest.outDir.empty()) UsageFail("出力する局面が複数のときは --out-dir を指定してください。");
    const std::vector<std::string> outputs = OutputPaths(inputs, selected, dest, ext);
    RefuseInputsAsOutputs(inputs, outputs);
    if (outputs.size() == 1) {
        WriteOutput(outputs[0], text(selected[0].pos));
        return;
    }
    // A batch replaces its files together: all of them, or none when any write fails.
    std::vector<std::unique_ptr<SafeFile>> files;
    for (size_t i = 0; i < selected.size(); ++i) {
        auto file = std::make_unique<SafeFile>();
        if (!file->Open(outputs[i]) || !file->Write(text(selected[i].pos)) || !file->CloseTemporary(false)) Fail(file->failure());
        files.push_back(std::move(file));
    }
    if (const Result<void> done = FinishAll(files); !done) Fail(done.error());
}

// An empty path or name is a mistake in the command, not a file called "".
const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("空の値は指定できません") : std::string(); }, "", "NOT EMPTY");

// A baud rate: any positive rate (the port may take more than the dialog lists).
const CLI::Validator kBaudRate(
    [](std::string& value) {
        std::string rates;
        for (int rate : BaudRates) rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
        char* end = nullptr;
        const long rate = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || rate <= 0 || rate > 4000000)
            return "ボーレートは正の整数で指定してください（例: " + rates + "）";
        return std::string();
    },
    "", "BAUD");

void AddDestination(CLI::App* cmd, Destination& dest) {
    auto* group = cmd->add_option_group("出力先");
    group->add_option("-o,--output", dest.output, "出力ファイル（- は標準出力）")->check(kNotEmpty)->option_text("ファイル");
    group->add_option("--out-dir", dest.outDir, "入力ごとに1つのファイルを書くフォルダ")
        ->check(kNotEmpty)
        ->option_text("フォルダ");
    group->require_option(1);
}

// Where an embosser stream goes: -o FILE or - (the stream itself), --serial or --printer.
struct EmbossTarget {
    std::string output;
    std::string serialDevice, printerName;
    SerialSettings serial;
    int timeoutSeconds = 0;  // --timeout; 0: wait on
};

// Standard output as the embosser.
class StdoutChannel : public EmbosserChannel {
public:
    bool Write(const uint8_t* data, size_t n) override {
        if (!out_.Write(data, n)) return Fail();
        bytesTaken_ += static_cast<long long>(n);
        return true;
    }
    bool Close() override { return out_.Finish() || Fail(ErrorStep::Close); }
    void Abort() override {}

private:
    bool Fail(ErrorStep step = ErrorStep::Send) {
        error_ = Error{ErrorKind::Message, {}, 0, "標準出力に書き込めませんでした。", step};
        return false;
    }
    StdoutSink out_;
};

// A file as the embosser: put in place only when the whole stream is in it.
class FileChannel : public EmbosserChannel {
public:
    bool Open(const std::string& path) { return file_.Open(path) || Fail(); }
    bool Write(const uint8_t* data, size_t n) override {
        if (!file_.Write(data, n)) return Fail();
        bytesTaken_ += static_cast<long long>(n);
        return true;
    }
    bool Close() override { return file_.Finish() || Fail(); }
    void Abort() override { file_.Discard(); }

private:
    bool Fail() {
        error_ = file_.failure();
        return false;
    }
    SafeFile file_;
};

// Sends the items, each `copies` times, in one run of the core's emboss job: one opening of the
// channel for all, block by block (memory stays small however long the stream). After ten
// seconds without progress it says once that it is waiting, and after --timeout seconds it
// stops the run.
void EmbossItems(const EmbossTarget& target, EmbosserModel model, int copies, std::vector<EmbossItem> items, Tenzu& canvas) {
    std::unique_ptr<EmbosserChannel> channel;
    if (!target.serialDevice.empty() || !target.printerName.empty()) {
        ChannelResult opened = !target.serialDevice.empty() ? OpenSerialChannel(target.serialDevice, target.serial)
                                                            : OpenPrinterChannel(target.printerName);
        if (!opened) Fail(opened.error());
        channel = std::move(*opened);
    } else if (target.output == "-") {
        channel = std::make_unique<StdoutChannel>();
    } else {
        auto file = std::make_unique<FileChannel>();
        if (!file->Open(target.output)) Fail(*file->error());
        channel = std::move(file);
    }
    const std::string device = target.serialDevice.empty() ? target.printerName : target.serialDevice;
    EmbossJob::Options options;
    options.model = model;
    options.copies = copies;
    options.stallAfter = std::chrono::seconds(10);
    options.timeout = std::chrono::seconds(target.timeoutSeconds);
    EmbossJob job(*channel, std::move(items), options, &canvas);
    job.onStall = [&] {
        PrintError("点字プリンタがデータを受け取っていません（フロー制御で一時停止中か、オフラインです）。待っています: " +
                   device);
    };
    const EmbossResult result = job.Run();
    switch (result.outcome) {
        case EmbossOutcome::Done:
        case EmbossOutcome::Cancelled: return;
        case EmbossOutcome::TimedOut:
            Fail("点字プリンタが " + std::to_string(target.timeoutSeconds) +
                 " 秒間データを受け取らなかったので、送信を中止しました: " + DisplayPath(device));
        case EmbossOutcome::Failed: Fail(result.error ? ErrorText(*result.error) : std::string());
    }
}

// --- kifu: a game record in braille -------------------------------------------------------

struct KifuRequest {
    // The title, the names, --diagrams, --width and --lines (0: not given); the rest is set
    // from the other options when the command runs.
    BrailleRecordRequest braille;
    std::string layoutName;  // --layout; empty: A4
    std::string format;  // --format for --out-dir
};

std::string LowerExtension(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

struct KifuDocument {
    std::string input;
    GameRecord record;
    BrailleDocument doc;
    std::vector<std::string> files;  // every file it writes out (none to standard output)
};

KifuDocument ReadKifu(const std::string& path, const BrailleRecordRequest& req) {
    // Read as every command reads its inputs, so that the reader's reason reaches the user.
    LoadRequest request;
    request.needRecord = true;
    Result<LoadedInput> loaded = LoadInput(InputSource::Argument(path), request);
    if (!loaded && loaded.error().kind != ErrorKind::BadBan) Fail(loaded.error());
    if (!loaded || loaded->ban) Fail("BANファイルは棋譜ではありません: " + DisplayPath(path));
    std::optional<GameRecord>& record = loaded->record;
    if (!record->stop.empty()) PrintError(path + ": " + record->stop);
    Result<BrailleRecordPlan> plan = PlanBrailleRecord(*record, req);
    if (!plan) {
        Error e = plan.error();
        if (e.kind == ErrorKind::NoSuchMove) e.path = path;
        Fail(e);
    }
    return {path, std::move(*record), std::move(plan->doc), std::move(plan->files)};
}

// `vorn-cli kifu`: the braille documents of the inputs as files, tactile pages, or an
// embosser stream (`emboss`: the embosser's run, given the layout it draws).
void RunKifu(const std::vector<std::string>& inputs, const KifuRequest& req, const Destination& dest,
             const std::optional<EmbosserModel>& model,
             const std::function<void(const std::vector<KifuDocument>&, Layout)>& emboss) {
    RefuseStdinTwice(inputs);
    if (inputs.size() > 1 && dest.outDir.empty() && !model) UsageFail("入力が複数のときは --out-dir を指定してください。");
    const std::string ext = model                 ? std::string()
                            : dest.outDir.empty() ? (dest.output == "-" ? ".txt" : LowerExtension(dest.output))
                                                  : "." + (req.format.empty() ? std::string("txt") : req.format);
    const bool text = ext == ".txt" || ext == ".brf" || ext == ".pef";
    if (!model && !text && ext != ".rvl" && ext != ".rvi")
        UsageFail("出力ファイルの拡張子は .txt .brf .pef .rvl .rvi のどれかにしてください: " + DisplayPath(dest.output));
    BrailleRecordRequest braille = req.braille;
    if (!req.layoutName.empty()) braille.layout = req.layoutName == "ij" ? Layout::IJ : req.layoutName == "b5" ? Layout::B5 : Layout::A4;
    braille.output = model ? BrailleOutput::Embosser : text ? BrailleOutput::Text : ext == ".rvi" ? BrailleOutput::Rvi : BrailleOutput::Rvl;
    if (model) braille.embosser = *model;
    // The kind of file and the page, before any input is read.
    const Result<BraillePageChoice> page = CheckBraillePage(braille);
    if (!page) Fail(page.error());
    const Layout layout = page->layout;
    std::vector<KifuDocument> docs;
    for (const std::string& input : inputs) {
        braille.path = model ? std::string() : dest.For(input, ext);
        if (braille.path == "-") braille.path.clear();
        docs.push_back(ReadKifu(input, braille));
    }
    // Standard output takes the text alone: a diagram the record brings (its start) is said, not dropped unsaid.
    if (!model && dest.output == "-" && !docs[0].doc.diagrams.empty())
        PrintError(
            "図の点図は標準出力には書けないので、本文だけを書きます（ズ1）。-o にファイル名を指定すると、図を <名前>-1.rvl "
            "として横に書きます。");
    if (model) {
        if (!dest.output.empty() && dest.output != "-") RefuseInputsAsOutputs(inputs, {dest.output});
        emboss(docs, layout);
        return;
    }
    // Each file made as it is written: a long record's pages and pictures are never held together.
    FileSet files;
    files.bytes = [](size_t) { return std::string(); };
    for (const KifuDocument& d : docs) {
        const std::string out = dest.For(d.input, ext);
        if (out == "-") {  // the text alone: the diagrams' pictures need a file name to go beside
            FileSet text;
            text.files.push_back({out, true});
            text.bytes = [&d, kind = *BrailleFileKindOf(ext)](size_t) { return BrailleFile(d.doc, kind); };
            files.Append(std::move(text));
            continue;
        }
        files.Append(BrailleRecordFileSet(d.doc, d.record, out, layout));
    }
    std::vector<std::string> names;
    for (const KifuDocument& d : docs)
        if (d.files.empty())
            names.push_back("-");
        else
            names.insert(names.end(), d.files.begin(), d.files.end());
    RefuseInputsAsOutputs(inputs, names);
    if (files.files.size() == 1) {
        WriteOutput(files.files[0].path, files.bytes(0));
        return;
    }
    if (const Result<void> done = WriteFileSet(files); !done) Fail(done.error());
}

// --- The command line in Japanese: its help and its own mistakes --------------------------

// One of the words listed ("ij|a4|b5" in the help).
CLI::Validator OneOf(const std::vector<std::string>& words) {
    std::string form, list;
    for (const std::string& w : words) {
        form += (form.empty() ? "" : "|") + w;
        list += (list.empty() ? "" : "、") + w;
    }
    return CLI::Validator(
        [words, list](std::string& value) {
            return std::find(words.begin(), words.end(), value) != words.end()
                       ? std::string()
                       : list + " のどれかで指定してください（" + value + " は使えません）";
        },
        form, "ONE OF");
}

// A whole number from low to high ("16..48" in the help).
CLI::Validator InRange(int low, int high) {
    return CLI::Validator(
        [low, high](std::string& value) {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < low || n > high)
                return std::to_string(low) + " から " + std::to_string(high) + " までの整数で指定してください";
            return std::string();
        },
        std::to_string(low) + ".." + std::to_string(high), "RANGE");
}

// How many display columns a UTF-8 text takes: two for the wide characters of Japanese.
size_t DisplayWidth(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        width += n >= 3 ? 2 : 1;  // kana, kanji and full-width forms are three bytes and wide
        i += n;
    }
    return width;
}

// The help in Japanese: headings, the usage line, what each option takes and needs, and
// columns that line up with wide characters.
class JapaneseHelp : public CLI::Formatter {
public:
    JapaneseHelp() {
        label("Usage", "使い方");
        label("OPTIONS", "オプション");
        label("SUBCOMMAND", "コマンド");
        label("Positionals", "引数");
        label("Options", "オプション");
    }

    std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> opts) const override {
        return CLI::Formatter::make_group(get_label(group), positional, std::move(opts));
    }

    // An option group (one of several outputs): its heading says how many of them to give.
    std::string make_expanded(const CLI::App* sub) const override {
        if (!sub->get_name().empty()) return CLI::Formatter::make_expanded(sub);
        std::string out = "\n" + sub->get_group();
        if (sub->get_require_option_min() == 1 && sub->get_require_option_max() == 1) out += "（どれか1つ）";
        out += ":\n";
        for (const CLI::Option* opt : sub->get_options())
            if (opt != sub->get_help_ptr() && opt != sub->get_help_all_ptr()) out += make_option(opt, false);
        return out;
    }

    std::string make_option_name(const CLI::Option* opt, bool positional) const override {
        return positional ? std::string("入力") : CLI::Formatter::make_option_name(opt, false);
    }

    // The value an option takes (its form, "16..48" or "ij|a4|b5", or what it names), whether
    // it must be given, and the options it needs.
    std::string make_option_opts(const CLI::Option* opt) const override {
        std::string out;
        if (!opt->get_type_name().empty()) {  // not a flag
            if (!opt->get_positional()) {
                std::string value = opt->get_option_text();
                if (value.empty()) {
                    const std::string type = opt->get_type_name();
                    const size_t colon = type.find(':');
                    value = colon != std::string::npos ? type.substr(colon + 1) : type == "INT" ? "数" : "値";
                }
                out += " " + value;
            }
            if (opt->get_expected_max() >= CLI::detail::expected_max_vector_size) out += " ...";
            if (opt->get_required()) out += "（必須）";
        }
        if (!opt->get_needs().empty()) {
            std::string needs;
            for (const CLI::Option* need : opt->get_needs()) needs += (needs.empty() ? "" : "、") + need->get_name();
            out += "（" + needs + " と）";
        }
        return out;
    }

    std::string make_option(const CLI::Option* opt, bool positional) const override {
        std::string out = "  " + make_option_name(opt, positional) + make_option_opts(opt);
        const size_t width = DisplayWidth(out);
        out += width >= column_width_ ? "\n" + std::string(column_width_, ' ') : std::string(column_width_ - width, ' ');
        for (const char c : make_option_desc(opt)) {
            out += c;
            if (c == '\n') out += std::string(column_width_, ' ');
        }
        return out + "\n";
    }
};

// The options of the group that asks for one of them, as the user would type them
// ("-o、--out-dir、--serial、--printer").
std::string OneOfOptions(CLI::App& app) {
    std::string names;
    for (CLI::App* cmd : app.get_subcommands())
        for (CLI::App* group : cmd->get_subcommands([](CLI::App* a) { return a->get_name().empty(); })) {
            if (group->get_require_option_min() == 0) continue;
            for (const CLI::Option* opt : group->get_options()) {
                if (opt == group->get_help_ptr()) continue;
                const std::string name =
                    opt->get_snames().empty() ? "--" + opt->get_lnames().front() : "-" + opt->get_snames().front();
                names += (names.empty() ? "" : "、") + name;
            }
        }
    return names;
}

template <class Kind>
bool Is(const CLI::ParseError& e) {
    return dynamic_cast<const Kind*>(&e) != nullptr;
}

// What CLI11 found wrong with the command line, said in Japanese. Its own sentences are English;
// each kind is said again from the parts it names.
std::string ParseErrorText(CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
    const std::string text = e.what();
    auto before = [&](const std::string& mark) { return text.substr(0, text.find(mark)); };
    auto after = [&](const std::string& mark) {
        const size_t at = text.find(mark);
        return at == std::string::npos ? std::string() : text.substr(at + mark.size());
    };
    auto has = [&](const std::string& mark) { return text.find(mark) != std::string::npos; };
    if (Is<CLI::RequiredError>(e)) {
        if (has("subcommand")) {
            std::string commands;
            for (const CLI::App* cmd : app.get_subcommands([](CLI::App* a) { return !a->get_name().empty(); }))
                commands += (commands.empty() ? "" : "、") + cmd->get_name();
            if (argc > 1)
                return (argv[1][0] == '-' ? "知らないオプションです: " : "知らないコマンドです: ") + std::string(argv[1]) +
                       "（コマンドは " + commands + " のどれかです）";
            return "コマンドを指定してください（" + commands + " のどれか）";
        }
        if (has(" option from [")) {
            const std::string options = OneOfOptions(app);
            return has(" were given") ? options + " のうち1つだけを指定してください" : options + " のどれか1つを指定してください";
        }
        const std::string what = before(" is required");
        if (what == "INPUT") return "入力ファイルを指定してください（- は標準入力）";
        return what + " を指定してください";
    }
    if (Is<CLI::ExtrasError>(e)) return "知らないオプションか、余分な引数です: " + after(": ");
    if (Is<CLI::ArgumentMismatch>(e) && has(": ")) {
        const std::string option = before(": ");
        if (has("At Most")) return option + " は1回だけ指定できます";
        return option + " に値を指定してください";
    }
    if (Is<CLI::RequiresError>(e)) return before(" requires ") + " は " + after(" requires ") + " と一緒に指定してください";
    if (Is<CLI::ExcludesError>(e)) return before(" excludes ") + " と " + after(" excludes ") + " は一緒に指定できません";
    if (Is<CLI::ConversionError>(e) && has("Could not convert: "))
        return before(" = ").substr(std::string("Could not convert: ").size()) + ": 値を読めません: " + after(" = ");
    // The validators' own sentences ("--width: 16 から 48 までの整数で指定してください").
    if (Is<CLI::ValidationError>(e)) return text;
    return "コマンドの指定が正しくありません";
}

constexpr const char* kInputHelp = "棋譜（KIF KI2 CSA JKF USI/SFEN）または BAN ファイル（- は標準入力）";

// --model values in EmbosserModel order.
const std::vector<std::string> kModelArgs = {"everest", "basic-d", "esa721-10x11", "esa721-8x10"};
// --stop-bits, --parity and --flow values: the core's names of the serial choices.
const std::vector<std::string> kStopBitsArgs(kStopBitsNames.begin(), kStopBitsNames.end());
const std::vector<std::string> kParityArgs(kParityNames.begin(), kParityNames.end());
const std::vector<std::string> kFlowArgs(kFlowNames.begin(), kFlowNames.end());

int Run(int argc, char** argv) {
    CLI::App app{"VORN: 将棋の局面を点図に変換する"};
    // Everything the help says in Japanese; the commands inherit the formatter, the help flag
    // and the heading they are listed under.
    app.formatter(std::make_shared<JapaneseHelp>());
    app.set_help_flag("-h,--help", "このヘルプを表示して終わる");
    app.group("コマンド");
    app.set_version_flag("--version", std::string("vorn-cli ") + VORN_VERSION, "版を表示して終わる");
    // A path such as /kif/q001.kif is a file on Windows too, not a /option.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);

    std::vector<std::string> inputs;
    std::string moveList = "0";
    Destination dest;
    std::string layoutName = "ij";
    bool clip = false;
    std::string modelName;
    int copies = 1;
    std::string serialDevice, printerName;

    auto* tenzu = app.add_subcommand("tenzu", "点図ファイル（.rvi/.rvl）またはクリップボードファイルの内容を書く");
    tenzu->add_option("INPUT", inputs, kInputHelp)->required();
    tenzu->add_option("--layout", layoutName, "ij | a4 | b5")->required()->check(OneOf({"ij", "a4", "b5"}));
    tenzu->add_flag("--clip", clip, "クリップボードファイルの形式（見出し行なし）");
    AddDestination(tenzu, dest);

    auto* ban = app.add_subcommand("ban", "BANファイルを書く");
    ban->add_option("INPUT", inputs, kInputHelp)->required();
    AddDestination(ban, dest);

    auto* emboss = app.add_subcommand("emboss", "点字プリンタのコマンド列を書く");
    emboss->add_option("INPUT", inputs, kInputHelp)->required();
    emboss->add_option("--model", modelName, "everest | basic-d | esa721-10x11 | esa721-8x10")
        ->required()
        ->check(OneOf(kModelArgs));
    emboss->add_option("--copies", copies, "部数 1..100")->check(InRange(kMinCopies, kMaxCopies));
    auto* channel = emboss->add_option_group("出力先");
    channel->add_option("-o,--output", dest.output, "出力ファイル（- は標準出力）")->check(kNotEmpty)->option_text("ファイル");
    auto* serial = channel->add_option("--serial", serialDevice, "シリアルポート")->check(kNotEmpty)->option_text("ポート");
    channel->add_option("--printer", printerName, "プリンタ名")->check(kNotEmpty)->option_text("プリンタ名");
    channel->require_option(1);
    int timeoutSeconds = 0;
    emboss->add_option("--timeout", timeoutSeconds, "点字プリンタがこの秒数データを受け取らなければ中止する（既定: 待ち続ける）")
        ->check(InRange(1, 31536000));
    int baud = 1200, dataBits = 8;
    std::string stopBits = "1", parity = "none", flow = "xonxoff";
    emboss->add_option("--baud", baud, "シリアルポートの通信速度（ビット毎秒、既定: 1200）")->needs(serial)->check(kBaudRate);
    emboss->add_option("--data-bits", dataBits, "データビット長（既定: 8）")->needs(serial)->check(InRange(4, 8));
    emboss->add_option("--stop-bits", stopBits, "ストップビット（既定: 1）")->needs(serial)->check(OneOf(kStopBitsArgs));
    emboss->add_option("--parity", parity, "パリティ（既定: none）")->needs(serial)->check(OneOf(kParityArgs));
    emboss->add_option("--flow", flow, "フロー制御: xonxoff = Xon/Xoff、none = なし（既定: xonxoff）")
        ->needs(serial)
        ->check(OneOf(kFlowArgs));

    std::string previewInput;
    auto* preview = app.add_subcommand("preview", "点図をPNG画像にする（紺地に白い点）");
    preview->add_option("INPUT", previewInput, kInputHelp)->required();
    preview->add_option("--layout", layoutName, "ij | a4 | b5")->check(OneOf({"ij", "a4", "b5"}));
    AddDestination(preview, dest);

    std::string movesInput;
    auto* movesCmd = app.add_subcommand("moves", "棋譜の本譜の指し手を1行に1手ずつ書き出す（--move の番号選びに）");
    movesCmd->add_option("INPUT", movesInput, kInputHelp)->required();

    // Which positions of a game record: the start (0), after N moves, or several.
    const CLI::Validator moveListCheck(
        [](std::string& value) {
            std::vector<MoveItem> items;
            return ParseMoveList(value, items)
                       ? std::string()
                       : std::string("N、last、または 10,20,30 や 0-60/10、40-last の形で指定してください");
        },
        "手", "MOVES");
    for (CLI::App* cmd : {tenzu, ban, emboss, preview})
        cmd->add_option("--move", moveList, "棋譜の何手目の局面か: N | last | 10,20,30 | 0-60/10 | 40-last（既定: 0 = 開始局面）")
            ->check(moveListCheck);

    // kifu: a game record in braille.
    KifuRequest kifuRequest;
    auto* kifu = app.add_subcommand("kifu", "棋譜を点字の文書にする（.txt .brf .pef、点図の頁 .rvl .rvi、点字プリンタ）");
    kifu->add_option("INPUT", inputs, "棋譜（KIF KI2 CSA JKF USI/SFEN、- は標準入力）")->required();
    auto rangeCheck = [](int low, int high) { return InRange(low, high); };
    kifu->add_option("--width", kifuRequest.braille.width, "1 行のマス数（既定 32）")
        ->check(rangeCheck(kMinBrailleWidth, kMaxBrailleWidth));
    kifu->add_option("--lines", kifuRequest.braille.lines, "1 頁の行数、頁番号の行を含む（既定 18）")
        ->check(rangeCheck(kMinBrailleLines, kMaxBrailleLines));
    kifu->add_option("--diagrams", kifuRequest.braille.diagrams, "図を入れる局面: N | last | 10,20,30 | 0-60/10 | 40-last")
        ->check(moveListCheck);
    kifu->add_option("--title", kifuRequest.braille.title, "題名（かな、数字、空白。既定: キフ）")->option_text("かな");
    kifu->add_option("--sente", kifuRequest.braille.sente, "先手（下手）の名前（かな、数字、空白）")->option_text("かな");
    kifu->add_option("--gote", kifuRequest.braille.gote, "後手（上手）の名前（かな、数字、空白）")->option_text("かな");
    kifu->add_option("--layout", kifuRequest.layoutName, "図と頁の点図のレイアウト a4 | b5 | ij（既定 a4）")
        ->check(OneOf({"ij", "a4", "b5"}));
    kifu->add_option("--format", kifuRequest.format,
                     "入力ごとに --out-dir へ書くファイル: txt | brf | pef | rvl | rvi（既定 txt）")
        ->check(OneOf({"txt", "brf", "pef", "rvl", "rvi"}));
    kifu->add_option("--model", modelName, "点字プリンタで打つ: everest | basic-d | esa721-10x11 | esa721-8x10")
        ->check(OneOf(kModelArgs));
    kifu->add_option("--copies", copies, "部数 1..100")->check(InRange(kMinCopies, kMaxCopies));
    {
        auto* output = kifu->add_option_group("出力先");
        output
            ->add_option("-o,--output", dest.output,
                         "出力ファイル。拡張子で形式が決まる:\n"
                         ".txt（点字の文字、UTF-8）、.brf（点字の ASCII）、.pef、\n"
                         ".rvl .rvi（点図の頁、1 頁 1 ファイル: <名前>-001.rvl …）。\n"
                         ".txt .brf .pef の横には図の点図を <名前>-1.rvl、<名前>-2.rvl … として書く。\n"
                         "- は標準出力（.txt の本文だけ）。--model のときは点字プリンタのコマンド列")
            ->check(kNotEmpty)
            ->option_text("ファイル");
        output
            ->add_option("--out-dir", dest.outDir,
                         "入力ごとにファイルを書くフォルダ（<入力の名前>.txt など --format の形式で、図は横に <名前>-1.rvl …）")
            ->check(kNotEmpty)
            ->option_text("フォルダ");
        auto* kifuSerial =
            output->add_option("--serial", serialDevice, "シリアルポート（--model と）")->check(kNotEmpty)->option_text("ポート");
        output->add_option("--printer", printerName, "プリンタ名（--model と）")->check(kNotEmpty)->option_text("プリンタ名");
        output->require_option(1);
        kifu->add_option("--timeout", timeoutSeconds, "点字プリンタがこの秒数データを受け取らなければ中止する")
            ->check(InRange(1, 31536000));
        kifu->add_option("--baud", baud, "シリアルポートの通信速度（ビット毎秒、既定: 1200）")
            ->needs(kifuSerial)
            ->check(kBaudRate);
        kifu->add_option("--data-bits", dataBits, "データビット長（既定: 8）")->needs(kifuSerial)->check(InRange(4, 8));
        kifu->add_option("--stop-bits", stopBits, "ストップビット（既定: 1）")->needs(kifuSerial)->check(OneOf(kStopBitsArgs));
        kifu->add_option("--parity", parity, "パリティ（既定: none）")->needs(kifuSerial)->check(OneOf(kParityArgs));
        kifu->add_option("--flow", flow, "フロー制御: xonxoff = Xon/Xoff、none = なし（既定: xonxoff）")
            ->needs(kifuSerial)
            ->check(OneOf(kFlowArgs));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        PrintError(ParseErrorText(app, e, argc, argv));
        return 2;
    }

    const Layout layout = ParseLayout(layoutName);
    if (preview->parsed()) inputs = {previewInput};
    if ((tenzu->parsed() || ban->parsed() || preview->parsed()) && inputs.size() > 1 && dest.outDir.empty()) {
        PrintError("入力が複数のときは --out-dir を指定してください。");
        return 2;
    }

    // The rasters live in zero-filled static storage: only the pages of the layout drawn are
    // ever touched, which keeps a single-file run quick.
    static Tenzu tenzuStorage;
    Tenzu* const tenzuBuffer = &tenzuStorage;

    auto parsedModel = [&] {
        return static_cast<EmbosserModel>(std::find(kModelArgs.begin(), kModelArgs.end(), modelName) - kModelArgs.begin());
    };
    const EmbossTarget embossTarget{dest.output, serialDevice, printerName,
                                    SerialSettingsOf(baud, dataBits, stopBits, parity, flow), timeoutSeconds};
    if (tenzu->parsed()) {
        const std::string_view ext = clip ? ".txt" : TenzuExtension(layout);
        ConvertEach(inputs, moveList, dest, ext, [&](const Position& pos) {
            RenderTenzuLayout(pos, *tenzuBuffer, layout);
            return clip ? TenzuClipText(*tenzuBuffer, layout) : TenzuFileText(*tenzuBuffer, layout);
        });
    } else if (ban->parsed()) {
        ConvertEach(inputs, moveList, dest, ".ban", [](const Position& pos) { return WriteBanText(pos); });
    } else if (emboss->parsed()) {
        std::vector<EmbossItem> items;
        for (const Selected& sel : LoadAll(inputs, moveList, true)) items.push_back({sel.pos.number, sel.pos, {}, {}});
        if (serialDevice.empty() && printerName.empty() && dest.output != "-") RefuseInputsAsOutputs(inputs, {dest.output});
        EmbossItems(embossTarget, parsedModel(), copies, std::move(items), *tenzuBuffer);
    } else if (kifu->parsed()) {
        std::optional<EmbosserModel> model;
        if (!modelName.empty())
            model = parsedModel();
        else if (!serialDevice.empty() || !printerName.empty())
            UsageFail("--serial と --printer には --model が必要です。");
        if (model && !dest.outDir.empty()) UsageFail("--model には -o、--serial、--printer のどれかを指定してください。");
        if (!model && dest.output.empty() && dest.outDir.empty()) UsageFail("-o か --out-dir を指定してください。");
        // Options that would change nothing are refused, not dropped without a word.
        for (const char* name : {"--copies", "--timeout"})
            if (!model && kifu->count(name))
                UsageFail(std::string(name) + " は --model と一緒に指定してください（点字プリンタで打つときの指定です）。");
        if (model && kifu->count("--layout"))
            UsageFail("--layout は --model と一緒には指定できません（レイアウトは点字プリンタの用紙で決まります）。");
        if (kifu->count("--format") && dest.outDir.empty())
            UsageFail("--format は --out-dir と一緒に指定してください（-o では出力ファイルの拡張子で形式が決まります）。");
        if (!model && dest.output == "-" && kifu->count("--diagrams"))
            UsageFail(
                "--diagrams の図は標準出力には書けません。-o にファイル名を指定すると、図を <名前>-1.rvl として横に書きます。");
        if (!model && dest.output == "-" && kifu->count("--layout"))
            UsageFail("--layout は -o - では使えません（標準出力には点字の本文だけを書き、点図は書きません）。");
        RunKifu(inputs, kifuRequest, dest, model, [&](const std::vector<KifuDocument>& docs, Layout) {
            // Every page a picture of the model's layout, drawn as its turn comes.
            std::vector<EmbossItem> pages;
            for (const KifuDocument& d : docs)
                for (const TactilePage& page : TactilePages(d.doc)) {
                    EmbossItem item;
                    item.number = static_cast<int>(pages.size()) + 1;
                    item.draw = [&d, page](Tenzu& t, Layout layout) { RenderTactilePage(d.doc, d.record, page, t, layout); };
                    pages.push_back(std::move(item));
                }
            EmbossItems(embossTarget, *model, copies, std::move(pages), *tenzuBuffer);
        });
    } else if (movesCmd->parsed()) {
        LoadRequest request;
        request.needRecord = true;
        Result<LoadedInput> loaded = LoadInput(InputSource::Argument(movesInput), request);
        if (!loaded) Fail(loaded.error());
        // A BAN file holds a position but no record of moves.
        if (!loaded->record) Fail(Error{ErrorKind::NoPosition, movesInput, 0, {}});
        const std::optional<GameRecord>& record = loaded->record;
        std::string out;
        // One walk through the game (not a replay from the start for every move).
        Board board = record->startBoard;
        for (size_t i = 0; i < record->moves.size(); ++i) {
            out += std::to_string(i + 1) + " " + MoveText(board, record->moves[i], i ? &record->moves[i - 1] : nullptr) + "\n";
            board.Apply(record->moves[i]);
        }
        out += std::to_string(record->moves.size()) + " 手まで読みました";
        // The ending and the stop note may quote the file: its control characters are shown as \xNN.
        if (!record->end.empty()) out += "（" + DisplayPath(record->end) + "）";
        out += "。\n";
        if (!record->stop.empty()) out += DisplayPath(record->stop) + "\n";
        WriteOutput("-", out);
    } else if (preview->parsed()) {
#ifdef VORN_HAVE_PNG
        ConvertEach(inputs, moveList, dest, ".png", [&](const Position& pos) {
            RenderTenzuLayout(pos, *tenzuBuffer, layout);
            std::string png, error;
            if (!EncodePreviewPng(*tenzuBuffer, layout, png, error)) Fail(error);
            return png;
        });
#else
        Fail("この版の vorn-cli は preview に対応していません（libpng なしで作られています）。");
#endif
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Arguments as UTF-8 whatever the ANSI code page, and stdout as bytes.
    std::vector<std::string> utf8Args;
    std::vector<char*> utf8Argv;
    {
        int count = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
        for (int i = 0; i < count; ++i) utf8Args.push_back(WideToUtf8(wide[i]));
        LocalFree(wide);
        for (auto& a : utf8Args) utf8Argv.push_back(a.data());
        utf8Argv.push_back(nullptr);
        argc = count;
        argv = utf8Argv.data();
    }
    _setmode(_fileno(stdout), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
    try {
        return Run(argc, argv);
    } catch (const Failure& f) {
        PrintError(f.message);
        return f.status;
    } catch (const std::exception& e) {
        PrintError(e.what());
        return 1;
    }
}
