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

std::string ReadInput(const std::string& path) {
    Result<std::string> bytes = path == "-" ? ReadInputStream(stdin) : ReadInputFile(path);
    if (!bytes) Fail(bytes.error());
    return std::move(*bytes);
}

// `repeats`: whether a position may be asked for twice (an embosser run may send it twice; files
// named after the move would clash).
std::vector<Selected> LoadAll(const std::vector<std::string>& inputs, const std::string& moveList, bool repeats) {
    if (std::count(inputs.begin(), inputs.end(), "-") > 1)
        UsageFail("標準入力（-）は1回しか読めません。入力に - が2回以上指定されています。");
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
    auto* group = cmd->add_option_group("output");
    group->add_option("-o,--output", dest.output, "出力ファイル（- は標準出力）")->check(kNotEmpty);
    group->add_option("--out-dir", dest.outDir, "入力ごとに1つのファイルを書くフォルダ")->check(kNotEmpty);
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
    bool Close() override { return out_.Finish() || Fail(); }
    void Abort() override {}

private:
    bool Fail() {
        error_ = "標準出力に書き込めませんでした。";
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
        error_ = file_.error();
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
        if (!file->Open(target.output)) Fail(file->error());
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
        std::cerr
            << "vorn-cli: 点字プリンタがデータを受け取っていません（フロー制御で一時停止中か、オフラインです）。待っています: "
            << DisplayPath(device) << std::endl;
    };
    const EmbossResult result = job.Run();
    if (!result.failed) return;
    if (result.timedOut)
        Fail("点字プリンタが " + std::to_string(target.timeoutSeconds) +
             " 秒間データを受け取らなかったので、送信を中止しました: " + DisplayPath(device));
    Fail(result.error);
}

// --- kifu: a game record in braille -------------------------------------------------------

struct KifuRequest {
    int width = 0, lines = 0;  // 0: the default, or what a tactile page holds when that is less
    std::string diagrams;  // --diagrams; empty: none asked for
    std::string title, sente, gote;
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

// The text the user gave for a title or a name, checked: kana, digits and blanks.
std::u32string KanaOption(const std::string& option, const std::string& text) {
    const Result<std::u32string> kana = CheckKanaText(text);
    if (!kana) UsageFail(option + ": " + ErrorText(kana.error()));
    return *kana;
}

struct KifuDocument {
    std::string input;
    GameRecord record;
    BrailleDocument doc;
};

KifuDocument ReadKifu(const std::string& path, const KifuRequest& req, int width, int lines) {
    const std::string bytes = ReadInput(path);
    if (path != "-" && EndsWithBanExtension(path)) Fail("BANファイルは棋譜ではありません: " + DisplayPath(path));
    const RecordFormat format = path == "-" ? DetectFormat(bytes) : FormatOf(path, bytes);
    Result<GameRecord> record = ReadGameRecord(bytes, path, format);
    if (!record) Fail("棋譜が見つかりません: " + DisplayPath(path));
    if (!record->stop.empty()) std::cerr << "vorn-cli: " << DisplayPath(path) << ": " << record->stop << "\n";
    BrailleOptions options;
    options.width = width;
    options.lines = lines;
    options.title = KanaOption("--title", req.title);
    options.sente = KanaOption("--sente", req.sente);
    options.gote = KanaOption("--gote", req.gote);
    const int last = static_cast<int>(record->moves.size());
    if (!req.diagrams.empty()) {
        auto beyond = [&](int n) {
            Fail(Error{ErrorKind::NoSuchMove, path, 0,
                       std::to_string(n) + "手目の局面はありません（読めた指し手は " + std::to_string(last) + " 手まで" +
                           (record->stop.empty() ? "" : "。" + record->stop) + "）"});
        };
        std::vector<MoveItem> items;
        if (!ParseMoveList(req.diagrams, items)) UsageFail("--diagrams の指定が正しくありません: " + req.diagrams);
        MoveSelection selected = SelectMoves(items, last, kMaxBrailleDiagrams);
        if (selected.beyond >= 0) beyond(selected.beyond);
        if (selected.count > kMaxBrailleDiagrams) UsageFail(TooManyDiagramsText(selected.count));
        options.diagrams = std::move(selected.moves);
    }
    BrailleDocument doc = BuildBrailleDocument(*record, options);
    return {path, std::move(*record), std::move(doc)};
}

// `vorn-cli kifu`: the braille documents of the inputs as files, tactile pages, or an
// embosser stream (`emboss`: the embosser's run, given the layout it draws).
void RunKifu(const std::vector<std::string>& inputs, const KifuRequest& req, const Destination& dest,
             const std::optional<EmbosserModel>& model,
             const std::function<void(const std::vector<KifuDocument>&, Layout)>& emboss) {
    if (inputs.size() > 1 && dest.outDir.empty() && !model) UsageFail("入力が複数のときは --out-dir を指定してください。");
    const std::string ext = model                 ? std::string()
                            : dest.outDir.empty() ? (dest.output == "-" ? ".txt" : LowerExtension(dest.output))
                                                  : "." + (req.format.empty() ? std::string("txt") : req.format);
    const bool text = ext == ".txt" || ext == ".brf" || ext == ".pef";
    if (!model && !text && ext != ".rvl" && ext != ".rvi")
        UsageFail("出力ファイルの拡張子は .txt .brf .pef .rvl .rvi のどれかにしてください: " + DisplayPath(dest.output));
    Layout layout = req.layoutName == "ij" ? Layout::IJ : req.layoutName == "b5" ? Layout::B5 : Layout::A4;
    if (model)
        layout = ModelLayout(*model);
    else if (ext == ".rvi")
        layout = Layout::IJ;
    else if (ext == ".rvl" && layout == Layout::IJ)
        UsageFail(".rvl の頁は a4 か b5 のレイアウトです（.rvi が ij）。");
    // Tactile pages must fit the picture of their layout.
    int width = req.width ? req.width : kDefaultBrailleWidth;
    int lines = req.lines ? req.lines : kDefaultBrailleLines;
    if (!text) {
        const BraillePageGeometry g = BraillePageGeometryOf(layout);
        static constexpr const char* kNames[] = {"IJ", "A4", "B5"};
        if (!req.width) width = std::min(width, g.width);
        if (!req.lines) lines = std::min(lines, g.lines);
        if (width > g.width || lines > g.lines)
            UsageFail(std::string(kNames[static_cast<int>(layout)]) + " の頁に入るのは 1 行 " + std::to_string(g.width) +
                      " マス、" + std::to_string(g.lines) + " 行までです（--width " + std::to_string(kMinBrailleWidth) + "〜" +
                      std::to_string(g.width) + "、--lines " + std::to_string(kMinBrailleLines) + "〜" + std::to_string(g.lines) +
                      "）");
    }
    std::vector<KifuDocument> docs;
    for (const std::string& input : inputs) docs.push_back(ReadKifu(input, req, width, lines));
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
    for (const FileSet::Entry& file : files.files) names.push_back(file.path);
    RefuseInputsAsOutputs(inputs, names);
    if (files.files.size() == 1) {
        WriteOutput(files.files[0].path, files.bytes(0));
        return;
    }
    if (const Result<void> done = WriteFileSet(files); !done) Fail(done.error());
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
    app.set_version_flag("--version", std::string("vorn-cli ") + VORN_VERSION);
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
    tenzu->add_option("--layout", layoutName, "ij | a4 | b5")->required()->check(CLI::IsMember({"ij", "a4", "b5"}));
    tenzu->add_flag("--clip", clip, "クリップボードファイルの形式（見出し行なし）");
    AddDestination(tenzu, dest);

    auto* ban = app.add_subcommand("ban", "BANファイルを書く");
    ban->add_option("INPUT", inputs, kInputHelp)->required();
    AddDestination(ban, dest);

    auto* emboss = app.add_subcommand("emboss", "点字プリンタのコマンド列を書く");
    emboss->add_option("INPUT", inputs, kInputHelp)->required();
    emboss->add_option("--model", modelName, "everest | basic-d | esa721-10x11 | esa721-8x10")
        ->required()
        ->check(CLI::IsMember(kModelArgs));
    emboss->add_option("--copies", copies, "部数 1..100")->check(CLI::Range(kMinCopies, kMaxCopies));
    auto* channel = emboss->add_option_group("channel");
    channel->add_option("-o,--output", dest.output, "出力ファイル（- は標準出力）")->check(kNotEmpty);
    auto* serial = channel->add_option("--serial", serialDevice, "シリアルポート")->check(kNotEmpty);
    channel->add_option("--printer", printerName, "プリンタ名")->check(kNotEmpty);
    channel->require_option(1);
    int timeoutSeconds = 0;
    emboss->add_option("--timeout", timeoutSeconds, "点字プリンタがこの秒数データを受け取らなければ中止する（既定: 待ち続ける）")
        ->check(CLI::Range(1, 31536000));
    int baud = 1200, dataBits = 8;
    std::string stopBits = "1", parity = "none", flow = "xonxoff";
    emboss->add_option("--baud", baud, "シリアルポートの通信速度（ビット毎秒、既定: 1200）")->needs(serial)->check(kBaudRate);
    emboss->add_option("--data-bits", dataBits, "データビット長（既定: 8）")->needs(serial)->check(CLI::Range(4, 8));
    emboss->add_option("--stop-bits", stopBits, "ストップビット（既定: 1）")->needs(serial)->check(CLI::IsMember(kStopBitsArgs));
    emboss->add_option("--parity", parity, "パリティ（既定: none）")->needs(serial)->check(CLI::IsMember(kParityArgs));
    emboss->add_option("--flow", flow, "フロー制御: xonxoff = Xon/Xoff、none = なし（既定: xonxoff）")
        ->needs(serial)
        ->check(CLI::IsMember(kFlowArgs));

    std::string previewInput;
    auto* preview = app.add_subcommand("preview", "点図をPNG画像にする（紺地に白い点）");
    preview->add_option("INPUT", previewInput, kInputHelp)->required();
    preview->add_option("--layout", layoutName, "ij | a4 | b5")->check(CLI::IsMember({"ij", "a4", "b5"}));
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
        "", "MOVES");
    for (CLI::App* cmd : {tenzu, ban, emboss, preview})
        cmd->add_option("--move", moveList, "棋譜の何手目の局面か: N | last | 10,20,30 | 0-60/10 | 40-last（既定: 0 = 開始局面）")
            ->check(moveListCheck);

    // kifu: a game record in braille.
    KifuRequest kifuRequest;
    auto* kifu = app.add_subcommand("kifu", "棋譜を点字の文書にする（.txt .brf .pef、点図の頁 .rvl .rvi、点字プリンタ）");
    kifu->add_option("INPUT", inputs, "棋譜（KIF KI2 CSA JKF USI/SFEN、- は標準入力）")->required();
    auto rangeCheck = [](int low, int high) {
        return CLI::Validator(
            [low, high](std::string& value) {
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || n < low || n > high)
                    return std::to_string(low) + " から " + std::to_string(high) + " までの整数で指定してください";
                return std::string();
            },
            "", std::to_string(low) + ".." + std::to_string(high));
    };
    kifu->add_option("--width", kifuRequest.width, "1 行のマス数（既定 32）")
        ->check(rangeCheck(kMinBrailleWidth, kMaxBrailleWidth));
    kifu->add_option("--lines", kifuRequest.lines, "1 頁の行数、頁番号の行を含む（既定 22）")
        ->check(rangeCheck(kMinBrailleLines, kMaxBrailleLines));
    kifu->add_option("--diagrams", kifuRequest.diagrams, "図を入れる局面: N | last | 10,20,30 | 0-60/10 | 40-last")
        ->check(moveListCheck);
    kifu->add_option("--title", kifuRequest.title, "題名（かな、数字、空白。既定: キフ）");
    kifu->add_option("--sente", kifuRequest.sente, "先手（下手）の名前（かな、数字、空白）");
    kifu->add_option("--gote", kifuRequest.gote, "後手（上手）の名前（かな、数字、空白）");
    kifu->add_option("--layout", kifuRequest.layoutName, "図と頁の点図のレイアウト a4 | b5 | ij（既定 a4）")
        ->check(CLI::IsMember({"ij", "a4", "b5"}));
    kifu->add_option("--format", kifuRequest.format,
                     "入力ごとに --out-dir へ書くファイル: txt | brf | pef | rvl | rvi（既定 txt）")
        ->check(CLI::IsMember({"txt", "brf", "pef", "rvl", "rvi"}));
    kifu->add_option("--model", modelName, "点字プリンタで打つ: everest | basic-d | esa721-10x11 | esa721-8x10")
        ->check(CLI::IsMember(kModelArgs));
    kifu->add_option("--copies", copies, "部数 1..100")->check(CLI::Range(kMinCopies, kMaxCopies));
    {
        auto* output = kifu->add_option_group("output");
        output->add_option("-o,--output", dest.output, "出力ファイル（拡張子で形式が決まる。- は標準出力）")->check(kNotEmpty);
        output->add_option("--out-dir", dest.outDir, "入力ごとにファイルを書くフォルダ")->check(kNotEmpty);
        auto* kifuSerial = output->add_option("--serial", serialDevice, "シリアルポート（--model と）")->check(kNotEmpty);
        output->add_option("--printer", printerName, "プリンタ名（--model と）")->check(kNotEmpty);
        output->require_option(1);
        kifu->add_option("--timeout", timeoutSeconds, "点字プリンタがこの秒数データを受け取らなければ中止する")
            ->check(CLI::Range(1, 31536000));
        kifu->add_option("--baud", baud, "シリアルポートの通信速度（ビット毎秒、既定: 1200）")
            ->needs(kifuSerial)
            ->check(kBaudRate);
        kifu->add_option("--data-bits", dataBits, "データビット長（既定: 8）")->needs(kifuSerial)->check(CLI::Range(4, 8));
        kifu->add_option("--stop-bits", stopBits, "ストップビット（既定: 1）")
            ->needs(kifuSerial)
            ->check(CLI::IsMember(kStopBitsArgs));
        kifu->add_option("--parity", parity, "パリティ（既定: none）")->needs(kifuSerial)->check(CLI::IsMember(kParityArgs));
        kifu->add_option("--flow", flow, "フロー制御: xonxoff = Xon/Xoff、none = なし（既定: xonxoff）")
            ->needs(kifuSerial)
            ->check(CLI::IsMember(kFlowArgs));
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
        std::cerr << "vorn-cli: " << e.what() << "\n";
        return 2;
    }

    const Layout layout = ParseLayout(layoutName);
    if (preview->parsed()) inputs = {previewInput};
    if ((tenzu->parsed() || ban->parsed() || preview->parsed()) && inputs.size() > 1 && dest.outDir.empty()) {
        std::cerr << "vorn-cli: 入力が複数のときは --out-dir を指定してください。\n";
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
        if (!record->end.empty()) out += "（" + record->end + "）";
        out += "。\n";
        if (!record->stop.empty()) out += record->stop + "\n";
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
        std::cerr << "vorn-cli: " << f.message << "\n";
        return f.status;
    } catch (const std::exception& e) {
        std::cerr << "vorn-cli: " << e.what() << "\n";
        return 1;
    }
}
