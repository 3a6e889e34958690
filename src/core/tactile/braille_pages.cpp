#include "tactile/braille_pages.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>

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

namespace {

// A braille record's file name, taken apart: the folder and stem its pictures are named from,
// and its extension as written and in lower case.
struct RecordName {
    std::string stem, ext, lower;
};
RecordName RecordNameOf(const std::string& path) {
    RecordName name;
    name.stem = std::string(FolderOf(path)) + std::string(StemOf(FileNameOf(path)));
    name.ext = path.substr(name.stem.size());
    name.lower = name.ext;
    for (char& c : name.lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}
// The picture of a text's diagram N beside it (STEM-N.rvl), and tactile page N (STEM-00N.rvl).
std::string DiagramPictureName(const RecordName& name, int number, Layout layout) {
    return name.stem + "-" + std::to_string(number) + std::string(TenzuExtension(layout));
}
std::string PagePictureName(const RecordName& name, size_t n) {
    char number[24];
    std::snprintf(number, sizeof number, "-%03zu", n);
    return name.stem + number + name.ext;
}

}  // namespace

FileSet BrailleRecordFileSet(const BrailleDocument& doc, const GameRecord& record, const std::string& path, Layout layout) {
    FileSet set;
    const RecordName name = RecordNameOf(path);
    // One picture to draw into, for whichever file is made: made with the set's first picture and
    // let go with its last, so that sets written one after another (a batch of records) hold one
    // between them, not one each.
    auto picture = std::make_shared<std::unique_ptr<Tenzu>>();
    auto draw = [picture, layout](size_t i, size_t last, const auto& render) {
        if (!*picture) *picture = std::make_unique<Tenzu>();
        render(**picture);
        std::string text = TenzuFileText(**picture, layout);
        if (i == last) picture->reset();
        return text;
    };
    if (const std::optional<BrailleFileKind> kind = BrailleFileKindOf(path)) {
        set.files.push_back({path, true});
        for (const BrailleDiagram& diagram : doc.diagrams) set.files.push_back({DiagramPictureName(name, diagram.number, layout), false});
        set.bytes = [&doc, &record, draw, layout, kind = *kind, last = doc.diagrams.size()](size_t i) {
            if (i == 0) return BrailleFile(doc, kind);
            return draw(i, last,
                        [&](Tenzu& t) { RenderTenzuLayout(DiagramPosition(record, doc.diagrams[i - 1].move), t, layout); });
        };
    } else if (name.lower == ".rvl" || name.lower == ".rvi") {
        if (name.lower == ".rvi") layout = Layout::IJ;
        auto pages = std::make_shared<const std::vector<TactilePage>>(TactilePages(doc));
        for (size_t n = 1; n <= pages->size(); ++n) set.files.push_back({PagePictureName(name, n), n == 1});
        set.bytes = [&doc, &record, draw, layout, pages](size_t i) {
            return draw(i, pages->size() - 1, [&](Tenzu& t) { RenderTactilePage(doc, record, (*pages)[i], t, layout); });
        };
    }
    return set;
}

std::vector<std::string> EarlierPicturesBeyond(const BrailleDocument& doc, const std::string& path, Layout layout) {
    const RecordName name = RecordNameOf(path);
    std::vector<std::string> earlier;
    FileId id;
    // Those numbered on from `first`, while each next one is there.
    const auto from = [&](size_t first, const std::function<std::string(size_t)>& picture) {
        for (size_t n = first; IdentifyFile(picture(n), id); ++n) earlier.push_back(picture(n));
    };
    if (BrailleFileKindOf(path)) {
        // The diagrams are numbered from 1; an earlier save in the other kind of picture (.rvl
        // for A4 and B5, .rvi for IJ) left all of its own.
        const Layout other = layout == Layout::IJ ? Layout::A4 : Layout::IJ;
        from(doc.diagrams.size() + 1, [&](size_t n) { return DiagramPictureName(name, static_cast<int>(n), layout); });
        from(1, [&](size_t n) { return DiagramPictureName(name, static_cast<int>(n), other); });
    } else if (name.lower == ".rvl" || name.lower == ".rvi") {
        from(TactilePages(doc).size() + 1, [&](size_t n) { return PagePictureName(name, n); });
    }
    return earlier;
}

std::string EarlierPicturesText(const std::vector<std::string>& earlier) {
    if (earlier.empty()) return {};
    const std::string tail = "は、今回の保存には含まれません（そのまま残しています）。";
    if (earlier.size() == 1) return "前に保存した点図 " + std::string(FileNameOf(earlier.front())) + " " + tail;
    std::string names;
    const size_t shown = std::min<size_t>(earlier.size(), 3);
    for (size_t i = 0; i < shown; ++i) names += (i ? "、" : "") + std::string(FileNameOf(earlier[i]));
    if (earlier.size() > shown) names += " …";
    return "前に保存した点図 " + std::to_string(earlier.size()) + " ファイル（" + names + "）" + tail;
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

namespace {

// The words of a face that a refusal names: its controls and where the embosser is chosen.
struct FaceWords {
    const char *title, *sente, *gote, *diagrams;  // each followed by the reason
    const char *width, *lines, *embosser;
    const char* to;  // between a control and the size it is to take: "--width を 30", "1行のマス数を 30"
    const char *rvlHint, *rviHint;  // after a refused layout: what to save it as instead
};
const FaceWords& WordsOf(BrailleFace face) {
    static const FaceWords cli{"--title: ", "--sente: ", "--gote: ", "--diagrams: ", "--width", "--lines", "--model", " を ", "", ""};
    static const FaceWords dialog{"題名：", "先手・下手の名前：", "後手・上手の名前：", "図を入れる手：", "1行のマス数", "1頁の行数",
                                  "印刷の設定…", "を ",
                                  "ＩＪ の頁は「点図の頁 ＩＪ (*.rvi)」で保存してください。",
                                  "Ａ４ と Ｂ５ の頁は「点図の頁 Ａ４・Ｂ５ (*.rvl)」で保存してください。"};
    return face == BrailleFace::Dialog ? dialog : cli;
}

Error Refusal(std::string sentence) { return Error{ErrorKind::Usage, {}, 0, std::move(sentence)}; }

}  // namespace

Result<BraillePageChoice> CheckBraillePage(const BrailleRecordRequest& request) {
    const FaceWords& words = WordsOf(request.face);
    BraillePageChoice page;
    page.layout = request.layout.value_or(Layout::A4);
    switch (request.output) {
        case BrailleOutput::Text: break;
        case BrailleOutput::Rvl:
            if (page.layout == Layout::IJ)
                return Refusal(std::string(".rvl の頁は a4 か b5 のレイアウトです（.rvi が ij）。") + words.rvlHint);
            break;
        case BrailleOutput::Rvi:
            if (request.layout && *request.layout != Layout::IJ)
                return Refusal(std::string(".rvi の頁は ij のレイアウトです（a4 と b5 は .rvl）。") + words.rviHint);
            page.layout = Layout::IJ;
            break;
        case BrailleOutput::Embosser: page.layout = ModelLayout(request.embosser); break;
    }
    page.width = request.width ? request.width : kDefaultBrailleWidth;
    page.lines = request.lines ? request.lines : kDefaultBrailleLines;
    if (request.output == BrailleOutput::Text) return page;
    // A size not set follows what the picture holds; a size set is kept, or refused.
    const BraillePageGeometry g = BraillePageGeometryOf(page.layout);
    if (!request.width) page.width = std::min(page.width, g.width);
    if (!request.lines) page.lines = std::min(page.lines, g.lines);
    const bool wide = page.width > g.width, tall = page.lines > g.lines;
    if (!wide && !tall) return page;
    const std::string holds = "の頁に入るのは 1 行 " + std::to_string(g.width) + " マス、" + std::to_string(g.lines) + " 行までです";
    if (request.output != BrailleOutput::Embosser) {
        static constexpr const char* kNames[] = {"IJ", "A4", "B5"};
        return Refusal(std::string(kNames[static_cast<int>(page.layout)]) + " " + holds + "（" + words.width + " " +
                       std::to_string(kMinBrailleWidth) + "〜" + std::to_string(g.width) + "、" + words.lines + " " +
                       std::to_string(kMinBrailleLines) + "〜" + std::to_string(g.lines) + "）");
    }
    std::string smaller;
    if (wide) smaller = std::string(words.width) + words.to + std::to_string(g.width) + " 以下";
    if (tall) smaller += (wide ? "、" : "") + std::string(words.lines) + words.to + std::to_string(g.lines) + " 以下";
    return Refusal("点字プリンタ " + std::string(ModelNames[static_cast<int>(request.embosser)]) + holds + "（指定: 1 行 " +
                   std::to_string(page.width) + " マス、" + std::to_string(page.lines) + " 行）。" + smaller + "にするか、" +
                   words.embosser + " で別の点字プリンタを選んでください。");
}

Result<BrailleRequestChoice> CheckBrailleRequest(const GameRecord& record, const BrailleRecordRequest& request) {
    const Result<BraillePageChoice> page = CheckBraillePage(request);
    if (!page) return page.error();
    const FaceWords& words = WordsOf(request.face);
    BrailleOptions options;
    options.width = page->width;
    options.lines = page->lines;
    for (auto [text, out, label] : {std::tuple{&request.title, &options.title, words.title},
                                    std::tuple{&request.sente, &options.sente, words.sente},
                                    std::tuple{&request.gote, &options.gote, words.gote}}) {
        Result<std::u32string> kana = CheckKanaText(*text);
        if (!kana) return Refusal(label + ErrorText(kana.error()));
        *out = std::move(*kana);
    }
    if (!request.diagrams) return Refusal(words.diagrams + request.diagrams.error().detail);
    SelectedMoves selected = request.diagrams->Select(static_cast<int>(record.moves.size()), kMaxBrailleDiagrams);
    if (selected.beyond >= 0) return MoveBeyondRecord(selected.beyond, record);
    if (selected.count > kMaxBrailleDiagrams) return Refusal(TooManyDiagramsText(selected.count));
    options.diagrams = std::move(selected.moves);
    return BrailleRequestChoice{std::move(options), page->layout};
}

Result<MoveSelection> DiagramsOf(std::string_view typed) {
    if (typed.find_first_not_of(" \t") == std::string_view::npos) return MoveSelection::None();
    return MoveSelection::Parse(typed);
}

Result<BrailleRecordPlan> PlanBrailleRecord(const GameRecord& record, const BrailleRecordRequest& request) {
    const Result<BrailleRequestChoice> choice = CheckBrailleRequest(record, request);
    if (!choice) return choice.error();
    CheckedBrailleDocument checked = BuildCheckedBrailleDocument(record, choice->options);
    if (!checked.fits) return checked.fits.error();
    BrailleRecordPlan plan;
    plan.layout = choice->layout;
    plan.doc = std::move(checked.doc);
    if (request.output != BrailleOutput::Embosser && !request.path.empty())
        for (FileSet::Entry& file : BrailleRecordFileSet(plan.doc, record, request.path, plan.layout).files)
            plan.files.push_back(std::move(file.path));
    return plan;
}

}  // namespace vorn
