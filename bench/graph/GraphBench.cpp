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
    TRateMeter m;
    m.Reset();
    m.KeyHead = 2047;
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> keys(0, 8);
    uint32_t now = 100000;
    for (int i = 0; i < TRateMeter::HistorySize + 10; ++i) {
        const int n = keys(rng);
        for (int k = 0; k < n; ++k) m.KeyboardMessage('A', 0x1E0001, now + 100 * k);
        m.Tick(now += 1000);
    }
    return m;
}

void BM_Paint(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int32_t zoom = static_cast<int32_t>(state.range(2));
    const TRateMeter meter = FullMeter();
    const TGraphSeries series{true, true, true};
    TCanvas canvas;
    canvas.Reset(width, height, Rgb(0, 0, 0));
    for (auto _ : state) {
        canvas.Reset(width, height, Rgb(0, 0, 0));
        DrawGraph(canvas, meter, series, zoom);
        benchmark::DoNotOptimize(canvas.Bits());
        benchmark::ClobberMemory();
    }
    state.counters["paints/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
