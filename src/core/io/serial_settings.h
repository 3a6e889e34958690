// The settings of a serial port, the lists the print dialog offers them from, and vorn-cli's
// names of them.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace vorn {

// In the order of the dialog's lists (and the settings file's indexes).
enum class StopBits { One = 0, OneAndHalf = 1, Two = 2 };
enum class Parity { None = 0, Odd = 1, Even = 2 };

struct SerialSettings {
    int baud = 1200;
    int dataBits = 8;  // 4..8
    StopBits stopBits = StopBits::One;
    Parity parity = Parity::None;
    bool xonXoff = true;  // false: no software flow control (hardware flow control stays as the port had it)

    bool operator==(const SerialSettings&) const = default;
};

// The rates and byte sizes the print dialog offers, in the order of its lists.
extern const std::array<int, 15> BaudRates;
extern const std::array<int, 5> ByteSizes;

// Where `value` stands in one of these lists, or -1.
template <class T, size_t N>
int IndexIn(const std::array<T, N>& items, const T& value) {
    const auto it = std::find(items.begin(), items.end(), value);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// vorn-cli's names of the stop bits, the parity and the flow control, in the order of the
// dialog's lists.
inline constexpr std::array<std::string_view, 3> kStopBitsNames = {"1", "1.5", "2"};
inline constexpr std::array<std::string_view, 3> kParityNames = {"none", "odd", "even"};
inline constexpr std::array<std::string_view, 2> kFlowNames = {"xonxoff", "none"};

// The serial settings of vorn-cli's options: any rate and byte size, the other three by the
// names above (a name not among them: the list's first).
SerialSettings SerialSettingsOf(int baud, int dataBits, std::string_view stopBits, std::string_view parity,
                                std::string_view flow);

}  // namespace vorn
