// The wall clock (UTC) and the local time's offset from it, for dating the
// typing history. The tick count (platform/TickClock.h) measures intervals;
// this tells the date. Every "now", "today" and local-time conversion of the
// program goes through here, so a test that sets the clock sets them all.
#pragma once

#include <cstdint>

namespace clackwise {

// Milliseconds since 1970-01-01 UTC. When the environment variable
// CLACKWISE_TEST_WALL_CLOCK holds Unix seconds, the clock starts there at
// the first call and runs on at the real pace, so tests choose the date
// without changing the system's clock.
int64_t WallClockMs();

// Starts the clock at StartMs from now on, running on at the real pace, as
// the environment variable does for a whole program: for a test that runs
// the window in its own process and chooses the day it opens on.
void SetWallClockMs(int64_t StartMs);

// The local offset from UTC, in minutes east, in force at UnixSeconds
// (daylight saving included), as the system's time zone (TZ) says.
int32_t LocalUtcOffsetMinutes(int64_t UnixSeconds);

}  // namespace clackwise
