// The ways bytes reach an embosser: a serial port or a raw printer job.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "byte_sink.h"

namespace vorn {

struct SerialSettings {
    int baud = 1200;
    int dataBits = 8;      // 4..8
    int stopBits = 0;      // 0 one, 1 one and a half, 2 two
    int parity = 0;        // 0 none, 1 odd, 2 even
    bool xonXoff = true;   // false: no flow control at all
};

// An open channel. Write() takes the bytes in order and returns false once the device has
// failed or the run has been cancelled; error() then says why (in Japanese).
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
    const std::string& error() const { return error_; }
    // How many write calls reached the operating system (for measurements).
    long systemWrites() const { return systemWrites_; }

protected:
    bool StillWanted() const { return !keepGoing_ || keepGoing_(); }
    KeepGoing keepGoing_;
    std::string error_;
    long systemWrites_ = 0;
};

// What went wrong when a channel did not open.
enum class OpenFailure { None, Device, Job };

// The serial device path for a port index of the dialog (COM1..COM9 on Windows).
std::string SerialDevicePath(int portIndex);

std::unique_ptr<EmbosserChannel> OpenSerialChannel(const std::string& device, const SerialSettings& settings,
                                                   std::string& error);
// A raw job on the printer queue `name`. `failure` tells whether the printer could not be
// found (Device) or the job could not be started (Job).
std::unique_ptr<EmbosserChannel> OpenPrinterChannel(const std::string& name, OpenFailure& failure,
                                                    std::string& error);
// The printer's port (its device URI); empty when unknown.
std::string PrinterPortOf(const std::string& name);

}  // namespace vorn
