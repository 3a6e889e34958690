// Raw jobs through CUPS: the embosser stream goes to the queue unfiltered.
#include <cups/cups.h>

#include "channel.h"

namespace vorn {
namespace {

std::string CupsError(const char* what) {
    const char* detail = cupsLastErrorString();
    return std::string(what) + (detail && *detail ? std::string(": ") + detail : std::string());
}

class CupsChannel final : public EmbosserChannel {
public:
    CupsChannel(http_t* http, std::string name, int job) : http_(http), name_(std::move(name)), job_(job) {}
    ~CupsChannel() override { Abort(); }

    bool Write(const uint8_t* data, size_t n) override {
        if (!http_) return false;
        if (!StillWanted()) {
            error_ = "印刷が取り消されました。";
            return false;
        }
        ++systemWrites_;
        if (cupsWriteRequestData(http_, reinterpret_cast<const char*>(data), n) != HTTP_STATUS_CONTINUE) {
            error_ = CupsError("プリンタに送れませんでした");
            return false;
        }
        return true;
    }

    bool Close() override {
        if (!http_) return error_.empty();
        const ipp_status_t status = cupsFinishDocument(http_, name_.c_str());
        const bool ok = status <= IPP_STATUS_OK_EVENTS_COMPLETE;
        if (!ok) error_ = CupsError("印刷ジョブを終えられませんでした");
        httpClose(http_);
        http_ = nullptr;
        return ok;
    }

    void Abort() override {
        if (!http_) return;
        cupsFinishDocument(http_, name_.c_str());
        cupsCancelJob2(http_, name_.c_str(), job_, 0);
        httpClose(http_);
        http_ = nullptr;
    }

private:
    http_t* http_;
    std::string name_;
    int job_;
};

http_t* Connect() {
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
}

}  // namespace

std::unique_ptr<EmbosserChannel> OpenPrinterChannel(const std::string& name, OpenFailure& failure, std::string& error) {
    failure = OpenFailure::Device;
    http_t* http = Connect();
    if (!http) {
        error = CupsError("印刷サーバに接続できませんでした");
        return nullptr;
    }
    cups_dest_t* dest = name.empty() ? nullptr : cupsGetNamedDest(http, name.c_str(), nullptr);
    if (!dest) {
        error = "プリンタ \"" + name + "\" が見つかりません。";
        httpClose(http);
        return nullptr;
    }
    cupsFreeDests(1, dest);

    failure = OpenFailure::Job;
    // One copy: the stream carries its own copies, and a spooler copy count would multiply them.
    cups_option_t* options = nullptr;
    const int count = cupsAddOption("copies", "1", 0, &options);
    const int job = cupsCreateJob(http, name.c_str(), "VORN", count, options);
    cupsFreeOptions(count, options);
    if (job <= 0) {
        error = CupsError("印刷ジョブを作れませんでした");
        httpClose(http);
        return nullptr;
    }
    if (cupsStartDocument(http, name.c_str(), job, nullptr, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        error = CupsError("印刷ジョブを始められませんでした");
        cupsCancelJob2(http, name.c_str(), job, 0);
        httpClose(http);
        return nullptr;
    }
    failure = OpenFailure::None;
    return std::make_unique<CupsChannel>(http, name, job);
}

std::string PrinterPortOf(const std::string& name) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest) return {};
    const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
    std::string port = uri ? uri : "";
    cupsFreeDests(1, dest);
    return port;
}

}  // namespace vorn
