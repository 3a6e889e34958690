// What the writer's common part (atomic_file.cpp) asks of the system's part
// (atomic_file_posix.cpp, atomic_file_win32.cpp): looks at names without following them, and the
// record that lets a set's renames be completed after its writer was killed among them.
#pragma once

#include <string>

#include "io/atomic_file.h"

namespace vorn::file_parts {

// What stands at a path. `Look` does not follow a link at the last name; `LookThrough` does.
struct Found {
    enum Type { Absent, Regular, Link, Folder, Fifo, Socket, Device, Other } type = Absent;
    bool mine = true;  // made by this user (always so on Windows)
    FileId id;
    int error = 0;  // errno (or a Win32 code) when it could not be looked at
};
Found Look(const std::string& path);
Found LookThrough(const std::string& path);
// What a type is called in a message ("名前付きパイプ").
const char* TypeName(Found::Type type);

// Renames `from` over `to` (false when the system refuses); removes a file.
bool RenameOver(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);

// The path after every symbolic link is followed, as a write follows them (a link the writer
// would not follow stays as it is).
std::string FollowLinks(const std::string& path);
// Whether names that differ only in case name one file in this folder.
bool FoldsCase(const std::string& folder);
// The path from the root (a relative one from the current folder).
std::string Absolute(const std::string& path);

// Completes, each under its lock, the sets in `folder` whose writer ended among its renames:
// every write into a folder does it before it removes stale temporaries.
void CompleteInterruptedSets(const std::string& folder);

}  // namespace vorn::file_parts
