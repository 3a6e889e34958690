// `vorn-cli kifu`: a game record in braille, as a text (.txt .brf .pef) with its diagrams'
// pictures beside it, as tactile pages (.rvl .rvi), or embossed (--model).
#include <algorithm>
#include <optional>

#include "commands.h"
#include "io/atomic_file.h"
#include "io/paths.h"
#include "load_input.h"
#include "tactile/braille_files.h"
#include "tactile/braille_pages.h"

namespace vorn::cli {

void DeclareKifu(CLI::App& cmd, KifuOptions& o) {
    cmd.add_option("INPUT", o.inputs, "棋譜（KIF KI2 CSA JKF USI/SFEN、- は標準入力）")->required();
    cmd.add_option("--width", o.braille.width, "1 行のマス数（既定 32）")->check(InRange(kMinBrailleWidth, kMaxBrailleWidth));
    cmd.add_option("--lines", o.braille.lines, "1 頁の行数、頁番号の行を含む（既定 18）")
        ->check(InRange(kMinBrailleLines, kMaxBrailleLines));
    cmd.add_option("--diagrams", o.diagrams, "図を入れる局面: N | last | 10,20,30 | 0-60/10 | 40-last")
        ->check(MoveSelectionInto([&o](MoveSelection read) { o.braille.diagrams = std::move(read); }));
    cmd.add_option("--title", o.braille.title, "題名（かな、数字、空白。既定: キフ）")->option_text("かな");
    cmd.add_option("--sente", o.braille.sente, "先手（下手）の名前（かな、数字、空白）")->option_text("かな");
    cmd.add_option("--gote", o.braille.gote, "後手（上手）の名前（かな、数字、空白）")->option_text("かな");
    cmd.add_option("--layout", o.layout, "図と頁の" + kLayoutHelp + "（既定: a4）")->transform(OneOf({"ij", "a4", "b5"}));
    cmd.add_option("--format", o.format, "入力ごとに --out-dir へ書くファイル: txt | brf | pef | rvl | rvi（既定 txt）")
        ->transform(OneOf({"txt", "brf", "pef", "rvl", "rvi"}));
    cmd.add_option("--model", o.model, "点字プリンタで打つ。" + ModelHelp())->transform(OneOf(kModelArgs));
    cmd.add_option("--copies", o.copies, "部数 1..100")->check(InRange(kMinCopies, kMaxCopies));
    auto* outputs = cmd.add_option_group("出力先");
    outputs
        ->add_option("-o,--output", o.dest.output,
                     "出力ファイル。拡張子で形式が決まる:\n"
                     ".txt（点字の文字、UTF-8）、.brf（点字の ASCII）、.pef、\n"
                     ".rvl .rvi（点図の頁、1 頁 1 ファイル: <名前>-001.rvl …）。\n"
                     ".txt .brf .pef の横には図の点図を <名前>-1.rvl、<名前>-2.rvl … として書く。\n"
                     "- は標準出力（.txt の本文だけ）。--model のときは点字プリンタのコマンド列")
        ->check(kNotEmpty)
        ->option_text("ファイル");
    outputs
        ->add_option("--out-dir", o.dest.outDir,
                     "入力ごとにファイルを書くフォルダ（<入力の名前>.txt など --format の形式で、図は横に <名前>-1.rvl …）")
        ->check(kNotEmpty)
        ->option_text("フォルダ");
    AddEmbosserOptions(cmd, *outputs, o.device, "（--model と）", "点字プリンタがこの秒数データを受け取らなければ中止する");
}

namespace {

// The options that only make sense together, checked before any input is read. Options that
// would change nothing are refused, not dropped without a word.
Outcome CheckKifuOptions(const KifuOptions& o, const CLI::App& cmd) {
    const bool model = !o.model.empty();
    const Destination& dest = o.dest;
    if (!model && o.device.ToDevice()) return UsageError("--serial と --printer には --model が必要です。");
    if (model && !dest.outDir.empty()) return UsageError("--model には -o、--serial、--printer のどれかを指定してください。");
    if (!model && dest.output.empty() && dest.outDir.empty()) return UsageError("-o か --out-dir を指定してください。");
    for (const char* name : {"--copies", "--timeout"})
        if (!model && cmd.count(name))
            return UsageError(std::string(name) + " は --model と一緒に指定してください（点字プリンタで打つときの指定です）。");
    if (model && cmd.count("--layout"))
        return UsageError("--layout は --model と一緒には指定できません（レイアウトは点字プリンタの用紙で決まります）。");
    if (cmd.count("--format") && dest.outDir.empty())
        return UsageError("--format は --out-dir と一緒に指定してください（-o では出力ファイルの拡張子で形式が決まります）。");
    if (!model && dest.output == "-" && cmd.count("--diagrams"))
        return UsageError(
            "--diagrams の図は標準出力には書けません。-o にファイル名を指定すると、図を <名前>-1.rvl として横に書きます。");
    if (!model && dest.output == "-" && cmd.count("--layout"))
        return UsageError("--layout は -o - では使えません（標準出力には点字の本文だけを書き、点図は書きません）。");
    if (const Outcome once = RefuseStdinTwice(o.inputs); !once) return once;
    if (o.inputs.size() > 1 && dest.outDir.empty() && !model) return UsageError("入力が複数のときは --out-dir を指定してください。");
    return {};
}

struct KifuDocument {
    std::string input;
    GameRecord record;
    BrailleDocument doc;
    std::vector<std::string> files;  // every file it writes out (none to standard output)
};

Result<KifuDocument> ReadKifu(const std::string& path, const BrailleRecordRequest& req) {
    // Read as every command reads its inputs, so that the reader's reason reaches the user.
    LoadRequest request;
    request.needRecord = true;
    Result<LoadedInput> loaded = LoadInput(InputSource::Argument(path), request);
    if (!loaded && loaded.error().kind != ErrorKind::BadBan) return loaded.error();
    if (!loaded || loaded->ban) return Failure("BANファイルは棋譜ではありません: " + DisplayPath(path));
    GameRecord& record = *loaded->record;
    if (!record.note.empty()) PrintError(path + ": " + record.note);
    if (!record.stop.empty()) PrintError(path + ": " + record.stop);
    Result<BrailleRecordPlan> plan = PlanBrailleRecord(record, req);
    if (!plan) {
        Error e = plan.error();
        if (e.kind == ErrorKind::NoSuchMove) e.path = path;
        return e;
    }
    return KifuDocument{path, std::move(record), std::move(plan->doc), std::move(plan->files)};
}

// Every page of every document a picture of the model's layout, drawn as its turn comes, in one
// run to the embosser.
Outcome EmbossKifu(const KifuOptions& o, const std::vector<KifuDocument>& docs) {
    std::vector<EmbossItem> pages;
    for (const KifuDocument& d : docs)
        for (const TactilePage& page : TactilePages(d.doc)) {
            EmbossItem item;
            item.number = static_cast<int>(pages.size()) + 1;
            item.draw = [&d, page](Tenzu& t, Layout layout) { RenderTactilePage(d.doc, d.record, page, t, layout); };
            pages.push_back(std::move(item));
        }
    return EmbossItems(o.dest.output, o.device, ParseModel(o.model), o.copies, std::move(pages));
}

// A document's text alone, to a file (replaced whole, or left as it was) or to standard output
// ("-"), written a page at a time.
Outcome WriteBrailleText(const std::string& path, const BrailleDocument& doc, BrailleFileKind kind) {
    if (path == "-") {
        StdoutSink out;
        if (!WriteBrailleFile(doc, kind, out) || !out.Finish()) return Failure("標準出力に書き込めませんでした。");
        return {};
    }
    SafeFile file;
    if (!file.Open(path) || !WriteBrailleFile(doc, kind, file) || !file.Finish()) return file.failure();
    return {};
}

// The files of every document, each made as it is written: a long record's pages and pictures
// are never held together.
Outcome WriteKifu(const KifuOptions& o, const std::vector<KifuDocument>& docs, std::string_view ext, Layout layout) {
    // One set of every document's files; a file's bytes are asked of its document's own set,
    // found by where its files begin.
    FileSet files;
    std::vector<FileSet> sets;
    std::vector<size_t> starts;
    sets.reserve(docs.size());
    for (const KifuDocument& d : docs) {
        const std::string out = o.dest.For(d.input, ext);
        if (out == "-") {  // the text alone: the diagrams' pictures need a file name to go beside
            FileSet text;
            text.files.push_back({out, true});
            text.bytes = [&d, kind = *BrailleFileKindOf(ext)](size_t) { return BrailleFile(d.doc, kind); };
            sets.push_back(std::move(text));
        } else {
            sets.push_back(BrailleRecordFileSet(d.doc, d.record, out, layout));
        }
        starts.push_back(files.files.size());
        files.files.insert(files.files.end(), sets.back().files.begin(), sets.back().files.end());
    }
    files.bytes = [&sets, &starts](size_t i) {
        const size_t s = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
        return sets[s].bytes(i - starts[s]);
    };
    std::vector<std::string> names;
    for (const KifuDocument& d : docs)
        if (d.files.empty())
            names.push_back("-");
        else
            names.insert(names.end(), d.files.begin(), d.files.end());
    if (const Outcome apart = RefuseInputsAsOutputs(o.inputs, names); !apart) return apart;
    if (const Outcome made = MakeOutDir(o.dest); !made) return made;
    const std::optional<BrailleFileKind> kind = BrailleFileKindOf(ext);
    const Outcome written = files.files.size() != 1          ? WriteFileSet(files)
                            : docs.size() == 1 && kind ? WriteBrailleText(files.files[0].path, docs[0].doc, *kind)
                                                             : WriteOutput(files.files[0].path, files.bytes(0));
    if (!written) return written;
    // Pictures of an earlier save under the same names that this one does not replace stay;
    // said, so that they are not taken for part of this save.
    for (const KifuDocument& d : docs) {
        const std::string out = o.dest.For(d.input, ext);
        if (out == "-") continue;
        const std::vector<std::string> earlier = EarlierPicturesBeyond(d.doc, out, layout);
        if (!earlier.empty()) PrintError(EarlierPicturesText(earlier));
    }
    return written;
}

}  // namespace

// The braille documents of the inputs as files, tactile pages, or an embosser's run.
Outcome RunKifu(const KifuOptions& o, const CLI::App& cmd) {
    if (const Outcome fits = CheckKifuOptions(o, cmd); !fits) return fits;
    const bool model = !o.model.empty();
    const Destination& dest = o.dest;
    const std::string ext = model                 ? std::string()
                            : dest.outDir.empty() ? (dest.output == "-" ? ".txt" : LowerExtension(dest.output))
                                                  : "." + (o.format.empty() ? std::string("txt") : o.format);
    const bool text = ext == ".txt" || ext == ".brf" || ext == ".pef";
    if (!model && !text && ext != ".rvl" && ext != ".rvi")
        return UsageError("出力ファイルの拡張子は .txt .brf .pef .rvl .rvi のどれかにしてください: " + DisplayPath(dest.output));
    BrailleRecordRequest braille = o.braille;
    if (!o.layout.empty()) braille.layout = ParseLayout(o.layout);
    braille.output = model ? BrailleOutput::Embosser : text ? BrailleOutput::Text : ext == ".rvi" ? BrailleOutput::Rvi : BrailleOutput::Rvl;
    if (model) braille.embosser = ParseModel(o.model);
    // The kind of file and the page, before any input is read.
    const Result<BraillePageChoice> page = CheckBraillePage(braille);
    if (!page) return page.error();
    std::vector<KifuDocument> docs;
    for (const std::string& input : o.inputs) {
        braille.path = model ? std::string() : dest.For(input, ext);
        if (braille.path == "-") braille.path.clear();
        Result<KifuDocument> doc = ReadKifu(input, braille);
        if (!doc) return doc.error();
        docs.push_back(std::move(*doc));
    }
    // Standard output takes the text alone: a diagram the record brings (its start) is said, not dropped unsaid.
    if (!model && dest.output == "-" && !docs[0].doc.diagrams.empty())
        PrintError(
            "図の点図は標準出力には書けないので、本文だけを書きます（ズ1）。-o にファイル名を指定すると、図を <名前>-1.rvl "
            "として横に書きます。");
    if (model) {
        if (!dest.output.empty() && dest.output != "-")
            if (const Outcome apart = RefuseInputsAsOutputs(o.inputs, {dest.output}); !apart) return apart;
        return EmbossKifu(o, docs);
    }
    return WriteKifu(o, docs, ext, page->layout);
}

}  // namespace vorn::cli
