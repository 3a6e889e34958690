#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vorn::Position pos = vorn::ReadKifBoard(bytes, "fuzz123.kif");
    if (!pos.IsValid()) __builtin_trap();
    return 0;
}
