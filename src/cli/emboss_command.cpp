// `vorn-cli emboss`: the embosser's stream of each position, to a file, standard output, a
// serial port or a printer queue; and the run to the embosser that kifu --model shares.
#include <chrono>
#include <optional>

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

// The device as one run of the emboss job sees it, when a long run goes out as several jobs
// over one opening: what the job writes goes to the device, what the device takes counts as
// progress the while, and only the last job closes it.
class RunPart : public EmbosserChannel {
public:
    explicit RunPart(EmbosserChannel& device) : device_(device) {
        device_.SetKeepGoing([this] {
            bytesTaken_ = device_.bytesTaken();
            return StillWanted();
        });
    }
    ~RunPart() override { device_.SetKeepGoing({}); }
    void SetLast() { last_ = true; }
    bool Write(const uint8_t* data, size_t n) override {
        const bool written = device_.Write(data, n);
        bytesTaken_ = device_.bytesTaken();
        return written || Fail();
    }
    bool Close() override {
        if (!last_) return true;
        const bool closed = device_.Close();
        bytesTaken_ = device_.bytesTaken();
        return closed || Fail();
    }
    void Abort() override { device_.Abort(); }

private:
    bool Fail() {
        error_ = device_.error();
        return false;
    }
    EmbosserChannel& device_;
    bool last_ = false;
};

}  // namespace

Outcome EmbossItems(const std::string& output, const EmbosserOptions& device, EmbosserModel model, int copies,
                    std::vector<EmbossItem> items) {
    size_t next = 0;
    return EmbossItems(output, device, model, copies, [&](EmbossItem& item) {
        if (next == items.size()) return false;
        item = std::move(items[next++]);
        return true;
    });
}

// One opening of the channel for all the items, block by block (memory stays small however long
// the stream): the items are made a few at a time, each few one run of the job. After ten
// seconds without progress it says once that it is waiting, and after --timeout seconds it stops
// the run.
Outcome EmbossItems(const std::string& output, const EmbosserOptions& device, EmbosserModel model, int copies,
                    const std::function<bool(EmbossItem&)>& next) {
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
    constexpr size_t kItemsAtOnce = 64;
    std::optional<EmbossItem> ahead;  // the first item of the next part, if there is one
    if (EmbossItem first; next(first)) ahead = std::move(first);
    do {
        std::vector<EmbossItem> items;
        while (ahead && items.size() < kItemsAtOnce) {
            items.push_back(std::move(*ahead));
            ahead.reset();
            if (EmbossItem item; next(item)) ahead = std::move(item);
        }
        RunPart part(*channel);
        if (!ahead) part.SetLast();
        EmbossJob job(part, std::move(items), options, &Canvas());
        job.onStall = [&] {
            PrintError("点字プリンタがデータを受け取っていません（フロー制御で一時停止中か、オフラインです）。待っています: " + name);
        };
        const EmbossResult result = job.Run();
        switch (result.outcome) {
            case EmbossOutcome::Done: continue;
            case EmbossOutcome::Cancelled: return {};
            case EmbossOutcome::TimedOut:
                return Failure("点字プリンタが " + std::to_string(device.timeoutSeconds) +
                               " 秒間データを受け取らなかったので、送信を中止しました: " + DisplayPath(name));
            case EmbossOutcome::Failed: break;
        }
        return result.error ? *result.error : Failure({});
    } while (ahead);
    return {};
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

// Every position asked for, in order, to one opening of the channel: each walked to as its turn
// comes.
Outcome RunEmboss(const EmbossOptions& o, const CLI::App&) {
    const Result<std::vector<LoadedInput>> loaded = LoadAll(o.inputs, o.move, true);
    if (!loaded) return loaded.error();
    if (!o.device.ToDevice() && o.output != "-")
        if (const Outcome apart = RefuseInputsAsOutputs(o.inputs, {o.output}); !apart) return apart;
    size_t input = 0;
    std::optional<PositionWalk> walk;
    return EmbossItems(o.output, o.device, ParseModel(o.model), o.copies, [&](EmbossItem& item) {
        for (Position pos; input < loaded->size(); walk.reset(), ++input) {
            if (!walk) walk.emplace((*loaded)[input]);
            if (!walk->Next(pos)) continue;
            item = {pos.number, pos, {}, {}};
            return true;
        }
        return false;
    });
}

}  // namespace vorn::cli
