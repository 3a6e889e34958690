// Speed of the core: reading, rendering, file text and embosser streams.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "load_input.h"
#if __has_include("records/decoded_text.h")
#include "records/decoded_text.h"
#endif

#include "tactile/embosser_stream.h"
#include "io/atomic_file.h"
#include "io/text_decode.h"
#include "records/kif_reader.h"
#include "shogi/shogi_rules.h"
#include "tactile/braille_pages.h"
#include "tactile/braille_record.h"
#include "tactile/tenzu.h"
#include "tactile/tenzu_file.h"

using namespace vorn;

namespace {

// A sink that only counts, as a device that takes everything at once.
struct CountingBytes : ByteSink {
    bool Write(const uint8_t*, size_t n) override {
        bytes += static_cast<int64_t>(n);
        return true;
    }
    int64_t bytes = 0;
};

std::string SampleBytes() {
    std::ifstream in(VORN_SAMPLES_DIR "/kfjs-taichitsume.kif", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Position Sample() { return ReadKifBoard(SampleBytes(), "kfjs-taichitsume.kif"); }

void BM_ReadKifBoard(benchmark::State& state) {
    const std::string bytes = SampleBytes();
    for (auto _ : state) benchmark::DoNotOptimize(ReadKifBoard(bytes, "mondai001.kif"));
}
BENCHMARK(BM_ReadKifBoard);

void BM_ClearRasters(benchmark::State& state) {
    auto t = std::make_unique<Tenzu>();
    for (auto _ : state) {
        ClearTenzu(*t);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearRasters);

void BM_RenderTenzu(benchmark::State& state) {
    auto t = std::make_unique<Tenzu>();
    const Position pos = Sample();
    for (auto _ : state) {
        RenderTenzu(pos, *t);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderTenzu);

void BM_TenzuFileTextA4(benchmark::State& state) {
    auto t = std::make_unique<Tenzu>();
    RenderTenzu(Sample(), *t);
    for (auto _ : state) benchmark::DoNotOptimize(TenzuFileText(*t, Layout::A4));
}
BENCHMARK(BM_TenzuFileTextA4);

void BM_EmbosserStream(benchmark::State& state) {
    auto t = std::make_unique<Tenzu>();
    RenderTenzu(Sample(), *t);
    const auto model = static_cast<EmbosserModel>(state.range(0));
    for (auto _ : state) {
        StringSink sink;
        WriteEmbosserStream(*t, model, 1, sink);
        benchmark::DoNotOptimize(sink.bytes.data());
    }
}
BENCHMARK(BM_EmbosserStream)->DenseRange(0, 3)->ArgName("model");

// One position's whole stream of 100 copies, as an emboss run makes and sends it (the
// row-graphics models ask the embosser for the copies; the dot-coordinate models repeat the
// page), per model.
void BM_EmbosserStream100Copies(benchmark::State& state) {
    auto t = std::make_unique<Tenzu>();
    RenderTenzu(Sample(), *t);
    const auto model = static_cast<EmbosserModel>(state.range(0));
    CountingBytes sink;
    for (auto _ : state) {
        const EmbosserStream stream(*t, model, 100);
        stream.WriteTo(sink);
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetBytesProcessed(sink.bytes);
}
BENCHMARK(BM_EmbosserStream100Copies)->DenseRange(0, 3)->ArgName("model")->Unit(benchmark::kMicrosecond);

// A game record of about 27 MB (680 000 moves of the two kings stepping forward and back, as
// tests/cli/big_records.sh writes it), loaded as `vorn-cli ban X.kif --move 0|last` loads it.
const std::string& BigKifPath() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "vorn-bench-big.kif").string();
        std::ofstream out(file, std::ios::binary);
        out << "手合割：平手\n手数----指手---------消費時間--\n";
        const char* steps[] = {"５八玉(59)", "５二玉(51)", "５九玉(58)", "５一玉(52)"};
        for (int m = 1; m <= 680000; ++m) out << m << ' ' << steps[(m - 1) % 4] << "   ( 0:01/00:00:01)\n";
        return file;
    }();
    return path;
}

void LoadBig(benchmark::State& state, const char* moves) {
    LoadRequest request;
    request.moves = *MoveSelection::Parse(moves);
    for (auto _ : state) {
        Result<LoadedInput> loaded = LoadInput(InputSource::File(BigKifPath()), request);
        if (!loaded) state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::filesystem::file_size(BigKifPath())));
}
void BM_LoadBigKifMove0(benchmark::State& state) { LoadBig(state, "0"); }
BENCHMARK(BM_LoadBigKifMove0)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_LoadBigKifMoveLast(benchmark::State& state) { LoadBig(state, "last"); }
BENCHMARK(BM_LoadBigKifMoveLast)->Unit(benchmark::kMillisecond)->UseRealTime();

// The replay of the record's moves from its start, each checked for legality as a reader does.
void BM_ReplayBigKif(benchmark::State& state) {
    LoadRequest request;
    request.moves = *MoveSelection::Parse("last");
    request.needRecord = true;
    const Result<LoadedInput> loaded = LoadInput(InputSource::File(BigKifPath()), request);
    const GameRecord& record = *loaded->record;
    for (auto _ : state) {
        Board board = record.startBoard;
        for (const Move& move : record.moves) {
            if (!board.IsLegal(move)) state.SkipWithError("illegal");
            board.Apply(move);
        }
        benchmark::DoNotOptimize(board);
    }
}
BENCHMARK(BM_ReplayBigKif)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the file and one decoding pass over it.
void BM_DecodeBigKif(benchmark::State& state) {
    for (auto _ : state) {
        Result<std::string> bytes = ReadInputFile(BigKifPath());
#if __has_include("records/decoded_text.h")
        benchmark::DoNotOptimize(DecodeInput(std::move(*bytes)));
#else
        benchmark::DoNotOptimize(DecodeText(*bytes, DetectEncoding(*bytes)));
#endif
    }
}
BENCHMARK(BM_DecodeBigKif)->Unit(benchmark::kMillisecond)->UseRealTime();

// One decoding pass over 16 MB of code page 932 moves ("８八角(22)" a million times), a copy of the
// bytes included.
void BM_DecodeCp932(benchmark::State& state) {
    std::string text;
    for (int m = 1; m <= 1000000; ++m) text += std::to_string(m) + " \x82\x57\x94\xAA\x8A\x70(22)\n";
    for (auto _ : state) benchmark::DoNotOptimize(DecodeInput(std::string(text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeCp932)->Unit(benchmark::kMillisecond)->UseRealTime();

// A braille record as `vorn-cli kifu` makes it (the request and the width checked against every
// move, then the document), beside the document alone: a game of N moves, each chosen at random
// among the legal ones that do not end the game (drops, promotions and pieces that share a
// square's reach included).
const GameRecord& RandomGame(size_t moves) {
    static std::map<size_t, GameRecord> games;
    GameRecord& game = games[moves];
    if (game.moves.empty()) {
        std::mt19937 pick(31);
        game.startBoard = Board::Start();
        Board board = game.startBoard;
        while (game.moves.size() < moves) {
            // Never a move that leaves the other side without a move: the game goes on.
            const std::vector<Move> legal = board.LegalMoves();
            const size_t first = pick() % legal.size();
            for (size_t k = 0; k < legal.size(); ++k) {
                Board after = board;
                after.Apply(legal[(first + k) % legal.size()]);
                if (after.LegalMoves().empty()) continue;
                game.moves.push_back(legal[(first + k) % legal.size()]);
                board = after;
                break;
            }
        }
    }
    return game;
}

void BM_BrailleRecordPlan(benchmark::State& state) {
    const GameRecord& game = RandomGame(static_cast<size_t>(state.range(0)));
    BrailleRecordRequest request;
    for (auto _ : state) {
        Result<BrailleRecordPlan> plan = PlanBrailleRecord(game, request);
        if (!plan) state.SkipWithError("refused");
        benchmark::DoNotOptimize(plan);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(game.moves.size()));
}
BENCHMARK(BM_BrailleRecordPlan)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_BrailleDocument(benchmark::State& state) {
    const GameRecord& game = RandomGame(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(BuildBrailleDocument(game, BrailleOptions{}));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(game.moves.size()));
}
BENCHMARK(BM_BrailleDocument)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Legal-move generation: perft from the standard start (nodes per second in the counters).
void BM_PerftStart(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    uint64_t nodes = 0;
    for (auto _ : state) {
        Board board = Board::Start();
        nodes = Perft(board, depth);
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["nodes_per_second"] =
        benchmark::Counter(static_cast<double>(nodes) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerftStart)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);
