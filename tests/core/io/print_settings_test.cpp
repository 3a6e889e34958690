#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "io/print_settings.h"

using namespace vorn;

TEST(PrintSettings, InitialValuesWriteTheKnownLine) {
    EXPECT_EQ(WriteShokikaText(PrintSettings{}), "3 0 0 4 0 0 1 0\r\n");
    EXPECT_EQ(BaudRates[3], 1200);
    EXPECT_EQ(BaudRates[8], 19200);
    EXPECT_EQ(ByteSizes[4], 8);
}

TEST(PrintSettings, ReadingTheEightIntegers) {
    struct Case {
        const char* text;
        std::array<int, 8> expected;  // file order, as written back
    };
    const Case cases[] = {
        {"8 2 1 3 2 1 0 3\r\n", {8, 2, 1, 3, 2, 1, 0, 3}},
        {"6 2", {6, 2, 0, 4, 0, 0, 1, 0}},  // the rest keep their initial values
        {"x 2 1", {3, 0, 0, 4, 0, 0, 1, 0}},  // first item not a number
        {"9\n\n 4\t1 2x 0 0 0 0", {9, 4, 1, 2, 0, 0, 1, 0}},
        {"15 9 2 5 3 3 2 4", {3, 0, 0, 4, 0, 0, 1, 0}},  // every value one past its range
        {"-1 -1 1 1 1 1 0 -3", {3, 0, 1, 1, 1, 1, 0, 0}},
        {"14 8 1 0 2 2 0 3 99", {14, 8, 1, 0, 2, 2, 0, 3}},
        {"", {3, 0, 0, 4, 0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        PrintSettings s;
        ReadShokikaText(c.text, s);
        std::string line;
        for (int value : c.expected) line += (line.empty() ? "" : " ") + std::to_string(value);
        EXPECT_EQ(WriteShokikaText(s), line + "\r\n") << c.text;
    }
}

// The integers are the indexes of the dialog's lists; the settings hold what they stand for.
TEST(PrintSettings, TheIntegersStandForTypedSettings) {
    PrintSettings s;
    ReadShokikaText("8 2 1 3 2 1 0 3\r\n", s);
    EXPECT_EQ(s.serial, (SerialSettings{19200, 7, StopBits::Two, Parity::Odd, false}));
    EXPECT_EQ(s.port, ComPort{2});  // COM3
    EXPECT_EQ(s.channel, ChannelKind::Serial);
    EXPECT_EQ(s.model, EmbosserModel::Esa721_8x10);
    const PrintSettings initial;
    EXPECT_EQ(initial.serial, (SerialSettings{1200, 8, StopBits::One, Parity::None, true}));
    EXPECT_EQ(initial.channel, ChannelKind::Printer);
    EXPECT_EQ(initial.model, EmbosserModel::Everest);
    // A rate no item of the dialog offers (never chosen there) is written as the initial one.
    s.serial.baud = 31250;
    EXPECT_EQ(WriteShokikaText(s), "3 2 1 3 2 1 0 3\r\n");
}

TEST(PrintSettings, IniKeepsOtherSectionsAndReplacesTheKeys) {
    IniFile ini;
    ini.Parse(
        "\xEF\xBB\xBF; a comment\r\nstray=1\r\n[Other]\r\n  Alpha = one \r\n\r\n[section]\r\nIDENT1=Old printer\r\n"
        "Extra=kept\r\n[Last]\r\nz=9\r\n");
    PrintSettings s;
    ReadPrinterIni(ini, s);
    EXPECT_EQ(s.printerName, "Old printer");
    EXPECT_EQ(s.printerPort, "");
    s.printerName = "点字プリンタ";
    s.printerPort = "socket://192.168.0.5:9100";
    WritePrinterIni(ini, s);
    EXPECT_EQ(ini.Text(),
              "\xEF\xBB\xBF[Other]\r\nAlpha=one\r\n\r\n[section]\r\nIDENT1=点字プリンタ\r\nExtra=kept\r\n"
              "Ident2=socket://192.168.0.5:9100\r\n\r\n[Last]\r\nz=9\r\n\r\n");

    IniFile fresh;
    fresh.Parse("");
    WritePrinterIni(fresh, PrintSettings{});
    EXPECT_EQ(fresh.Text(), "\xEF\xBB\xBF[Section]\r\nIdent1=\r\nIdent2=\r\n\r\n");
}

TEST(PrintSettings, LongPrinterNamesAreCutTo255Utf16Units) {
    EXPECT_EQ(CutToUtf16Units(std::string(300, 'a'), 255).size(), 255u);
    std::string kana;
    for (int i = 0; i < 300; ++i) kana += "点";
    EXPECT_EQ(CutToUtf16Units(kana, 255), kana.substr(0, 255 * 3));
    EXPECT_EQ(CutToUtf16Units("a\xF0\x9F\x98\x80", 2), "a");  // a surrogate pair does not fit
    IniFile ini;
    ini.Parse("[Section]\nIdent1=" + std::string(400, 'p') + "\n");
    PrintSettings s;
    ReadPrinterIni(ini, s);
    EXPECT_EQ(s.printerName.size(), 255u);
}

TEST(PortDevices, ReadAndWrittenInTheirOwnSection) {
    IniFile ini;
    ini.Parse(
        "[Section]\r\nIdent1=emb\r\n[Ports]\r\nCOM3=/dev/serial/by-id/usb-Index_Everest-if00\r\ncom5= /dev/ttyACM0 "
        "\r\nCOM6=\r\n");
    PortDevices devices = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",  "/dev/ttyUSB0",
                           "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3", "/dev/ttyUSB4"};
    ReadPortDevices(ini, devices);
    EXPECT_EQ(devices[2], "/dev/serial/by-id/usb-Index_Everest-if00");
    EXPECT_EQ(devices[4], "/dev/ttyACM0");
    EXPECT_EQ(devices[5], "/dev/ttyUSB1");  // empty: unchanged
    EXPECT_EQ(devices[0], "/dev/ttyS0");
    WritePortDevices(ini, devices);
    EXPECT_EQ(ini.Text(),
              "\xEF\xBB\xBF[Section]\r\nIdent1=emb\r\n\r\n[Ports]\r\nCOM3=/dev/serial/by-id/usb-Index_Everest-if00\r\n"
              "com5=/dev/ttyACM0\r\nCOM6=/dev/ttyUSB1\r\nCOM1=/dev/ttyS0\r\nCOM2=/dev/ttyS1\r\nCOM4=/dev/ttyS3\r\n"
              "COM7=/dev/ttyUSB2\r\nCOM8=/dev/ttyUSB3\r\nCOM9=/dev/ttyUSB4\r\n\r\n");
}

TEST(PrintSettings, ALargeIniIsReadInLinearTime) {
    // 40,000 keys (about 350 KB), in one section or each in a section of its own, with every
    // key written twice in another case. Quadratic reading took 12 s. The time is compared with
    // an eighth of the file, so that a slow machine or a sanitizer build measures the growth,
    // not the speed: eight times the keys take about eight times as long, not sixty-four.
    auto make = [](int keys, bool sectionEach) {
        std::string text = "[Section]\r\nIdent1=Printer\r\n";
        for (int i = 0; i < keys; ++i) {
            const std::string n = std::to_string(i);
            if (sectionEach) text += "[S" + n + "]\r\n";
            text += "Key" + n + "=old\r\nKEY" + n + "=value" + n + "\r\n";
        }
        return text;
    };
    auto seconds = [](const std::string& text) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {  // the best of three: the least disturbed by other work
            IniFile ini;
            const auto start = std::chrono::steady_clock::now();
            ini.Parse(text);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    for (const bool sectionEach : {false, true}) {
        const std::string text = make(40000, sectionEach);
        const double small = seconds(make(5000, sectionEach)), large = seconds(text);
        // Under a second is linear enough whatever the ratio (quadratic reading took 12 s);
        // the ratio is for a sanitizer build or a loaded machine, where caches make it grow
        // more than eightfold but far from sixty-fourfold.
        EXPECT_TRUE(large < 1.0 || large < 0.002 + 24 * small)
            << (sectionEach ? "sections" : "keys") << ": " << small << " s for 5,000, " << large << " s for 40,000";
        IniFile ini;
        ini.Parse(text);
        EXPECT_EQ(ini.Read(sectionEach ? "s39999" : "section", "key39999"), "value39999");
        EXPECT_EQ(ini.Read("SECTION", "ident1"), "Printer");
        // Each key once, in its first spelling, in the order read.
        const std::string written = ini.Text();
        EXPECT_NE(
            written.find(sectionEach ? "[S0]\r\nKey0=value0\r\n\r\n[S1]\r\nKey1=value1\r\n" : "Key0=value0\r\nKey1=value1\r\n"),
            std::string::npos)
            << sectionEach;
        EXPECT_EQ(written.find("KEY1="), std::string::npos);
    }
}
