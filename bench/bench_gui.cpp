// Redraw speed of the main window's image: the dot view and the board view, at the design
// size and at twice that size; and a wheel step in the preview of 棋譜の点訳 with a long record.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <memory>

#include "kifu_form.h"
#include "main_window.h"
#include "prompts.h"

namespace {

std::unique_ptr<MainWindow> MakeForm(int scale) {
    auto form = std::make_unique<MainWindow>();
    form->board()->SetImageSize(QSize(BoardView::kDesignWidth * scale, BoardView::kDesignHeight * scale));
    vorn::Position pos;
    for (int c = 0; c < 9; ++c)
        for (int r : {0, 2, 6, 8})
            pos.Ban[c][r] = vorn::Piece::From(r < 4 ? vorn::Side::Gote : vorn::Side::Sente, vorn::Kind::KY);
    pos.sente = vorn::Hand{vorn::kMochiMax};
    pos.gote = vorn::Hand{vorn::kMochiMax};
    pos.number = 999;
    form->SetPosition(pos);
    return form;
}

void BM_DrawDotView(benchmark::State& state) {
    auto form = MakeForm(static_cast<int>(state.range(0)));
    form->board()->SetMode(ViewMode::Dots);
    for (auto _ : state) form->board()->Draw();
}
BENCHMARK(BM_DrawDotView)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond);

void BM_DrawBoardView(benchmark::State& state) {
    auto form = MakeForm(static_cast<int>(state.range(0)));
    form->board()->SetMode(ViewMode::Board);
    for (auto _ : state) form->board()->Draw();
}
BENCHMARK(BM_DrawBoardView)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond);

// A record of `moves` moves (the kings stepping forward and back) in the dialog, its preview
// scrolled to the middle; each step is one wheel notch down (up at the end) and the repaint.
void BM_KifuPreviewWheelStep(benchmark::State& state) {
    std::string usi = "position startpos moves";
    for (int64_t i = 0; i < state.range(0) / 4; ++i) usi += " 5i5h 5a5b 5h5i 5b5a";
    QtPrompts prompts(nullptr);
    BrailleRecordDialog kifu(nullptr, *vorn::ReadGameRecord(usi, "", vorn::RecordFormat::Usi), prompts, nullptr);
    kifu.FinishRebuild();
    kifu.resize(1000, 640);
    kifu.show();
    QApplication::processEvents();
    QScrollBar* bar = kifu.previewArea->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    kifu.preview->repaint();
    int notch = -120;
    for (auto _ : state) {
        if (bar->value() == bar->maximum()) notch = 120;
        QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(kifu.previewArea->viewport(), &wheel);
        kifu.preview->repaint();
    }
    state.counters["pages"] = static_cast<double>(kifu.document()->pages.size());
}
BENCHMARK(BM_KifuPreviewWheelStep)->Arg(1000)->Arg(1000000)->ArgName("moves")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
