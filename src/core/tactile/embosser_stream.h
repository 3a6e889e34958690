// The command streams of the braille embossers: row graphics (EVEREST, Basic-D) and dot
// coordinates (ESA721).
#pragma once

#include <array>
#include <string_view>

#include "io/byte_sink.h"
#include "io/embosser_model.h"
#include "tactile/tenzu.h"

namespace vorn {

// The print dialog's names of the models, in the order of EmbosserModel (UTF-8).
extern const std::array<std::string_view, kModelCount> ModelNames;

// The raster a model embosses.
Layout ModelLayout(EmbosserModel model);

// Writes one position's whole stream, copies included, from the rendered picture `t`.
// Returns false when the sink stopped the stream.
bool WriteEmbosserStream(const Tenzu& t, EmbosserModel model, int copies, ByteSink& sink);

}  // namespace vorn
