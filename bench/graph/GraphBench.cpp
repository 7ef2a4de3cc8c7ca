// The cost of one full paint of the graph: the canvas reset to black and the
// whole graph drawn into it, with a full history of varying rates and all
// three series shown, at the designed box size and at a full-HD box.
#include <benchmark/benchmark.h>

#include <random>

#include "meter/RateMeter.h"
#include "platform/Canvas.h"
#include "ui/Graph.h"

namespace clackwise {
namespace {

TRateMeter FullMeter() {
    TRateMeter M;
    M.Reset();
    M.KeyHead = 2047;
    std::mt19937 Rng(42);
    std::uniform_int_distribution<int> Keys(0, 8);
    uint32_t Now = 100000;
    for (int i = 0; i < TRateMeter::HistorySize + 10; ++i) {
        const int N = Keys(Rng);
        for (int K = 0; K < N; ++K) M.KeyboardMessage('A', 0x1E0001, Now + 100 * K);
        M.Tick(Now += 1000);
    }
    return M;
}

void BM_Paint(benchmark::State& State) {
    const int Width = static_cast<int>(State.range(0));
    const int Height = static_cast<int>(State.range(1));
    const int32_t Zoom = static_cast<int32_t>(State.range(2));
    const TRateMeter Meter = FullMeter();
    const TGraphSeries Series{true, true, true};
    TCanvas Canvas;
    Canvas.Reset(Width, Height, Rgb(0, 0, 0));
    for (auto _ : State) {
        Canvas.Reset(Width, Height, Rgb(0, 0, 0));
        DrawGraph(Canvas, Meter, Series, Zoom);
        benchmark::DoNotOptimize(Canvas.Bits());
        benchmark::ClobberMemory();
    }
    State.counters["paints/s"] =
        benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Paint)
    ->ArgNames({"width", "height", "zoom"})
    ->Args({329, 121, 1})
    ->Args({329, 121, 2})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace clackwise
