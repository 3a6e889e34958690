// The command line of the desktop program: the options answered on the terminal before
// anything of the window system starts, and the file to open ("Open with", the desktop entry's
// %f).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

// What --version or --help print (and exit 0 with), before the application object exists, so
// that they work without a display. Nothing: start the program. Arguments after "--" are files.
std::optional<std::string> TerminalAnswer(int argc, const char* const* argv);

// The arguments Qt has left in argc and argv once the application object has taken its own,
// the names in them as the system gave them (file_names.h): the bytes on Unix, the wide command
// line on Windows.
QStringList StartArgumentList(int argc, const char* const* argv);

// The arguments Qt has left (the program's name first): the file to open, if any, or an error
// for an option the program does not know (said on the terminal, exit 2).
struct StartArguments {
    QString file;
    QString error;
};
StartArguments ParseStartArguments(const QStringList& arguments);

// How to start the program (--help).
extern const char* const kVornUsage;
