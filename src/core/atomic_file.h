// Writing a whole file so that it is either replaced completely or left as it was.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Writes `bytes` to a temporary file beside `path` (UTF-8) and renames it over `path` only
// when every write and the close succeeded. On failure returns false with `error` set (in
// Japanese) and leaves any existing file untouched.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace vorn
