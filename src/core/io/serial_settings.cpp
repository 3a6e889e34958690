/*
 * Defines the offered rates and byte sizes, and builds serial settings from option names by their
 * position in the name lists.
 */
#include "io/serial_settings.h"

#include <algorithm>

namespace vorn {

// Settings files store positions in this list (1200 is 3), so inserting or reordering rates
// changes what saved files mean.
const std::array<int, 15> BaudRates = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                       19200, 38400, 56000, 57600, 115200, 128000, 256000};
const std::array<int, 5> ByteSizes = {4, 5, 6, 7, 8};

namespace {

template <size_t N>
size_t IndexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? 0 : static_cast<size_t>(it - names.begin());
}

}  // namespace

SerialSettings SerialSettingsOf(int baud, int dataBits, std::string_view stopBits, std::string_view parity,
                                std::string_view flow) {
    SerialSettings s;
    s.baud = baud;
    s.dataBits = dataBits;
    // The cast needs names and enumerators in the same order: "1.5" is found at 1, OneAndHalf.
    s.stopBits = static_cast<StopBits>(IndexOf(kStopBitsNames, stopBits));
    s.parity = static_cast<Parity>(IndexOf(kParityNames, parity));
    // An unknown name also gives 0, so only "none" turns Xon/Xoff off.
    s.xonXoff = IndexOf(kFlowNames, flow) == 0;
    return s;
}

}  // namespace vorn
