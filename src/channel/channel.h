// The ways bytes reach an embosser: a serial port or a raw printer job (EmbosserChannel and
// SerialSettings are the core's).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/embosser_channel.h"
#include "io/error.h"
#include "io/serial_settings.h"

namespace vorn {

// The serial device path a port index of the dialog maps to by default: COM1..COM9 on
// Windows; /dev/ttyS0..3 and /dev/ttyUSB0..4 on POSIX.
std::string SerialDevicePath(int portIndex);
// The serial devices present on this machine, for the user to pick from (POSIX: the stable
// /dev/serial/by-id names first, then ttyUSB, ttyACM and ttyS devices; Windows: COM1..COM9).
std::vector<std::string> SerialDevicesPresent();
// The names of the printer queues; empty when none is set up.
std::vector<std::string> PrinterNames();

// An open channel, or why it did not open. The error's step tells whether the port or printer
// could not be opened or found (ErrorStep::OpenDevice) or the printer's job could not be
// started (ErrorStep::StartJob).
using ChannelResult = Result<std::unique_ptr<EmbosserChannel>>;

// The serial port `device`, set up as `settings` say.
ChannelResult OpenSerialChannel(const std::string& device, const SerialSettings& settings);
// A raw job on the printer queue `name`.
ChannelResult OpenPrinterChannel(const std::string& name);
// The printer's port (its device URI); empty when unknown.
std::string PrinterPortOf(const std::string& name);

}  // namespace vorn
