#include "print_settings_store.h"

#include "channel.h"
#include "io/atomic_file.h"

namespace {

vorn::PortDevices DefaultPortDevices() {
    vorn::PortDevices devices;
    for (int i = 0; i < vorn::kPortCount; ++i) devices[static_cast<size_t>(i)] = vorn::SerialDevicePath(i);
    return devices;
}

}  // namespace

PrintSettingsStore::PrintSettingsStore(Files files) : files_(std::move(files)), portDevices_(DefaultPortDevices()) {}

void PrintSettingsStore::Load() {
    settings_ = vorn::PrintSettings{};
    std::string text;
    if (vorn::ReadWholeFile(files_.shokika.toStdString(), text)) vorn::ReadShokikaText(text, settings_);
    ini_ = vorn::IniFile{};
    if (vorn::ReadWholeFile(files_.ini.toStdString(), text)) ini_.Parse(text);
    vorn::ReadPrinterIni(ini_, settings_);
#ifndef _WIN32
    vorn::ReadPortDevices(ini_, portDevices_);
#endif
    startFolder = ini_.Read("Folders", "Last");
    brailleType = ini_.Read("Folders", "BrailleType");
}

std::vector<vorn::Error> PrintSettingsStore::Save() {
    std::vector<vorn::Error> errors;
    if (vorn::Result<void> shokika = vorn::WriteFileAtomically(files_.shokika.toStdString(), vorn::WriteShokikaText(settings_));
        !shokika)
        errors.push_back(shokika.error());
    vorn::WritePrinterIni(ini_, settings_);
#ifndef _WIN32
    vorn::WritePortDevices(ini_, portDevices_);
#endif
    if (!startFolder.empty()) ini_.Write("Folders", "Last", startFolder);
    if (!brailleType.empty()) ini_.Write("Folders", "BrailleType", brailleType);
    if (vorn::Result<void> ini = vorn::WriteFileAtomically(files_.ini.toStdString(), ini_.Text()); !ini)
        errors.push_back(ini.error());
    return errors;
}
