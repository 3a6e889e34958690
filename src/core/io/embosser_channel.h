// An open way to an embosser: the sink an emboss run sends its streams to. The serial port and
// the printer job (src/channel) are channels; so is vorn-cli's output file.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "io/byte_sink.h"
#include "io/error.h"

namespace vorn {

// Write() takes the bytes in order and returns false once the device has failed or the run has
// been cancelled; error() then says why (ErrorText writes it in Japanese). Its step says where:
// ErrorStep::Send while writing, ErrorStep::Close at the close.
class EmbosserChannel : public ByteSink {
public:
    // Asked while a write waits on a slow or paused device: false cancels the run.
    using KeepGoing = std::function<bool()>;
    void SetKeepGoing(KeepGoing keepGoing) { keepGoing_ = std::move(keepGoing); }

    // Ends the job (the printer gets what was sent) and releases the device. False when the
    // device reported a failure at the end.
    virtual bool Close() = 0;
    // Drops the job where the printer allows it (a cancelled run), and releases the device.
    virtual void Abort() = 0;
    // Why the last write or the close failed; empty while nothing has.
    const std::optional<Error>& error() const { return error_; }
    // How many write calls reached the operating system (for measurements).
    long systemWrites() const { return systemWrites_; }
    // Bytes the device (or the job) has taken so far; grows while a write waits. Read from
    // another thread to show progress and to notice a device that takes nothing.
    long long bytesTaken() const { return bytesTaken_.load(); }

protected:
    bool StillWanted() const { return !keepGoing_ || keepGoing_(); }
    // The sentence of a write that was cancelled.
    static Error Cancelled() { return Error{ErrorKind::Cancelled, {}, 0, "印刷が取り消されました。", ErrorStep::Send}; }
    KeepGoing keepGoing_;
    std::optional<Error> error_;
    long systemWrites_ = 0;
    std::atomic<long long> bytesTaken_{0};
};

}  // namespace vorn
