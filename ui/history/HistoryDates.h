// Local dates as day numbers (days since 1970-01-01), and the texts of dates,
// times and counts that the history window shows, in the user's language:
// the German forms are the program's own, a catalogue gives its language's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "history/HistoryRecord.h"
#include "ui/history/HistorySource.h"

namespace clackwise {

// The store's calendar (history/HistoryRecord.h), under the window's names.
using history::FloorDiv;
using history::FloorMod;
using history::IsLeapYear;
using history::TCivilDate;
inline TDayNumber DayNumber(int Year, int Month, int Day) {
    return history::DaysFromCivil(Year, Month, Day);
}
inline TCivilDate CivilDate(TDayNumber Day) {
    return history::CivilFromDays(Day);
}
// 0 Sunday .. 6 Saturday, as the store numbers them (its week by hour too).
inline int WeekdayOf(TDayNumber Day) {
    return history::Weekday(Day);
}
// The window draws weeks from Monday: the row of a weekday in its
// heatmaps, and the weekday of a row. A row is a place, never a weekday.
constexpr int WeekRow(int Weekday) {
    return (Weekday + 6) % 7;
}
constexpr int WeekdayOfRow(int Row) {
    return (Row + 1) % 7;
}
// The local date now by the program's wall clock, and the UTC offset
// (minutes east) at a UTC minute, by the system's time zone.
TDayNumber LocalToday();
int32_t LocalUtcOffset(TUtcMinute Minute);

// "1.234.567"; the group separator is the one of the translation of the
// sample "1.234.567" ("1,234,567" in English).
std::string FormatCount(int64_t Count);
// A figure with one decimal in the language's way ("2,5", "2.5"), a whole
// one without ("10"); grouped as FormatCount.
std::string FormatDecimal(double Value);
// "16.12.2026" (English "16 Dec 2026")
std::string FormatDate(TDayNumber Day);
// "Mittwoch, 16.12.2026" (English "Wednesday, 16 Dec 2026")
std::string FormatLongDate(TDayNumber Day);
// "16.12." (English "16 Dec"): a day on an axis.
std::string FormatShortDate(TDayNumber Day);
// The day by a pattern of strftime's directives, which is what a catalogue
// translates: %d and %m with two digits, %-d and %-m without a leading zero,
// %Y, %b the month's short name, %A the weekday's name, %% a percent sign.
// Anything else is copied as it is.
std::string FormatDateAs(TDayNumber Day, std::string_view Pattern);
// "14:05": the local clock of a UTC minute at its offset.
std::string FormatClock(TUtcMinute Minute, int32_t UtcOffset);
// "1 h 23 min", "45 s"
std::string FormatDuration(int64_t Seconds);
// "Montag".."Sonntag", "Mo".."So", "Jan".."Dez", in the user's language.
const char* WeekdayName(int Weekday);
const char* WeekdayShortName(int Weekday);
const char* MonthShortName(int Month);

}  // namespace clackwise
