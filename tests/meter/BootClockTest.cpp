// The tick count on Linux: the boot clock, which goes on while the machine
// sleeps.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/TickClock.h"

namespace clackwise {
namespace {

uint32_t ClockMs(clockid_t Clock) {
    timespec Ts{};
    clock_gettime(Clock, &Ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(Ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(Ts.tv_nsec) / 1000000u);
}

// The count goes on while the machine sleeps, as the other platform's does,
// so keys typed before a suspend are out of the rates after it. A time
// namespace whose boot clock is a day ahead of the monotonic one stands in
// for a day asleep: the test runs itself again inside one.
TEST(BootClock, CountsTheTimeAsleep) {
    constexpr uint32_t Day = 86'400'000;
    if (std::getenv("CLACKWISE_TICK_ASLEEP")) {
        const uint32_t Ticks = GetTickCount();
        ASSERT_GT(ClockMs(CLOCK_BOOTTIME) - ClockMs(CLOCK_MONOTONIC), Day - 1000)
            << "no time namespace";
        EXPECT_LT(ClockMs(CLOCK_BOOTTIME) - Ticks, 1000u) << "the count left out the time asleep";
        return;
    }
    const std::string Self = std::filesystem::read_symlink("/proc/self/exe");
    if (std::system("unshare -Ur -T --boottime 1 true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no time namespaces here (unshare -Ur -T)";
    const std::string Command = "CLACKWISE_TICK_ASLEEP=1 unshare -Ur -T --boottime 86400 '" + Self +
                                "' --gtest_filter=BootClock.CountsTheTimeAsleep";
    EXPECT_EQ(std::system(Command.c_str()), 0) << Command;
}

}  // namespace
}  // namespace clackwise
