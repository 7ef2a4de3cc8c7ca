// What the key helper's batch tick costs the meter: the same typed script
// measured as X11 sees it (each key at its own time) and as the helper
// delivers it (each key at the end of its tick), at many phases of the
// meter's one-second timer against the tick. Prints the differences of the
// 1-, 10- and 60-second rates; judges none.
//   keyhelper_tick_rate [minutes of typing]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "keyhelper/KeyHelperProtocol.h"
#include "meter/RateMeter.h"

namespace {

// Key times in ms of a typist at about 300 characters a minute: log-normal
// gaps between keys, now and then a pause to think.
std::vector<uint32_t> TypedScript(int Minutes, uint32_t Start) {
    std::mt19937 Random(20261222);
    std::lognormal_distribution<double> Gap(std::log(170.0), 0.55);
    std::uniform_real_distribution<double> Chance(0, 1);
    std::vector<uint32_t> Times;
    double At = Start;
    const double End = Start + Minutes * 60000.0;
    while (At < End) {
        At += Gap(Random);
        if (Chance(Random) < 0.03) At += 1000 + 2000 * Chance(Random);
        Times.push_back(static_cast<uint32_t>(At));
    }
    return Times;
}

struct TDiff {
    double Sum = 0;
    int32_t Max = 0;
    long Differ = 0;
    long Samples = 0;
    double RateSum = 0;
    void Add(int32_t Exact, int32_t Ticked) {
        const int32_t D = std::abs(Exact - Ticked);
        Sum += D;
        Max = std::max(Max, D);
        Differ += D != 0;
        ++Samples;
        RateSum += Exact;
    }
};

}  // namespace

int main(int Argc, char** Argv) {
    const int Minutes = Argc > 1 ? std::atoi(Argv[1]) : 10;
    constexpr uint32_t Tick = KEYHELPER_TICK_MS;
    constexpr uint32_t Start = 100000;
    const std::vector<uint32_t> Script = TypedScript(Minutes, Start);
    TDiff Diff01, Diff10, Diff60, DiffMax01;
    constexpr int Phases = 40;
    for (int Phase = 0; Phase < Phases; ++Phase) {
        // Where the meter's timer falls within the helper's tick grid.
        const uint32_t TimerPhase = static_cast<uint32_t>(Phase * 1000 / Phases + 7);
        auto Exact = std::make_unique<clackwise::TRateMeter>();
        auto Ticked = std::make_unique<clackwise::TRateMeter>();
        size_t NextExact = 0;
        size_t NextTicked = 0;
        const uint32_t End = Script.back() + 61000;
        for (uint32_t Now = Start + TimerPhase; Now < End; Now += 1000) {
            // Every key up to this tick of the meter, at the time each path hands it over.
            while (NextExact < Script.size() && Script[NextExact] <= Now)
                Exact->KeyboardMessage('A', 0, Script[NextExact++]);
            while (NextTicked < Script.size() && (Script[NextTicked] / Tick + 1) * Tick <= Now) {
                Ticked->KeyboardMessage('A', 0, (Script[NextTicked] / Tick + 1) * Tick);
                ++NextTicked;
            }
            const clackwise::TTickResult A = Exact->Tick(Now);
            const clackwise::TTickResult B = Ticked->Tick(Now);
            if (Now > Script.back()) break;
            Diff01.Add(A.Rate01, B.Rate01);
            Diff10.Add(A.Rate10, B.Rate10);
            Diff60.Add(A.Rate60, B.Rate60);
        }
        DiffMax01.Add(Exact->Max01, Ticked->Max01);
    }
    std::printf(
        "Key helper tick (%u ms) against exact key times (X11), %zu keys in %d min, "
        "%d timer phases\n",
        Tick, Script.size(), Minutes, Phases);
    std::printf("%-10s %12s %14s %12s %16s\n", "rate", "mean (cpm)", "mean |diff|", "max |diff|",
                "samples differ");
    const struct {
        const char* Name;
        const TDiff& D;
    } Rows[] = {{"1 s", Diff01}, {"10 s", Diff10}, {"60 s", Diff60}, {"max 1 s", DiffMax01}};
    for (const auto& Row : Rows) {
        std::printf("%-10s %12.1f %14.2f %12d %15.1f%%\n", Row.Name, Row.D.RateSum / Row.D.Samples,
                    Row.D.Sum / Row.D.Samples, Row.D.Max, 100.0 * Row.D.Differ / Row.D.Samples);
    }
    return 0;
}
