// The braille embossers a stream is written for, and the number of copies a run may ask for.
// Kept under the print settings, which name a model, and the streams, which are written for one.
#pragma once

namespace vorn {

// In the order of the print dialog's model list (and the settings file's index).
enum class EmbosserModel { Everest = 0, BasicD = 1, Esa721_10x11 = 2, Esa721_8x10 = 3 };
constexpr int kModelCount = 4;
constexpr int kMinCopies = 1;
constexpr int kMaxCopies = 100;

}  // namespace vorn
