// The cost of the two hot paths of the meter with everything full: one
// keystroke into a log of 2047 stamps, and one tick over a full log and a
// full history (the 60-second walk visits every stamp).
#include <benchmark/benchmark.h>

#include "meter/RateMeter.h"

namespace clackwise {
namespace {

TRateMeter FullMeter(uint32_t& now) {
    TRateMeter m;
    m.Reset();
    m.KeyHead = 2047;
    now = 100000;
    for (int i = 0; i < TRateMeter::HistorySize; ++i) m.Tick(now += 1000);
    // 2047 stamps inside the last minute, so every window walk is as long as it gets.
    for (int i = 0; i < 2047; ++i) m.KeyboardMessage('A', 0x1E0001, now += 20);
    return m;
}

void BM_Keystroke(benchmark::State& state) {
    uint32_t now;
    TRateMeter m = FullMeter(now);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.KeyboardMessage('A', 0x1E0001, ++now));
    }
}
BENCHMARK(BM_Keystroke);

void BM_TickFullLogAndHistory(benchmark::State& state) {
    uint32_t now;
    TRateMeter m = FullMeter(now);
    const TRateMeter full = m;
    for (auto _ : state) {
        // Ticks at the same moment see the same full log each time.
        benchmark::DoNotOptimize(m.Tick(now));
        state.PauseTiming();
        m = full;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TickFullLogAndHistory);

}  // namespace
}  // namespace clackwise
