// The program's wall clock set by a test, so that no test depends on the day
// it runs. A test that starts the program passes the same seconds in
// CLACKWISE_TEST_WALL_CLOCK, so both sides see the same date.
#pragma once

#include <cstdint>

namespace clackwise::test {

// This process's clock reads UnixSeconds now and runs on at the real pace.
void SetWallClock(int64_t UnixSeconds);
// Local noon of Day (days since 1970-01-01) in the system's time zone: far
// from midnight on either side, so a test's few seconds stay on that day.
int64_t LocalNoon(int64_t Day);

}  // namespace clackwise::test
