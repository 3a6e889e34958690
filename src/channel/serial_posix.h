// The termios settings of the serial channel, as a pure function that tests can check.
#pragma once

#include <termios.h>

#include <string>

#include "channel.h"

namespace vorn {

// The Bxxx constant for a rate, or 0 when termios has none (a custom rate is set separately).
speed_t SpeedConstant(int baud);

// Raw 8-bit-clean output with the chosen data bits, stop bits, parity and flow control. With
// `xonXoff` false software flow control is switched off. Returns false, with `error`, for a
// setting termios cannot express (4 data bits).
bool MakeTermios(const termios& current, const SerialSettings& s, termios& out, std::string& error);

}  // namespace vorn
