// The two settings readers under libFuzzer: every value lands in its range, and what is
// written reads back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/print_settings.h"

namespace {
void Require(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    vorn::PrintSettings s;
    vorn::ReadShokikaText(text, s);
    // Every value is one the dialog's lists offer.
    Require(std::find(vorn::BaudRates.begin(), vorn::BaudRates.end(), s.serial.baud) != vorn::BaudRates.end());
    Require(std::find(vorn::ByteSizes.begin(), vorn::ByteSizes.end(), s.serial.dataBits) != vorn::ByteSizes.end());
    Require(s.port.index >= 0 && s.port.index < vorn::kPortCount);
    Require(static_cast<int>(s.serial.stopBits) >= 0 && static_cast<int>(s.serial.stopBits) < 3);
    Require(static_cast<int>(s.serial.parity) >= 0 && static_cast<int>(s.serial.parity) < 3);
    Require(s.channel == vorn::ChannelKind::Serial || s.channel == vorn::ChannelKind::Printer);
    Require(static_cast<int>(s.model) >= 0 && static_cast<int>(s.model) < vorn::kModelCount);
    vorn::PrintSettings again;
    vorn::ReadShokikaText(vorn::WriteShokikaText(s), again);
    Require(again == s);

    vorn::IniFile ini;
    ini.Parse(text);
    vorn::ReadPrinterIni(ini, s);
    Require(vorn::CutToUtf16Units(s.printerName, 255) == s.printerName);
    // The written file reads back to itself.
    const std::string written = ini.Text();
    vorn::IniFile reread;
    reread.Parse(written);
    Require(reread.Text() == written);
    vorn::IniFile updated = reread;
    vorn::WritePrinterIni(updated, s);
    vorn::PrintSettings back;
    vorn::ReadPrinterIni(updated, back);
    Require(back.printerName == s.printerName && back.printerPort == s.printerPort);
    return 0;
}
