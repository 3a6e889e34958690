#include "preview_png.h"

#include <png.h>

#include <vector>

namespace vorn {
namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

bool EncodePreviewPng(const Tenzu& t, Layout layout, std::string& png, std::string& error) {
    const PreviewPixels picture = PaintPreview(t.view(layout), layout);
    const int width = picture.width;
    const int height = picture.height;
    const std::vector<uint8_t>& pixels = picture.rgb;

    png_structp pngPtr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = pngPtr ? png_create_info_struct(pngPtr) : nullptr;
    if (!pngPtr || !info) {
        png_destroy_write_struct(&pngPtr, nullptr);
        error = "PNG画像を作成できませんでした。";
        return false;
    }
    png.clear();
    if (setjmp(png_jmpbuf(pngPtr))) {
        png_destroy_write_struct(&pngPtr, &info);
        error = "PNG画像を作成できませんでした。";
        return false;
    }
    png_set_write_fn(pngPtr, &png, AppendToString, nullptr);
    png_set_IHDR(pngPtr, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(pngPtr, info);
    for (int y = 0; y < height; ++y) png_write_row(pngPtr, const_cast<png_bytep>(&pixels[static_cast<size_t>(y) * width * 3]));
    png_write_end(pngPtr, nullptr);
    png_destroy_write_struct(&pngPtr, &info);
    return true;
}

}  // namespace vorn
