#include <gtest/gtest.h>

#include "io/print_settings.h"
#include "io/serial_settings.h"

using namespace vorn;

namespace {

void ExpectSame(const SerialSettings& got, const SerialSettings& want) {
    EXPECT_EQ(got.baud, want.baud);
    EXPECT_EQ(got.dataBits, want.dataBits);
    EXPECT_EQ(got.stopBits, want.stopBits);
    EXPECT_EQ(got.parity, want.parity);
    EXPECT_EQ(got.xonXoff, want.xonXoff);
}

}  // namespace

// The dialog's choices (by the indexes of its lists, as the settings file keeps them) and
// vorn-cli's options (by their names) come to the same serial settings.
TEST(SerialSettings, TheDialogsChoicesAndTheCommandLinesNamesMapAlike) {
    struct Case {
        int baudIndex, bitsIndex, stopIndex, parityIndex, flowIndex;
        const char *stop, *parity, *flow;
        SerialSettings want;
    };
    const Case cases[] = {
        {3, 4, 0, 0, 0, "1", "none", "xonxoff", {1200, 8, StopBits::One, Parity::None, true}},  // the initial settings
        {6, 3, 2, 2, 1, "2", "even", "none", {9600, 7, StopBits::Two, Parity::Even, false}},
        {0, 0, 1, 1, 0, "1.5", "odd", "xonxoff", {110, 4, StopBits::OneAndHalf, Parity::Odd, true}},
        {14, 1, 0, 1, 1, "1", "odd", "none", {256000, 5, StopBits::One, Parity::Odd, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baudIndex);
        PrintSettings s;
        ReadShokikaText(std::to_string(c.baudIndex) + " 0 " + std::to_string(c.flowIndex) + " " + std::to_string(c.bitsIndex) +
                            " " + std::to_string(c.stopIndex) + " " + std::to_string(c.parityIndex),
                        s);
        ExpectSame(s.serial, c.want);
        ExpectSame(SerialSettingsOf(c.want.baud, c.want.dataBits, c.stop, c.parity, c.flow), c.want);
        // The names stand at the indexes of the dialog's lists.
        EXPECT_EQ(kStopBitsNames[static_cast<size_t>(c.stopIndex)], c.stop);
        EXPECT_EQ(kParityNames[static_cast<size_t>(c.parityIndex)], c.parity);
        EXPECT_EQ(kFlowNames[static_cast<size_t>(c.flowIndex)], c.flow);
    }
    // Any rate the port takes, beyond the dialog's list.
    EXPECT_EQ(SerialSettingsOf(31250, 8, "1", "none", "xonxoff").baud, 31250);
}
