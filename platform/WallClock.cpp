#include "platform/WallClock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace clackwise {

namespace {

using namespace std::chrono;

// A set clock is the steady clock shifted by a constant, so it never jumps
// with the system's clock once it is set.
std::atomic<bool> Set{false};
std::atomic<int64_t> SteadyToWallMs{0};

int64_t SteadyMs() {
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ReadEnvironmentOnce() {
    static std::once_flag Once;
    std::call_once(Once, [] {
        if (Set.load()) return;
        const char* Value = std::getenv("CLACKWISE_TEST_WALL_CLOCK");
        if (Value == nullptr || *Value == '\0') return;
        char* End = nullptr;
        const long long Seconds = std::strtoll(Value, &End, 10);
        if (End == nullptr || *End != '\0') return;
        SetWallClockMs(Seconds * 1000);
    });
}

}  // namespace

void SetWallClockMs(int64_t StartMs) {
    SteadyToWallMs.store(StartMs - SteadyMs());
    Set.store(true);
}

int64_t WallClockMs() {
    ReadEnvironmentOnce();
    if (Set.load()) return SteadyMs() + SteadyToWallMs.load();
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace clackwise
