// The termios settings of the serial channel, as a pure function that tests can check.
#pragma once

#include <termios.h>

#include <functional>
#include <string>

#include "channel.h"

namespace vorn {

// The Bxxx constant for a rate, or 0 when termios has none (a custom rate is set separately).
speed_t SpeedConstant(int baud);

// Raw 8-bit-clean output with the chosen data bits, stop bits, parity and flow control. With
// `xonXoff` false software flow control is switched off. Returns false, with `error`, for a
// setting termios cannot express (4 data bits).
bool MakeTermios(const termios& current, const SerialSettings& s, termios& out, std::string& error);

// Bytes the driver still holds for the device (TIOCOUTQ).
int QueuedOutput(int fd);
// Waits until `queued` reports nothing left, asking `keepGoing` between looks; false (with
// `error`) when it said stop before the device took everything.
bool DrainOutput(const std::function<int()>& queued, const std::function<bool()>& keepGoing, std::string& error);

}  // namespace vorn
