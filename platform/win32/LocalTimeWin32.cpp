#include <ctime>

#include "platform/WallClock.h"

namespace clackwise {

int32_t LocalUtcOffsetMinutes(int64_t UnixSeconds) {
    // The C runtime's local time follows the system's time zone (or TZ).
    _tzset();
    const __time64_t Time = UnixSeconds;
    tm Local{};
    if (_localtime64_s(&Local, &Time) != 0) return 0;
    const __time64_t AsIfUtc = _mkgmtime64(&Local);
    if (AsIfUtc == -1) return 0;
    return static_cast<int32_t>((AsIfUtc - Time) / 60);
}

}  // namespace clackwise
