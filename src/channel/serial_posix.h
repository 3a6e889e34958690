// The termios settings of the serial channel, as a pure function that tests can check.
#pragma once

#include <termios.h>

#include <functional>
#include <optional>
#include <string>

#include "channel.h"

namespace vorn {

// The Bxxx constant for a rate, or 0 when termios has none (a custom rate is set separately).
speed_t SpeedConstant(int baud);

// Raw 8-bit-clean output with the chosen data bits, stop bits, parity and flow control. With
// `xonXoff` false software flow control is switched off. An error (a Message) for a setting
// termios cannot express (4 data bits).
Result<termios> MakeTermios(const termios& current, const SerialSettings& s);

// Bytes the driver still holds for the device (TIOCOUTQ).
int QueuedOutput(int fd);
// What the device has taken, from the bytes the driver accepted and what it still holds: never
// less than `before` (what was seen earlier). The driver takes a slow device's bytes in bursts
// of a few kilobytes; counted this way, the device is seen taking them as it does.
long long TakenByDevice(long long accepted, int queued, long long before);
// Waits until `queued` reports nothing left, asking `keepGoing` between looks. When it said stop
// before the device took everything: an error (a Message) that says how much was left.
std::optional<Error> DrainOutput(const std::function<int()>& queued, const std::function<bool()>& keepGoing);

}  // namespace vorn
