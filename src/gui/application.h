// The application around the main window: the locale and Qt's Japanese texts, the program's
// fonts, and the folder where the settings and the clipboard file live.
#pragma once

#include <QString>

// Where the settings and the clipboard file live (FindSettingsFolder).
struct SettingsPlace {
    QString folder;
    QString problem;  // empty: the folder is there
};

// The folder of the clipboard file and the settings: the program's own folder (a copy unpacked
// anywhere keeps them beside it), unless that is an installed copy (../share/metainfo holds its
// metadata, or the Windows installer's uninstall.exe is beside it) or a folder that takes no
// new file (an install under Program Files, a read-only medium). Then the user's folder,
// made on the way: %APPDATA%\VORN on Windows, ~/.config/vorn elsewhere (XDG_CONFIG_HOME is
// followed; without HOME, the home folder of the user's account). `userFolder` empty: that
// default. `problem` says why the folder could not be made ("FOLDER: reason"), or that there is
// no home folder (`folder` is then empty); settings are then not kept.
QString UserSettingsFolder();  // the user's folder of that default; empty: no home folder
SettingsPlace FindSettingsFolder(const QString& programFolder, QString userFolder = {});
QString SettingsFolder(const QString& programFolder, QString userFolder = {});  // its folder

// Before the application object: dates in Qt's own dialogs are written the Japanese way
// (they follow the system's time locale), whatever the session's language.
void UseJapaneseDates();

// Loads Qt's Japanese translation of its standard buttons and sets the program's fonts.
void SetUpApplication();
