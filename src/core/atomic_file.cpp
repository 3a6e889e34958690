#include "atomic_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace vorn {
namespace fs = std::filesystem;

namespace {
fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}
}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    const fs::path target = PathOf(path);
    std::random_device random;
    fs::path temp = target;
    temp += ".tmp" + std::to_string(random() % 1000000);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "ファイルを作成できませんでした: " + path;
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            error = "ファイルに書き込めませんでした: " + path;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec && fs::exists(target)) {
        // Some platforms' rename does not replace an existing file: replace it in two steps.
        std::error_code removed;
        if (fs::remove(target, removed)) fs::rename(temp, target, ec);
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        error = "ファイルを保存できませんでした: " + path;
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::error_code ec;
    if (fs::is_directory(PathOf(path), ec)) return false;
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace vorn
