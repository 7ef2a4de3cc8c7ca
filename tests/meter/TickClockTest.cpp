#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/TickClock.h"

namespace clackwise {
namespace {

TEST(TickClock, AdvancesInMillisecondsAndWrapsWithAnOffset) {
    const uint32_t Before = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the time the clock must show
    const uint32_t Elapsed = GetTickCount() - Before;
    EXPECT_GE(Elapsed, 30u);
    EXPECT_LT(Elapsed, 5000u);

    // An offset that puts the count just before 2^32 makes it wrap to small values.
    SetTickCountOffset(0);
    const uint32_t Real = GetTickCount();
    SetTickCountOffset(0u - Real - 10u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the time the clock must show
    const uint32_t Wrapped = GetTickCount();
    SetTickCountOffset(0);
    EXPECT_LT(Wrapped, 5000u);
}

}  // namespace
}  // namespace clackwise
