// Redraw speed of the main window's image: the dot view and the board view, at the design
// size and at twice that size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "main_window.h"

namespace {

std::unique_ptr<TForm1> MakeForm(int scale) {
    auto form = std::make_unique<TForm1>();
    form->SetImageSize(QSize(TForm1::kDesignWidth * scale, TForm1::kDesignHeight * scale));
    vorn::Position pos;
    for (int c = 0; c < 9; ++c)
        for (int r : {0, 2, 6, 8}) pos.Ban[c][r] = vorn::Piece::From(r < 4 ? vorn::Side::Gote : vorn::Side::Sente, vorn::KY);
    pos.sente = vorn::Hand{vorn::kMochiMax};
    pos.gote = vorn::Hand{vorn::kMochiMax};
    pos.number = 999;
    form->SetPosition(pos);
    return form;
}

void BM_DrawDotView(benchmark::State& state) {
    auto form = MakeForm(static_cast<int>(state.range(0)));
    form->SetHyoujiMode(ViewMode::Dots);
    for (auto _ : state) form->DrawPosition();
}
BENCHMARK(BM_DrawDotView)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond);

void BM_DrawBoardView(benchmark::State& state) {
    auto form = MakeForm(static_cast<int>(state.range(0)));
    form->SetHyoujiMode(ViewMode::Board);
    for (auto _ : state) form->DrawPosition();
}
BENCHMARK(BM_DrawBoardView)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
