// `vorn-cli emboss`: the embosser's stream of each position, to a file, standard output, a
// serial port or a printer queue; and the run to the embosser that kifu --model shares.
#include <chrono>

#include "channel.h"
#include "commands.h"
#include "io/atomic_file.h"
#include "io/byte_sink.h"
#include "io/paths.h"

namespace vorn::cli {

namespace {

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

}  // namespace

// One opening of the channel for all the items, block by block (memory stays small however long
// the stream). After ten seconds without progress it says once that it is waiting, and after
// --timeout seconds it stops the run.
Outcome EmbossItems(const std::string& output, const EmbosserOptions& device, EmbosserModel model, int copies,
                    std::vector<EmbossItem> items) {
    std::unique_ptr<EmbosserChannel> channel;
    if (device.ToDevice()) {
        ChannelResult opened = !device.serialDevice.empty() ? OpenSerialChannel(device.serialDevice, device.Serial())
                                                            : OpenPrinterChannel(device.printerName);
        if (!opened) return opened.error();
        channel = std::move(*opened);
    } else if (output == "-") {
        channel = std::make_unique<StdoutChannel>();
    } else {
        auto file = std::make_unique<FileChannel>();
        if (!file->Open(output)) return *file->error();
        channel = std::move(file);
    }
    const std::string name = device.serialDevice.empty() ? device.printerName : device.serialDevice;
    EmbossJob::Options options;
    options.model = model;
    options.copies = copies;
    options.stallAfter = std::chrono::seconds(10);
    options.timeout = std::chrono::seconds(device.timeoutSeconds);
    EmbossJob job(*channel, std::move(items), options, &Canvas());
    job.onStall = [&] {
        PrintError("点字プリンタがデータを受け取っていません（フロー制御で一時停止中か、オフラインです）。待っています: " + name);
    };
    const EmbossResult result = job.Run();
    switch (result.outcome) {
        case EmbossOutcome::Done:
        case EmbossOutcome::Cancelled: return {};
        case EmbossOutcome::TimedOut:
            return Failure("点字プリンタが " + std::to_string(device.timeoutSeconds) +
                           " 秒間データを受け取らなかったので、送信を中止しました: " + DisplayPath(name));
        case EmbossOutcome::Failed: break;
    }
    return result.error ? *result.error : Failure({});
}

void DeclareEmboss(CLI::App& cmd, EmbossOptions& o) {
    cmd.add_option("INPUT", o.inputs, kInputHelp)->required();
    cmd.add_option("--model", o.model, ModelHelp())->required()->transform(OneOf(kModelArgs));
    cmd.add_option("--copies", o.copies, "部数 1..100")->check(InRange(kMinCopies, kMaxCopies));
    auto* outputs = cmd.add_option_group("出力先");
    outputs->add_option("-o,--output", o.output, "出力ファイル（- は標準出力）")->check(kNotEmpty)->option_text("ファイル");
    AddEmbosserOptions(cmd, *outputs, o.device, "", "点字プリンタがこの秒数データを受け取らなければ中止する（既定: 待ち続ける）");
    AddMoveOption(cmd, o.move);
}

// Every position asked for, in order, to one opening of the channel.
Outcome RunEmboss(const EmbossOptions& o, const CLI::App&) {
    const Result<std::vector<Selected>> selected = LoadAll(o.inputs, o.move, true);
    if (!selected) return selected.error();
    std::vector<EmbossItem> items;
    for (const Selected& sel : *selected) items.push_back({sel.pos.number, sel.pos, {}, {}});
    if (!o.device.ToDevice() && o.output != "-")
        if (const Outcome apart = RefuseInputsAsOutputs(o.inputs, {o.output}); !apart) return apart;
    return EmbossItems(o.output, o.device, ParseModel(o.model), o.copies, std::move(items));
}

}  // namespace vorn::cli
