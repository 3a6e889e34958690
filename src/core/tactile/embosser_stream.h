// The command streams of the braille embossers: row graphics (EVEREST, Basic-D) and dot
// coordinates (ESA721).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "io/byte_sink.h"
#include "io/embosser_model.h"
#include "tactile/tenzu.h"

namespace vorn {

// The print dialog's names of the models, in the order of EmbosserModel (UTF-8).
extern const std::array<std::string_view, kModelCount> ModelNames;

// The raster a model embosses.
Layout ModelLayout(EmbosserModel model);

// One position's stream, made once from its picture, however many copies it sends: a setup,
// then one copy's page as many times as there are copies (the row-graphics models count their
// copies themselves, and their whole stream is the setup).
class EmbosserStream {
public:
    EmbosserStream(const Tenzu& t, EmbosserModel model, int copies);
    // The length of the whole stream, copies included.
    long long size() const;
    // Sends the whole stream, in blocks. False when the sink stopped it; nothing more is offered
    // to the sink after that.
    bool WriteTo(ByteSink& sink) const;

private:
    std::string setup_, page_;
    int pages_ = 0;
};

// Writes one position's whole stream, copies included, from the rendered picture `t`.
// Returns false when the sink stopped the stream.
bool WriteEmbosserStream(const Tenzu& t, EmbosserModel model, int copies, ByteSink& sink);

}  // namespace vorn
