#include "history/HistoryRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace clackwise::history {

bool IsPlausible(const TMinuteRecord& m) {
    return m.Start >= FirstHistorySecond && m.Start < EndHistorySecond && m.Start % 60 == 0 &&
           (m.Span == 1 || m.Span == 60) && m.UtcOffset >= -1440 && m.UtcOffset <= 1440 &&
           m.Chars >= 0 && m.Chars <= MaxHistoryRate * m.Span && m.ActiveSeconds >= 0 &&
           m.ActiveSeconds <= int64_t{m.Span} * 60 && m.Peak01 >= 0 && m.Peak01 <= MaxHistoryRate &&
           m.Peak10 >= 0 && m.Peak10 <= MaxHistoryRate && m.Peak60 >= 0 &&
           m.Peak60 <= MaxHistoryRate && m.Corrections >= 0 && m.Corrections <= m.Chars;
}

void AddInto(TMinuteRecord& Into, const TMinuteRecord& Minute) {
    Into.Chars += Minute.Chars;
    Into.Corrections += Minute.Corrections;
    Into.Span = std::max(Into.Span, Minute.Span);
    Into.ActiveSeconds =
        std::min<int64_t>(int64_t{Into.Span} * 60, Into.ActiveSeconds + Minute.ActiveSeconds);
    Into.Peak01 = std::max(Into.Peak01, Minute.Peak01);
    Into.Peak10 = std::max(Into.Peak10, Minute.Peak10);
    Into.Peak60 = std::max(Into.Peak60, Minute.Peak60);
}

void AddInto(TDayRecord& Into, const TDayRecord& Day) {
    Into.Chars += Day.Chars;
    Into.Corrections += Day.Corrections;
    Into.ActiveSeconds += Day.ActiveSeconds;
    // A peak keeps the offset of its own minute.
    const auto Peak = [](int32_t& Rate, int64_t& At, std::optional<int32_t>& Offset,
                         int32_t OtherRate, int64_t OtherAt, std::optional<int32_t> OtherOffset) {
        if (OtherRate > Rate || (OtherRate == Rate && OtherAt < At)) {
            Rate = OtherRate;
            At = OtherAt;
            Offset = OtherOffset;
        }
    };
    Peak(Into.Peak01, Into.Peak01At, Into.Peak01Offset, Day.Peak01, Day.Peak01At, Day.Peak01Offset);
    Peak(Into.Peak10, Into.Peak10At, Into.Peak10Offset, Day.Peak10, Day.Peak10At, Day.Peak10Offset);
    Peak(Into.Peak60, Into.Peak60At, Into.Peak60Offset, Day.Peak60, Day.Peak60At, Day.Peak60Offset);
}

// Days and civil dates in the proleptic Gregorian calendar (H. Hinnant's
// algorithms).
TCivilDate CivilFromDays(int32_t Days) {
    const int64_t z = int64_t{Days} + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);
    return {static_cast<int32_t>(y), static_cast<int32_t>(m), static_cast<int32_t>(d)};
}

int32_t DaysFromCivil(int32_t Year, int32_t Month, int32_t Day) {
    const int64_t y = int64_t{Year} - (Month <= 2);
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = Month > 2 ? Month - 3 : Month + 9;
    const int64_t doy = (153 * mp + 2) / 5 + Day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<int32_t>(era * 146097 + doe - 719468);
}

int32_t Weekday(int32_t Days) {
    // 1970-01-01 was a Thursday.
    return static_cast<int32_t>(FloorDiv(int64_t{Days} + 4, 7) * -7 + Days + 4);
}

std::string IsoDate(int32_t Days) {
    const TCivilDate d = CivilFromDays(Days);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return Text;
}

std::string IsoLocalTime(int64_t UnixSeconds, int32_t UtcOffsetMinutes) {
    const int64_t Local = UnixSeconds + int64_t{UtcOffsetMinutes} * 60;
    const int32_t Days = static_cast<int32_t>(FloorDiv(Local, 86400));
    const int64_t Second = Local - int64_t{Days} * 86400;
    const int32_t Offset = std::abs(UtcOffsetMinutes);
    char Text[48];
    std::snprintf(Text, sizeof Text, "%sT%02d:%02d:%02d%c%02d:%02d", IsoDate(Days).c_str(),
                  static_cast<int>(Second / 3600), static_cast<int>(Second / 60 % 60),
                  static_cast<int>(Second % 60), UtcOffsetMinutes < 0 ? '-' : '+', Offset / 60,
                  Offset % 60);
    return Text;
}

}  // namespace clackwise::history
