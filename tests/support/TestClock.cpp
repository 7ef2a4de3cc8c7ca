#include "tests/support/TestClock.h"

#include "platform/WallClock.h"

namespace clackwise::test {

void SetWallClock(int64_t UnixSeconds) {
    SetWallClockMs(UnixSeconds * 1000);
}

int64_t LocalNoon(int64_t Day) {
    const int64_t UtcNoon = Day * 86400 + 12 * 3600;
    return UtcNoon - int64_t{LocalUtcOffsetMinutes(UtcNoon)} * 60;
}

}  // namespace clackwise::test
