#include "platform/WallClock.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace clackwise {

int64_t WallClockMs() {
    using namespace std::chrono;
    static std::once_flag Once;
    static bool Set = false;
    static int64_t SetStartMs = 0;
    static steady_clock::time_point SetAt;
    std::call_once(Once, [] {
        const char* Value = std::getenv("CLACKWISE_TEST_WALL_CLOCK");
        if (Value == nullptr || *Value == '\0') return;
        char* End = nullptr;
        const long long Seconds = std::strtoll(Value, &End, 10);
        if (End == nullptr || *End != '\0') return;
        Set = true;
        SetStartMs = Seconds * 1000;
        SetAt = steady_clock::now();
    });
    if (Set) return SetStartMs + duration_cast<milliseconds>(steady_clock::now() - SetAt).count();
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace clackwise
