#include "ui/history/HistoryDates.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace clackwise {

namespace chr = std::chrono;

TDayNumber DayNumber(int Year, int Month, int Day) {
    const chr::sys_days Days{chr::year{Year} / chr::month{static_cast<unsigned>(Month)} /
                             chr::day{static_cast<unsigned>(Day)}};
    return static_cast<TDayNumber>(Days.time_since_epoch().count());
}

TCivilDate CivilDate(TDayNumber Day) {
    const chr::year_month_day Ymd{chr::sys_days{chr::days{Day}}};
    return {static_cast<int>(Ymd.year()), static_cast<int>(static_cast<unsigned>(Ymd.month())),
            static_cast<int>(static_cast<unsigned>(Ymd.day()))};
}

int WeekdayOf(TDayNumber Day) {
    return static_cast<int>(chr::weekday{chr::sys_days{chr::days{Day}}}.iso_encoding()) - 1;
}

bool IsLeapYear(int Year) {
    return chr::year{Year}.is_leap();
}

TDayNumber LocalToday() {
    const std::time_t Now = std::time(nullptr);
    const std::tm* Local = std::localtime(&Now);  // the GUI thread is its only caller
    if (!Local) return static_cast<TDayNumber>(Now / 86400);
    return DayNumber(Local->tm_year + 1900, Local->tm_mon + 1, Local->tm_mday);
}

int32_t LocalUtcOffset(TUtcMinute Minute) {
    const std::time_t At = static_cast<std::time_t>(Minute * 60);
    const std::tm* Local = std::localtime(&At);
    if (!Local) return 0;
    const TUtcMinute Clock =
        TUtcMinute{DayNumber(Local->tm_year + 1900, Local->tm_mon + 1, Local->tm_mday)} * 1440 +
        Local->tm_hour * 60 + Local->tm_min;
    return static_cast<int32_t>(Clock - Minute);
}

int64_t FloorDiv(int64_t A, int64_t B) {
    const int64_t Q = A / B;
    return (A % B != 0 && ((A < 0) != (B < 0))) ? Q - 1 : Q;
}

int64_t FloorMod(int64_t A, int64_t B) {
    return A - FloorDiv(A, B) * B;
}

std::string FormatCount(int64_t Count) {
    const bool Negative = Count < 0;
    // Unsigned, so that the lowest value has a magnitude too.
    uint64_t Magnitude = Negative ? 0 - static_cast<uint64_t>(Count) : static_cast<uint64_t>(Count);
    std::string Digits;
    int Group = 0;
    do {
        if (Group == 3) {
            Digits.insert(Digits.begin(), '.');
            Group = 0;
        }
        Digits.insert(Digits.begin(), static_cast<char>('0' + Magnitude % 10));
        Magnitude /= 10;
        ++Group;
    } while (Magnitude != 0);
    return Negative ? "-" + Digits : Digits;
}

std::string FormatDate(TDayNumber Day) {
    const TCivilDate D = CivilDate(Day);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%02d.%02d.%04d", D.Day, D.Month, D.Year);
    return Text;
}

std::string FormatLongDate(TDayNumber Day) {
    return std::string(WeekdayName(WeekdayOf(Day))) + ", " + FormatDate(Day);
}

std::string FormatClock(TUtcMinute Minute, int32_t UtcOffset) {
    const int64_t Local = FloorMod(Minute + UtcOffset, 1440);
    char Text[16];
    std::snprintf(Text, sizeof Text, "%02d:%02d", static_cast<int>(Local / 60),
                  static_cast<int>(Local % 60));
    return Text;
}

std::string FormatDuration(int64_t Seconds) {
    if (Seconds < 60) return std::to_string(Seconds) + " s";
    const int64_t Minutes = Seconds / 60;
    if (Minutes < 60) return std::to_string(Minutes) + " min";
    return std::to_string(Minutes / 60) + " h " + std::to_string(Minutes % 60) + " min";
}

const char* WeekdayName(int Weekday) {
    static const char* const Names[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                        "Freitag", "Samstag",  "Sonntag"};
    return Names[FloorMod(Weekday, 7)];
}

const char* WeekdayShortName(int Weekday) {
    static const char* const Names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    return Names[FloorMod(Weekday, 7)];
}

const char* MonthShortName(int Month) {
    static const char* const Names[] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    return Names[FloorMod(Month - 1, 12)];
}

}  // namespace clackwise
