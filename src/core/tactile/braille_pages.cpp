#include "tactile/braille_pages.h"

#include <cstdio>
#include <map>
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

NamedFiles BrailleRecordFiles(const BrailleDocument& doc, const GameRecord& record, const std::string& path, Layout layout) {
    NamedFiles files;
    const std::string stem = std::string(FolderOf(path)) + std::string(StemOf(FileNameOf(path)));
    std::string ext(path.substr(stem.size()));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto tenzu = std::make_unique<Tenzu>();
    if (const std::optional<BrailleFileKind> kind = BrailleFileKindOf(path)) {
        files.emplace_back(path, BrailleFile(doc, *kind));
        for (const BrailleDiagram& diagram : doc.diagrams) {
            RenderTenzuLayout(DiagramPosition(record, diagram.move), *tenzu, layout);
            files.emplace_back(stem + "-" + std::to_string(diagram.number) + std::string(TenzuExtension(layout)),
                               TenzuFileText(*tenzu, layout));
        }
    } else if (ext == ".rvl" || ext == ".rvi") {
        if (ext == ".rvi") layout = Layout::IJ;
        int n = 0;
        for (const TactilePage& page : TactilePages(doc)) {
            RenderTactilePage(doc, record, page, *tenzu, layout);
            char number[16];
            std::snprintf(number, sizeof number, "-%03d", ++n);
            files.emplace_back(stem + number + path.substr(stem.size()), TenzuFileText(*tenzu, layout));
        }
    }
    return files;
}

Result<void> WriteFilesTogether(const NamedFiles& files) {
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < files.size(); ++i)
        if (!seen.emplace(files[i].first, i).second)
            return Error{ErrorKind::Message, files[i].first, 0, "出力ファイル名が重なります: " + DisplayPath(files[i].first)};
    std::vector<std::unique_ptr<SafeFile>> open;
    for (const auto& [path, bytes] : files) {
        auto file = std::make_unique<SafeFile>();
        if (!file->Open(path) || !file->Write(bytes) || !file->CloseTemporary(false)) return file->failure();
        open.push_back(std::move(file));
    }
    return FinishAll(open);
}

}  // namespace vorn
