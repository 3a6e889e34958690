// The dot picture as a PNG file, as vorn-cli preview paints it (navy ground, the dots white, the
// grid dots of A4 and B5 grey, a margin around), written without a compression library: the
// image data goes into stored deflate blocks.
#pragma once

#include <string>

#include "tactile/tenzu.h"

namespace vorn::web {

std::string PreviewPng(const RasterView& raster, Layout layout);

}  // namespace vorn::web
