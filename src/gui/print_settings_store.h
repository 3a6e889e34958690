// The print settings as the program keeps them between runs: Vorn_Shokika_100.ini (the
// model, the channel and the serial settings) and Vorn_Ini.ini (the printer, the devices of
// the port list, the folder the file dialogs start in, and whatever other sections it holds).
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "io/error.h"
#include "io/print_settings.h"

class PrintSettingsStore {
public:
    // The two settings files.
    struct Files {
        QString shokika;  // Vorn_Shokika_100.ini
        QString ini;  // Vorn_Ini.ini
    };
    explicit PrintSettingsStore(Files files);

    void SetFiles(Files files) { files_ = std::move(files); }
    const Files& files() const { return files_; }

    // Reads both files: what is missing, unreadable or out of range keeps its initial value.
    void Load();
    // Writes both files (each replaced whole or not at all); the errors of those that could
    // not be written.
    std::vector<vorn::Error> Save();

    vorn::PrintSettings& settings() { return settings_; }
    const vorn::PrintSettings& settings() const { return settings_; }
    // The device each item of the port list leads to: the default mapping, then the [Ports]
    // section of Vorn_Ini.ini (POSIX; plain COMn on Windows).
    vorn::PortDevices& portDevices() { return portDevices_; }
    const vorn::PortDevices& portDevices() const { return portDevices_; }
    // The folder the open and save dialogs start in ([Folders] Last); empty: none kept.
    std::string startFolder;
    // The kind a braille record was last saved as ([Folders] BrailleType: txt, brf, pef, rvl
    // or rvi); empty: none kept.
    std::string brailleType;

private:
    Files files_;
    vorn::PrintSettings settings_;
    vorn::PortDevices portDevices_;
    vorn::IniFile ini_;  // kept whole, so that the sections of others are written back
};
