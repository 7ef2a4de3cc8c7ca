#include "history/HistoryRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace clackwise::history {

bool IsPlausible(const TMinuteRecord& Minute) {
    return Minute.Start >= FirstHistorySecond && Minute.Start < EndHistorySecond &&
           Minute.Start % 60 == 0 && (Minute.Span == 1 || Minute.Span == 60) &&
           Minute.UtcOffset >= -1440 && Minute.UtcOffset <= 1440 && Minute.Chars >= 0 &&
           Minute.Chars <= MaxHistoryRate * Minute.Span && Minute.ActiveSeconds >= 0 &&
           Minute.ActiveSeconds <= int64_t{Minute.Span} * 60 && Minute.Peak01 >= 0 &&
           Minute.Peak01 <= MaxHistoryRate && Minute.Peak10 >= 0 &&
           Minute.Peak10 <= MaxHistoryRate && Minute.Peak60 >= 0 &&
           Minute.Peak60 <= MaxHistoryRate && Minute.Corrections >= 0 &&
           Minute.Corrections <= Minute.Chars;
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
    const int64_t Shifted = int64_t{Days} + 719468;
    const int64_t Era = FloorDiv(Shifted, 146097);
    const int64_t Doe = Shifted - Era * 146097;
    const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const int64_t Mp = (5 * Doy + 2) / 153;
    const int64_t Day = Doy - (153 * Mp + 2) / 5 + 1;
    const int64_t Month = Mp < 10 ? Mp + 3 : Mp - 9;
    const int64_t Y = Yoe + Era * 400 + (Month <= 2);
    return {static_cast<int32_t>(Y), static_cast<int32_t>(Month), static_cast<int32_t>(Day)};
}

int32_t DaysFromCivil(int32_t Year, int32_t Month, int32_t Day) {
    const int64_t Y = int64_t{Year} - (Month <= 2);
    const int64_t Era = FloorDiv(Y, 400);
    const int64_t Yoe = Y - Era * 400;
    const int64_t Mp = Month > 2 ? Month - 3 : Month + 9;
    const int64_t Doy = (153 * Mp + 2) / 5 + Day - 1;
    const int64_t Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    return static_cast<int32_t>(Era * 146097 + Doe - 719468);
}

int32_t Weekday(int32_t Days) {
    // 1970-01-01 was a Thursday.
    return static_cast<int32_t>(FloorDiv(int64_t{Days} + 4, 7) * -7 + Days + 4);
}

std::string IsoDate(int32_t Days) {
    const TCivilDate Date = CivilFromDays(Days);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02d", Date.Year, Date.Month, Date.Day);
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
