// Raw jobs through CUPS: the embosser stream goes to the queue unfiltered.
//
// libcups is loaded when a printer is first used, not at start-up: it brings a dozen further
// libraries (TLS, Kerberos, DNS-SD) that vorn-cli would otherwise load on every run.
#include <cups/cups.h>
#include <dlfcn.h>

#include "channel.h"

namespace vorn {
namespace {

struct CupsApi {
#define VORN_CUPS_FUNCTIONS(X)                                                                                                   \
    X(httpConnect2)                                                                                                              \
    X(httpClose) X(cupsServer) X(ippPort) X(cupsEncryption) X(cupsGetNamedDest) X(cupsFreeDests) X(cupsAddOption)                \
        X(cupsFreeOptions) X(cupsCreateJob) X(cupsStartDocument) X(cupsWriteRequestData) X(cupsFinishDocument) X(cupsCancelJob2) \
            X(cupsLastErrorString) X(cupsGetOption) X(cupsGetDests2)
#define VORN_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
    VORN_CUPS_FUNCTIONS(VORN_CUPS_MEMBER)
    bool loaded = false;
};

const CupsApi& Cups() {
    static const CupsApi api = [] {
        CupsApi a;
        void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return a;
        bool all = true;
#define VORN_CUPS_LOAD(name)                                         \
    a.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
    all = all && a.name != nullptr;
        VORN_CUPS_FUNCTIONS(VORN_CUPS_LOAD)
        a.loaded = all;
        return a;
    }();
    return api;
}

std::string CupsError(const std::string& what) {
    const char* detail = Cups().cupsLastErrorString();
    return what + (detail && *detail ? std::string(": ") + detail : std::string());
}

// A failure of the open job, in CUPS's words.
Error JobError(const std::string& what, ErrorStep step) { return Error{ErrorKind::Message, {}, 0, CupsError(what), step}; }

// Every sentence names the queue: the user may send to several.
std::string Queue(const std::string& name) { return "プリンタ \"" + name + "\""; }

class CupsChannel final : public EmbosserChannel {
public:
    CupsChannel(http_t* http, std::string name, int job) : http_(http), name_(std::move(name)), job_(job) {}
    ~CupsChannel() override { Abort(); }

    bool Write(const uint8_t* data, size_t n) override {
        if (!http_) return false;
        if (!StillWanted()) {
            error_ = Cancelled();
            return false;
        }
        // The document starts with its first bytes: CUPS refuses an empty document.
        if (!started_) {
            if (Cups().cupsStartDocument(http_, name_.c_str(), job_, nullptr, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
                error_ = JobError(Queue(name_) + " で印刷を開始することができませんでした", ErrorStep::Send);
                return false;
            }
            started_ = true;
        }
        ++systemWrites_;
        if (Cups().cupsWriteRequestData(http_, reinterpret_cast<const char*>(data), n) != HTTP_STATUS_CONTINUE) {
            error_ = JobError(Queue(name_) + " に送れませんでした", ErrorStep::Send);
            return false;
        }
        bytesTaken_ += static_cast<long long>(n);
        return true;
    }

    bool Close() override {
        if (!http_) return !error_;
        if (!started_) {
            // Nothing to emboss (an empty range): the job ends without a document.
            Cups().cupsCancelJob2(http_, name_.c_str(), job_, 0);
            Cups().httpClose(http_);
            http_ = nullptr;
            return true;
        }
        const ipp_status_t status = Cups().cupsFinishDocument(http_, name_.c_str());
        const bool ok = status <= IPP_STATUS_OK_EVENTS_COMPLETE;
        if (!ok) error_ = JobError(Queue(name_) + " の印刷ジョブを終えられませんでした", ErrorStep::Close);
        Cups().httpClose(http_);
        http_ = nullptr;
        return ok;
    }

    void Abort() override {
        if (!http_) return;
        if (started_) Cups().cupsFinishDocument(http_, name_.c_str());
        Cups().cupsCancelJob2(http_, name_.c_str(), job_, 0);
        Cups().httpClose(http_);
        http_ = nullptr;
    }

private:
    http_t* http_;
    std::string name_;
    int job_;
    bool started_ = false;
};

http_t* Connect() {
    return Cups().httpConnect2(Cups().cupsServer(), Cups().ippPort(), nullptr, AF_UNSPEC, Cups().cupsEncryption(), 1, 30000,
                               nullptr);
}

}  // namespace

ChannelResult OpenPrinterChannel(const std::string& name) {
    auto fail = [&](ErrorStep step, std::string sentence) { return Error{ErrorKind::DeviceError, name, 0, std::move(sentence), step}; };
    if (!Cups().loaded)
        return fail(ErrorStep::OpenDevice,
                    "印刷システム（CUPS）のライブラリが見つかりません。" + Queue(name) + " には送れません。");
    http_t* http = Connect();
    if (!http) {
        // What to do, not CUPS's English: the server is not running (or not where it is looked for).
        const char* server = Cups().cupsServer();
        return fail(ErrorStep::OpenDevice, Queue(name) + " に送れません。印刷サーバ（CUPS" +
                                               (server && *server ? std::string("、") + server : std::string()) +
                                               "）に接続できません。CUPS が動いていないようです。CUPS を起動する"
                                               "（sudo systemctl start cups）か、シリアルポートの点字プリンタを選んでください。");
    }
    cups_dest_t* dest = name.empty() ? nullptr : Cups().cupsGetNamedDest(http, name.c_str(), nullptr);
    if (!dest) {
        Cups().httpClose(http);
        return fail(ErrorStep::OpenDevice, Queue(name) + " が見つかりません。");
    }
    Cups().cupsFreeDests(1, dest);

    // One copy: the stream carries its own copies, and a spooler copy count would multiply them.
    cups_option_t* options = nullptr;
    const int count = Cups().cupsAddOption("copies", "1", 0, &options);
    const int job = Cups().cupsCreateJob(http, name.c_str(), "VORN", count, options);
    Cups().cupsFreeOptions(count, options);
    if (job <= 0) {
        Error e = fail(ErrorStep::StartJob, CupsError(Queue(name) + " の印刷ジョブを作れませんでした"));
        Cups().httpClose(http);
        return e;
    }
    return std::unique_ptr<EmbosserChannel>(std::make_unique<CupsChannel>(http, name, job));
}

std::vector<std::string> PrinterNames() {
    std::vector<std::string> names;
    if (!Cups().loaded) return names;
    cups_dest_t* dests = nullptr;
    const int count = Cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance) names.emplace_back(dests[i].name);
    Cups().cupsFreeDests(count, dests);
    return names;
}

std::string PrinterPortOf(const std::string& name) {
    if (!Cups().loaded) return {};
    cups_dest_t* dest = Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest) return {};
    const char* uri = Cups().cupsGetOption("device-uri", dest->num_options, dest->options);
    std::string port = uri ? uri : "";
    Cups().cupsFreeDests(1, dest);
    return port;
}

}  // namespace vorn
