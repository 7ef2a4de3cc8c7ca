#include <ctime>

#include "platform/WallClock.h"

namespace clackwise {

int32_t LocalUtcOffsetMinutes(int64_t UnixSeconds) {
    // TZ is read again each time, so a change of time zone shows at once.
    tzset();
    const time_t Time = static_cast<time_t>(UnixSeconds);
    tm Local{};
    if (localtime_r(&Time, &Local) == nullptr) return 0;
    return static_cast<int32_t>(Local.tm_gmtoff / 60);
}

}  // namespace clackwise
