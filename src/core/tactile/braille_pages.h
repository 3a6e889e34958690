// A braille record as tactile pages: each text page drawn as braille cells in a layout's
// picture, and each diagram as the dot picture of its position, in reading order.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/atomic_file.h"
#include "records/move_selection.h"
#include "tactile/braille_record.h"
#include "tactile/embosser_stream.h"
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
// when the set is written: `doc` and `record` must outlive the set. A set holds the picture it
// draws into only from its first picture to its last, so that many sets written in turn hold one
// between them. The main file is the text (.txt .brf .pef), or the first page (-001).
FileSet BrailleRecordFileSet(const BrailleDocument& doc, const GameRecord& record, const std::string& path, Layout layout);

// The pictures an earlier save to the same name left beside it that this save does not
// replace: those numbered on from the last of `doc`'s own (STEM-N for a text's diagrams in
// `layout`, STEM-NNN for pages), as long as each next number is there, and a text's diagrams in
// the other kind of picture (.rvi beside an A4 or B5 save, .rvl beside an IJ one) from 1. They
// are left as they are (a save touches no file it does not write); the faces say they are
// there, not part of this save: they may be another record's, or this record's from a save of
// other diagrams or another kind of file.
std::vector<std::string> EarlierPicturesBeyond(const BrailleDocument& doc, const std::string& path, Layout layout);
// What the faces say of them, by their file names.
std::string EarlierPicturesText(const std::vector<std::string>& earlier);

// The same files with their bytes, all made at once (for a short record).
using NamedFiles = std::vector<std::pair<std::string, std::string>>;
NamedFiles BrailleRecordFiles(const BrailleDocument& doc, const GameRecord& record, const std::string& path, Layout layout);

// Replaces several files together: all of them, or (after a failure, which the error
// describes) none. The first is the main file (WriteFileSet). Two entries with one path are
// refused before anything is written.
Result<void> WriteFilesTogether(const NamedFiles& files);

// --- A braille record as asked for: one request and one check for every face --------------

// Where a request is made. A refusal is one sentence for both, naming the controls of the face
// ("--width" or 1行のマス数) and how to change the embosser from there (--model or 印刷の設定…).
enum class BrailleFace { CommandLine, Dialog };

// What the record is written as: a braille text (.txt .brf .pef, with the diagrams' pictures
// beside it), tactile pages (.rvl in A4 or B5, .rvi in IJ), or an embosser's run.
enum class BrailleOutput { Text, Rvl, Rvi, Embosser };

struct BrailleRecordRequest {
    std::string title, sente, gote;  // as typed (UTF-8), checked by CheckKanaText
    // The moves that get a diagram (none unless given): a selection as MoveSelection::Parse read
    // it, or its refusal of what was typed, given in its turn (after the title and the names).
    Result<MoveSelection> diagrams = MoveSelection::None();
    // 0: not set by the user: the default page, or what the picture or the embosser holds when
    // that is less. A size the user set is kept, or refused where it does not fit.
    int width = 0, lines = 0;
    BrailleOutput output = BrailleOutput::Text;
    // The layout the user chose; none: A4 (IJ for .rvi). An embosser's paper decides its own.
    std::optional<Layout> layout;
    EmbosserModel embosser = EmbosserModel::Everest;  // for BrailleOutput::Embosser
    std::string path;  // the main file (Text, Rvl, Rvi); empty: no file list
    BrailleFace face = BrailleFace::CommandLine;
};

// The page a request is laid out in: the layout its pictures are drawn in and its size.
struct BraillePageChoice {
    Layout layout = Layout::A4;
    int width = kDefaultBrailleWidth, lines = kDefaultBrailleLines;
};
// The checks that need no record: the layout against the kind of file, and the page against
// the picture or the embosser's paper it is drawn on. A Usage error otherwise.
Result<BraillePageChoice> CheckBraillePage(const BrailleRecordRequest& request);

// What a face's diagrams field holds: blank (spaces and tabs only) for none, else the selection
// read from it.
Result<MoveSelection> DiagramsOf(std::string_view typed);

// The checks of a request that need no document: the page (CheckBraillePage), the title and
// the names, the diagrams (a selection, of at most kMaxBrailleDiagrams moves, each within the
// record; a NoSuchMove error without a path otherwise). Gives the options of its document and
// its layout; the width against the record's words (CheckBrailleWidth, over every move, found as
// the document is built: BuildCheckedBrailleDocument) is left to the caller.
struct BrailleRequestChoice {
    BrailleOptions options;
    Layout layout = Layout::A4;
};
Result<BrailleRequestChoice> CheckBrailleRequest(const GameRecord& record, const BrailleRecordRequest& request);

struct BrailleRecordPlan {
    BrailleDocument doc;
    Layout layout = Layout::A4;
    std::vector<std::string> files;  // every file written out, the main one first (none for the embosser)
};
// The whole check of a request for one record (CheckBraillePage, CheckBrailleRequest, then
// CheckBrailleWidth in the same pass as the document: BuildCheckedBrailleDocument), then its
// document and the names of its files.
Result<BrailleRecordPlan> PlanBrailleRecord(const GameRecord& record, const BrailleRecordRequest& request);

}  // namespace vorn
