#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/ban_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vorn::Result<vorn::Position> pos = vorn::ReadBan(bytes, "");
    if (pos) {
        // Anything accepted is a valid position that writes back to an equal one.
        const vorn::Result<vorn::Position> again = vorn::ReadBan(vorn::WriteBanText(*pos), "");
        if (!pos->IsValid() || !again || !(*again == *pos)) __builtin_trap();
    } else if (pos.error().detail.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
