#include "io/print_settings.h"

#include <algorithm>
#include <cstdint>
#include <cctype>

namespace vorn {

namespace {

// One integer of the file: the index it is written as, and the setting it stands for.
struct Field {
    int count;  // valid values 0..count-1
    int (*get)(const PrintSettings&);  // -1: none of the items (written as the initial value)
    void (*set)(PrintSettings&, int);
};
constexpr std::array<Field, 8> kFields = {{
    {static_cast<int>(BaudRates.size()), [](const PrintSettings& s) { return IndexIn(BaudRates, s.serial.baud); },
     [](PrintSettings& s, int i) { s.serial.baud = BaudRates[static_cast<size_t>(i)]; }},
    {kPortCount, [](const PrintSettings& s) { return s.port.index; }, [](PrintSettings& s, int i) { s.port = ComPort{i}; }},
    {2, [](const PrintSettings& s) { return s.serial.xonXoff ? 0 : 1; }, [](PrintSettings& s, int i) { s.serial.xonXoff = i == 0; }},
    {static_cast<int>(ByteSizes.size()), [](const PrintSettings& s) { return IndexIn(ByteSizes, s.serial.dataBits); },
     [](PrintSettings& s, int i) { s.serial.dataBits = ByteSizes[static_cast<size_t>(i)]; }},
    {3, [](const PrintSettings& s) { return static_cast<int>(s.serial.stopBits); },
     [](PrintSettings& s, int i) { s.serial.stopBits = static_cast<StopBits>(i); }},
    {3, [](const PrintSettings& s) { return static_cast<int>(s.serial.parity); },
     [](PrintSettings& s, int i) { s.serial.parity = static_cast<Parity>(i); }},
    {2, [](const PrintSettings& s) { return static_cast<int>(s.channel); },
     [](PrintSettings& s, int i) { s.channel = static_cast<ChannelKind>(i); }},
    {kModelCount, [](const PrintSettings& s) { return static_cast<int>(s.model); },
     [](PrintSettings& s, int i) { s.model = static_cast<EmbosserModel>(i); }},
}};

bool IsBlank(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

void ReadShokikaText(std::string_view text, PrintSettings& s) {
    const PrintSettings initial;
    size_t i = 0;
    for (const Field& f : kFields) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        // As "%d" reads: an optional sign, then digits.
        size_t j = i;
        bool negative = false;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) negative = text[j++] == '-';
        const size_t digits = j;
        long value = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            if (value < 1000000) value = value * 10 + (text[j] - '0');
            ++j;
        }
        if (j == digits) return;  // not a number: this and the later fields keep their values
        i = j;
        if (negative) value = -value;
        f.set(s, value >= 0 && value < f.count ? static_cast<int>(value) : f.get(initial));
    }
}

std::string WriteShokikaText(const PrintSettings& s) {
    std::string out;
    for (const Field& f : kFields) {
        if (!out.empty()) out += ' ';
        const int index = f.get(s);
        out += std::to_string(index >= 0 && index < f.count ? index : f.get(PrintSettings{}));
    }
    return out + "\r\n";
}

std::string CutToUtf16Units(std::string_view utf8, size_t units) {
    size_t used = 0, i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        const size_t need = len == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
        if (used + need > units || i + len > utf8.size()) break;
        used += need;
        i += len;
    }
    return std::string(utf8.substr(0, i));
}

namespace {
std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

IniFile::Section* IniFile::Find(std::string_view name) {
    const auto it = sectionIndex_.find(Folded(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::Find(std::string_view name) const {
    const auto it = sectionIndex_.find(Folded(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section& IniFile::FindOrAdd(std::string_view name) {
    const auto [it, added] = sectionIndex_.emplace(Folded(name), sections_.size());
    if (added) sections_.push_back(Section{std::string(name), {}, {}});
    return sections_[it->second];
}

void IniFile::Set(Section& section, std::string_view key, std::string_view value) {
    const auto [it, added] = section.index.emplace(Folded(key), section.keys.size());
    if (added)
        section.keys.emplace_back(std::string(key), std::string(value));
    else
        section.keys[it->second].second = std::string(value);
}

void IniFile::Parse(std::string_view text) {
    sections_.clear();
    sectionIndex_.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t current = SIZE_MAX;  // an index: the vector grows as sections are added
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            current = static_cast<size_t>(&FindOrAdd(name) - sections_.data());
            continue;
        }
        if (current == SIZE_MAX) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        Set(sections_[current], Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
}

std::string IniFile::Read(std::string_view section, std::string_view key, std::string_view fallback) const {
    if (const Section* s = Find(section)) {
        const auto it = s->index.find(Folded(key));
        if (it != s->index.end()) return s->keys[it->second].second;
    }
    return std::string(fallback);
}

void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    Set(FindOrAdd(section), key, value);
}

std::string IniFile::Text() const {
    std::string out = "\xEF\xBB\xBF";
    for (const auto& s : sections_) {
        out += '[' + s.name + "]\r\n";
        for (const auto& [k, v] : s.keys) out += k + '=' + v + "\r\n";
        out += "\r\n";
    }
    return out;
}

void ReadPortDevices(const IniFile& ini, PortDevices& devices) {
    for (int i = 0; i < kPortCount; ++i) {
        const std::string value(Trim(ini.Read("Ports", "COM" + std::to_string(i + 1))));
        if (!value.empty()) devices[static_cast<size_t>(i)] = value;
    }
}

void WritePortDevices(IniFile& ini, const PortDevices& devices) {
    for (int i = 0; i < kPortCount; ++i) ini.Write("Ports", "COM" + std::to_string(i + 1), devices[static_cast<size_t>(i)]);
}

void ReadPrinterIni(const IniFile& ini, PrintSettings& s) {
    s.printerName = CutToUtf16Units(ini.Read("Section", "Ident1"), 255);
    s.printerPort = CutToUtf16Units(ini.Read("Section", "Ident2"), 255);
}

void WritePrinterIni(IniFile& ini, const PrintSettings& s) {
    ini.Write("Section", "Ident1", s.printerName);
    ini.Write("Section", "Ident2", s.printerPort);
}

}  // namespace vorn
