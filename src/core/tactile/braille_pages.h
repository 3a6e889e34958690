// A braille record as tactile pages: each text page drawn as braille cells in a layout's
// picture, and each diagram as the dot picture of its position, in reading order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "io/atomic_file.h"
#include "tactile/braille_record.h"
#include "tactile/tenzu.h"

namespace vorn {

// How braille text stands in a layout's picture: the cell shape and cell step of the dot
// picture's labels, and the line pitch of ordinary braille (four dot spacings down, about
// 10 mm for dots 2.5 mm apart).
struct BraillePageGeometry {
    int across, down;  // dot spacing inside a cell
    int step;  // cell step
    int pitch;  // line pitch
    int width, lines;  // the cells per line and the lines a page of the layout holds
};
BraillePageGeometry BraillePageGeometryOf(Layout layout);

// One tactile page: a text page of the document, or a diagram.
struct TactilePage {
    bool diagram = false;
    size_t index = 0;  // into doc.pages or doc.diagrams
};
// The text pages in order, each followed by the diagrams whose reference lines it holds.
std::vector<TactilePage> TactilePages(const BrailleDocument& doc);

// Clears the layout's raster and draws a text page into it, line 1 (the page line, its number
// ending in cell W) at the top, cell 1 at the left. Cells beyond what the layout holds are not
// drawn.
void RenderBraillePage(const std::vector<BrailleLine>& page, Tenzu& t, Layout layout);
// Draws one tactile page (a text page or a diagram's dot picture) into the layout's raster.
void RenderTactilePage(const BrailleDocument& doc, const GameRecord& record, const TactilePage& page, Tenzu& t, Layout layout);

// The files a braille record is saved as, chosen by the extension of `path` (any case):
// .txt, .brf or .pef, with the pictures of its diagrams beside it in `layout` (PATH-STEM-1.rvl,
// -2 …); .rvl or .rvi: one picture per tactile page in order (STEM-001.rvl …). .rvi pages are
// IJ pictures whatever `layout` says. Empty for any other extension. Each file's bytes are made
// when the set is written: `doc` and `record` must outlive the set. The main file is the text
// (.txt .brf .pef), or the first page (-001).
FileSet BrailleRecordFileSet(const BrailleDocument& doc, const GameRecord& record, const std::string& path, Layout layout);

// The same files with their bytes, all made at once (for a short record).
using NamedFiles = std::vector<std::pair<std::string, std::string>>;
NamedFiles BrailleRecordFiles(const BrailleDocument& doc, const GameRecord& record, const std::string& path, Layout layout);

// Replaces several files together: all of them, or (after a failure, which the error
// describes) none. The first is the main file (WriteFileSet). Two entries with one path are
// refused before anything is written.
Result<void> WriteFilesTogether(const NamedFiles& files);

}  // namespace vorn
