#include "tactile/braille_pages.h"

#include <cstdio>
#include <memory>

#include "io/atomic_file.h"
#include "tactile/braille_files.h"
#include "io/paths.h"
#include "tactile/tenzu_file.h"

namespace vorn {

BraillePageGeometry BraillePageGeometryOf(Layout layout) {
    // A line of n cells needs step × (n − 1) + across + 1 points, a page of L lines
    // pitch × (L − 1) + 2 × down + 1.
    auto make = [](int across, int down, int step, int width, int height) {
        const int pitch = 4 * down;
        return BraillePageGeometry{
            across, down, step, pitch, (width - across - 1) / step + 1, (height - 2 * down - 1) / pitch + 1};
    };
    switch (layout) {
        case Layout::IJ: return make(5, 5, 12, RasterIJ::Width, RasterIJ::Height);
        case Layout::A4: return make(6, 7, 15, RasterA4::Width, RasterA4::Height);
        case Layout::B5: return make(6, 7, 15, RasterB5::Width, RasterB5::Height);
    }
    return {};
}

std::vector<TactilePage> TactilePages(const BrailleDocument& doc) {
    std::vector<TactilePage> pages;
    size_t d = 0;
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        pages.push_back({false, p});
        for (; d < doc.diagrams.size() && doc.diagrams[d].page <= p; ++d) pages.push_back({true, d});
    }
    for (; d < doc.diagrams.size(); ++d) pages.push_back({true, d});
    return pages;
}

void RenderBraillePage(const std::vector<BrailleLine>& page, Tenzu& t, Layout layout) {
    const BraillePageGeometry g = BraillePageGeometryOf(layout);
    switch (layout) {
        case Layout::IJ: t.TenzuIJ.data.fill(0); break;
        case Layout::A4: t.TenzuA4.data.fill(0); break;
        case Layout::B5: t.TenzuB5.data.fill(0); break;
    }
    for (size_t l = 0; l < page.size() && static_cast<int>(l) < g.lines; ++l) {
        const BrailleCells& cells = page[l].cells;
        for (size_t c = 0; c < cells.size() && static_cast<int>(c) < g.width; ++c) {
            const int x = g.step * static_cast<int>(c), y = g.pitch * static_cast<int>(l);
            switch (layout) {
                case Layout::IJ: PutCellIJ(t, x, y, cells[c]); break;
                case Layout::A4: PutCellA4(t, x, y, cells[c]); break;
                case Layout::B5: PutCellB5(t, x, y, cells[c]); break;
            }
        }
    }
}

void RenderTactilePage(const BrailleDocument& doc, const GameRecord& record, const TactilePage& page, Tenzu& t, Layout layout) {
    if (page.diagram)
        RenderTenzuLayout(DiagramPosition(record, doc.diagrams[page.index].move), t, layout);
    else
        RenderBraillePage(doc.pages[page.index], t, layout);
}

FileSet BrailleRecordFileSet(const BrailleDocument& doc, const GameRecord& record, const std::string& path, Layout layout) {
    FileSet set;
    const std::string stem = std::string(FolderOf(path)) + std::string(StemOf(FileNameOf(path)));
    std::string ext(path.substr(stem.size()));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // One picture to draw into, for whichever file is made.
    auto tenzu = std::make_shared<Tenzu>();
    if (const std::optional<BrailleFileKind> kind = BrailleFileKindOf(path)) {
        set.files.push_back({path, true});
        for (const BrailleDiagram& diagram : doc.diagrams)
            set.files.push_back({stem + "-" + std::to_string(diagram.number) + std::string(TenzuExtension(layout)), false});
        set.bytes = [&doc, &record, tenzu, layout, kind = *kind](size_t i) {
            if (i == 0) return BrailleFile(doc, kind);
            RenderTenzuLayout(DiagramPosition(record, doc.diagrams[i - 1].move), *tenzu, layout);
            return TenzuFileText(*tenzu, layout);
        };
    } else if (ext == ".rvl" || ext == ".rvi") {
        if (ext == ".rvi") layout = Layout::IJ;
        auto pages = std::make_shared<const std::vector<TactilePage>>(TactilePages(doc));
        for (size_t n = 1; n <= pages->size(); ++n) {
            char number[24];
            std::snprintf(number, sizeof number, "-%03zu", n);
            set.files.push_back({stem + number + path.substr(stem.size()), n == 1});
        }
        set.bytes = [&doc, &record, tenzu, layout, pages](size_t i) {
            RenderTactilePage(doc, record, (*pages)[i], *tenzu, layout);
            return TenzuFileText(*tenzu, layout);
        };
    }
    return set;
}

NamedFiles BrailleRecordFiles(const BrailleDocument& doc, const GameRecord& record, const std::string& path, Layout layout) {
    const FileSet set = BrailleRecordFileSet(doc, record, path, layout);
    NamedFiles files;
    for (size_t i = 0; i < set.files.size(); ++i) files.emplace_back(set.files[i].path, set.bytes(i));
    return files;
}

Result<void> WriteFilesTogether(const NamedFiles& files) {
    FileSet set;
    for (size_t i = 0; i < files.size(); ++i) set.files.push_back({files[i].first, i == 0});
    set.bytes = [&files](size_t i) { return files[i].second; };
    return WriteFileSet(set);
}

}  // namespace vorn
