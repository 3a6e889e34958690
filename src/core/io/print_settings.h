// The print settings and their two files: Vorn_Shokika_100.ini (eight integers) and
// Vorn_Ini.ini (a UTF-8 ini file with the printer's name and port). The integers of the first are
// the indexes of the print dialog's lists; they live only in its reader and writer.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "io/embosser_model.h"
#include "io/serial_settings.h"

namespace vorn {

constexpr int kPortCount = 9;

// An item of the port list: COM1..COM9 (index 0..8). On POSIX each leads to a device
// (PortDevices).
struct ComPort {
    int index = 0;
    bool operator==(const ComPort&) const = default;
};

// The way to the embosser, in the order of the dialog's list.
enum class ChannelKind { Serial = 0, Printer = 1 };

struct PrintSettings {
    ChannelKind channel = ChannelKind::Printer;  // the printer driver
    EmbosserModel model = EmbosserModel::Everest;
    SerialSettings serial;  // 1200 baud, 8 bits, one stop bit, no parity, Xon/Xoff
    ComPort port;  // COM1
    std::string printerName;  // UTF-8, at most 255 UTF-16 units
    std::string printerPort;

    bool operator==(const PrintSettings&) const = default;
};

// Reads the eight integers in file order (the indexes of the dialog's lists: baud, port, flow,
// bits, stop, parity, channel, model) into `s`. Reading stops at the first text that is not a
// number; a value outside its range keeps the initial value.
void ReadShokikaText(std::string_view text, PrintSettings& s);
// "3 0 0 4 0 0 1 0" and CR LF. A rate or byte size that none of the dialog's items offers
// (never chosen there) is written as the initial one.
std::string WriteShokikaText(const PrintSettings& s);

// Cuts UTF-8 text to at most `units` UTF-16 code units, never inside a character.
std::string CutToUtf16Units(std::string_view utf8, size_t units);

// An ini file kept in memory: sections and keys in file order, names matched without regard
// to ASCII case. Comments, blank lines and lines before the first section are dropped.
class IniFile {
public:
    void Parse(std::string_view text);  // UTF-8, with or without a byte-order mark
    std::string Read(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
    void Write(std::string_view section, std::string_view key, std::string_view value);
    // Byte-order mark, then "[name]", "key=value" lines and an empty line per section; CR LF.
    std::string Text() const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
        // Where each key is in `keys`, by its name in lower case: lookups take constant time,
        // so a file of many keys is read in time linear in its size.
        std::unordered_map<std::string, size_t> index;
    };
    Section* Find(std::string_view name);
    const Section* Find(std::string_view name) const;
    Section& FindOrAdd(std::string_view name);
    static void Set(Section& section, std::string_view key, std::string_view value);
    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_;
};

// The device each item of the port list leads to (POSIX), as kept in section "Ports", keys
// "COM1".."COM9". A key that is missing or empty keeps the device it had.
using PortDevices = std::array<std::string, kPortCount>;
inline std::string& DeviceOf(PortDevices& devices, ComPort port) { return devices[static_cast<size_t>(port.index)]; }
inline const std::string& DeviceOf(const PortDevices& devices, ComPort port) {
    return devices[static_cast<size_t>(port.index)];
}
void ReadPortDevices(const IniFile& ini, PortDevices& devices);
void WritePortDevices(IniFile& ini, const PortDevices& devices);

// The printer's name and port as kept in section "Section", keys "Ident1" and "Ident2".
void ReadPrinterIni(const IniFile& ini, PrintSettings& s);
void WritePrinterIni(IniFile& ini, const PrintSettings& s);

}  // namespace vorn
