// The cost of the two hot paths of the meter with everything full: one
// keystroke into a log of 2047 stamps, and one tick over a full log and a
// full history (the 60-second walk visits every stamp).
#include <benchmark/benchmark.h>

#include "meter/RateMeter.h"

namespace clackwise {
namespace {

TRateMeter FullMeter(uint32_t& Now) {
    TRateMeter M;
    M.Reset();
    M.KeyHead = 2047;
    Now = 100000;
    for (int i = 0; i < TRateMeter::HistorySize; ++i) M.Tick(Now += 1000);
    // 2047 stamps inside the last minute, so every window walk is as long as it gets.
    for (int i = 0; i < 2047; ++i) M.KeyboardMessage('A', 0x1E0001, Now += 20);
    return M;
}

void BM_Keystroke(benchmark::State& State) {
    uint32_t Now;
    TRateMeter M = FullMeter(Now);
    for (auto _ : State) {
        benchmark::DoNotOptimize(M.KeyboardMessage('A', 0x1E0001, ++Now));
    }
}
BENCHMARK(BM_Keystroke);

void BM_TickFullLogAndHistory(benchmark::State& State) {
    uint32_t Now;
    TRateMeter M = FullMeter(Now);
    const TRateMeter Full = M;
    for (auto _ : State) {
        // Ticks at the same moment see the same full log each time.
        benchmark::DoNotOptimize(M.Tick(Now));
        State.PauseTiming();
        M = Full;
        State.ResumeTiming();
    }
}
BENCHMARK(BM_TickFullLogAndHistory);

}  // namespace
}  // namespace clackwise
