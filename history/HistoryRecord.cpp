#include "history/HistoryRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace clackwise::history {

bool IsPlausible(const TMinuteRecord& M) {
    return M.Start >= FirstHistorySecond && M.Start < EndHistorySecond && M.Start % 60 == 0 &&
           (M.Span == 1 || M.Span == 60) && M.UtcOffset >= -1440 && M.UtcOffset <= 1440 &&
           M.Chars >= 0 && M.Chars <= MaxHistoryRate * M.Span && M.ActiveSeconds >= 0 &&
           M.ActiveSeconds <= int64_t{M.Span} * 60 && M.Peak01 >= 0 && M.Peak01 <= MaxHistoryRate &&
           M.Peak10 >= 0 && M.Peak10 <= MaxHistoryRate && M.Peak60 >= 0 &&
           M.Peak60 <= MaxHistoryRate && M.Corrections >= 0 && M.Corrections <= M.Chars;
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
    const int64_t Z = int64_t{Days} + 719468;
    const int64_t Era = FloorDiv(Z, 146097);
    const int64_t Doe = Z - Era * 146097;
    const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const int64_t Mp = (5 * Doy + 2) / 153;
    const int64_t D = Doy - (153 * Mp + 2) / 5 + 1;
    const int64_t M = Mp < 10 ? Mp + 3 : Mp - 9;
    const int64_t Y = Yoe + Era * 400 + (M <= 2);
    return {static_cast<int32_t>(Y), static_cast<int32_t>(M), static_cast<int32_t>(D)};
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
    const TCivilDate D = CivilFromDays(Days);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02d", D.Year, D.Month, D.Day);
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
