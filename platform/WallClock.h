// The wall clock (UTC) and the local time's offset from it, for dating the
// typing history. The tick count (platform/TickClock.h) measures intervals;
// this tells the date.
#pragma once

#include <cstdint>

namespace clackwise {

// Milliseconds since 1970-01-01 UTC. When the environment variable
// CLACKWISE_TEST_WALL_CLOCK holds Unix seconds, the clock starts there at
// the first call and runs on at the real pace, so tests choose the date
// without changing the system's clock.
int64_t WallClockMs();

// The local offset from UTC, in minutes east, in force at UnixSeconds
// (daylight saving included), as the system's time zone (TZ) says.
int32_t LocalUtcOffsetMinutes(int64_t UnixSeconds);

}  // namespace clackwise
