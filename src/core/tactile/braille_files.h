// The files of a braille record: Unicode braille text (.txt), North American Braille ASCII
// (.brf) and the Portable Embosser Format (.pef).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "io/byte_sink.h"
#include "tactile/braille_record.h"

namespace vorn {

enum class BrailleFileKind { Txt, Brf, Pef };

// The kind an output name's extension chooses (any case); nothing for other names.
std::optional<BrailleFileKind> BrailleFileKindOf(std::string_view path);

// UTF-8, each line ended by LF, a form feed beginning every page after the first.
std::string BrailleTxt(const BrailleDocument& doc);
// Braille ASCII, lines ended by CR LF, a form feed before every page after the first.
std::string BrailleBrf(const BrailleDocument& doc);
// PEF 2008-1: one volume of W cols and L rows, one section, a <page> per page, a <row> per line.
std::string BraillePef(const BrailleDocument& doc);

std::string BrailleFile(const BrailleDocument& doc, BrailleFileKind kind);
// The same file into a sink a page at a time, so that a long record's file is never held whole;
// false when the sink refused a write.
bool WriteBrailleFile(const BrailleDocument& doc, BrailleFileKind kind, ByteSink& sink);

}  // namespace vorn
