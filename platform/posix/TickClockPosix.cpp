#include "platform/TickClock.h"

#include <atomic>
#include <ctime>

namespace clackwise {

namespace {
std::atomic<uint32_t> TickOffset{0};
}

uint32_t GetTickCount() {
    timespec Ts{};
    // The boot clock goes on while the machine sleeps, so keys typed before a
    // suspend are out of the rates once it resumes.
    clock_gettime(CLOCK_BOOTTIME, &Ts);
    const uint64_t Ms =
        static_cast<uint64_t>(Ts.tv_sec) * 1000u + static_cast<uint64_t>(Ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(Ms) + TickOffset.load(std::memory_order_relaxed);
}

void SetTickCountOffset(uint32_t Offset) {
    TickOffset.store(Offset, std::memory_order_relaxed);
}

}  // namespace clackwise
