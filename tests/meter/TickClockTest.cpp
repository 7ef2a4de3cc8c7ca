#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/TickClock.h"

namespace clackwise {
namespace {

TEST(TickClock, AdvancesInMillisecondsAndWrapsWithAnOffset) {
    const uint32_t before = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the time the clock must show
    const uint32_t elapsed = GetTickCount() - before;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 5000u);

    // An offset that puts the count just before 2^32 makes it wrap to small values.
    SetTickCountOffset(0);
    const uint32_t real = GetTickCount();
    SetTickCountOffset(0u - real - 10u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the time the clock must show
    const uint32_t wrapped = GetTickCount();
    SetTickCountOffset(0);
    EXPECT_LT(wrapped, 5000u);
}

}  // namespace
}  // namespace clackwise
