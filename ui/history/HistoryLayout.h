// The geometry and the figures of the history views, apart from drawing:
// the year calendar's cells, the axis of one local day, the ranges, the
// streaks and personal bests, the scales, where a time axis puts its
// labels. Plain functions of their inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/history/HistorySource.h"

namespace clackwise {

// A span of days as the calendar heatmap lays it out: weeks as columns from
// Monday to Sunday, the week of its first day first. A calendar year has 53
// columns, or 54 when a leap year starts on a Sunday; the 12 months ending
// on a day (Year 0) as many.
struct TCalendarYear {
    int Year = 0;
    TDayNumber FirstDay = 0;  // 1 January, or the day after the same date a year before
    int DayCount = 0;         // 365 or 366
    int Lead = 0;             // week row of the first day: the empty rows before it
    int Columns = 0;
    TDayNumber LastDay() const { return FirstDay + DayCount - 1; }
};
struct TCalendarCell {
    int Column = 0;
    int Row = 0;  // the weekday, Monday 0
    bool operator==(const TCalendarCell&) const = default;
};

TCalendarYear MakeCalendarYear(int Year);
// The 12 months ending on Last: from the day after the same date a year
// before (28 February for 29 February) to Last.
TCalendarYear MakeLast12Months(TDayNumber Last);
// The same date in another year; 29 February becomes the 28th.
TDayNumber SameDayIn(TDayNumber Day, int Year);
// The cell of a day of that year.
TCalendarCell CalendarCellOf(const TCalendarYear& Year, TDayNumber Day);
// The day in a cell, if the cell belongs to the year.
std::optional<TDayNumber> CalendarDayAt(const TCalendarYear& Year, TCalendarCell Cell);
// The column where each month's first day lies (index 0 is January); for a
// calendar year.
std::vector<int> CalendarMonthColumns(const TCalendarYear& Year);
// Each month that starts in the span, and the column of its first day, in
// order; a month whose 1st lies before the span is left out.
struct TCalendarMonth {
    int Month = 1;  // 1..12
    int Column = 0;
    bool operator==(const TCalendarMonth&) const = default;
};
std::vector<TCalendarMonth> CalendarMonths(const TCalendarYear& Span);

// One local day on a time axis: from its midnight to the next, elapsed
// minutes, so a day of a daylight-saving change is 23 or 25 hours long.
// Midnights are placed by the UTC offsets of the day's first and last rows.
struct TDayAxis {
    TUtcMinute Start = 0;  // the UTC minute of the local midnight
    int32_t Length = 1440;
    int32_t StartOffset = 0;
};
struct THourTick {
    int32_t Elapsed = 0;  // minutes since the day's midnight
    int LocalHour = 0;    // what the clock said then
};
TDayAxis MakeDayAxis(TDayNumber Day, const std::vector<TMinuteRecord>& Minutes);
// The UTC offset (minutes east) in force at a UTC minute.
using TOffsetAt = std::function<int32_t(TUtcMinute)>;
// A tick at every full elapsed hour, labelled with the local hour: on a
// 25-hour day one hour appears twice, on a 23-hour day one is missing.
std::vector<THourTick> DayHourTicks(const TDayAxis& Axis, const TOffsetAt& OffsetAt);
// The offsets as a day's rows tell them: that of the latest row at or before
// the time, else the first row's. A change between two rows is placed at the
// last full hour before the later one, but after the earlier one.
TOffsetAt RowOffsets(std::vector<TMinuteRecord> Minutes);

// The ranges of the views below the calendar.
enum class THistoryRange { FourWeeks, ThreeMonths, Year, Everything };
struct TDayRange {
    TDayNumber From = 0, To = 0;  // both included
    int Count() const { return To - From + 1; }
};
// The range ending today; "everything" starts at the oldest day, or today.
TDayRange RangeDays(THistoryRange Range, TDayNumber Today, const std::vector<TDayRecord>& Days);

struct TStreak {
    int Length = 0;
    TDayNumber First = 0, Last = 0;
};
// The longest run of consecutive days with typing (the earliest of equals),
// of the days up to Until.
TStreak LongestStreak(const std::vector<TDayRecord>& Days, TDayNumber Until = INT32_MAX);

// A best rate with the minute it happened in (UTC seconds) and the offset
// then, where the day row knows it.
struct THistoryPeak {
    int32_t Rate = 0;
    int64_t At = 0;
    std::optional<int32_t> UtcOffset;
};

struct TPersonalBests {
    THistoryPeak Best01, Best10, Best60;
    TDayNumber Best01Day = 0, Best10Day = 0, Best60Day = 0;
    int64_t MostChars = 0;
    TDayNumber MostCharsDay = 0;
    TStreak Longest;
    int64_t TodayChars = 0;
    int64_t TodayCorrections = 0;
    // The mean of the 30 days before today, days without typing included.
    int64_t Last30Average = 0;
};
// From the day rows up to today (a row dated later is from a wrong clock or
// a damaged file, and is left out); a peak's minute is as the day row names
// it.
TPersonalBests PersonalBests(const std::vector<TDayRecord>& Days, TDayNumber Today);

// The figures made from the corrections, never stored (docs/history.md):
// the correction rate, corrections per 100 characters, none without
// characters; the net speed, characters per active minute less the erased
// ones (each correction takes its own keystroke and the erased character),
// none without active seconds.
std::optional<double> CorrectionRate(int64_t Corrections, int64_t Chars);
std::optional<double> NetSpeed(int64_t Chars, int64_t Corrections, int64_t ActiveSeconds);

// How the window shows a speed: characters per minute, as everything is
// counted and stored, or words per minute, a word being five characters
// (the usual convention). Only what is shown changes, never a figure kept.
enum class TSpeedUnit { Chars, Words };
constexpr int CharsPerWord = 5;
// A speed in characters per minute in the unit, rounded to a whole number.
int64_t InUnit(double CharsPerMinute, TSpeedUnit Unit);

// Characters per day over a range, with no gaps: zero where nothing was
// typed, and the trailing 7-day mean of each day.
struct TDailySeries {
    TDayRange Range;
    std::vector<const TDayRecord*> Day;  // null where nothing was typed
    std::vector<int64_t> Chars;
    std::vector<int64_t> Average7;
};
TDailySeries MakeDailySeries(const std::vector<TDayRecord>& Days, TDayRange Range);

// Speed over weeks or months: for each period, the median of its active
// days' characters per active minute (a day with active seconds), its
// correction rate, and the mean of the medians over the Span periods up to
// it. Weeks run Monday to Sunday, months are calendar months; the first
// period is whole, so it may begin before the range. Days after the range's
// end are left out.
enum class TTrendPeriod { Week, Month };
// Weeks for 4 weeks and 3 months, months for a year and everything.
TTrendPeriod TrendPeriodOf(THistoryRange Range);
// The rolling mean's span: 4 weeks, or 3 months.
int TrendSpan(TTrendPeriod Period);
TDayNumber TrendPeriodStart(TDayNumber Day, TTrendPeriod Period);
struct TTrendPoint {
    TDayNumber From = 0, To = 0;  // the period's first and last day
    int ActiveDays = 0;
    int64_t ActiveSeconds = 0, Chars = 0, Corrections = 0;
    std::optional<double> Median, Rate, RollingMean;
};
std::vector<TTrendPoint> MakeTrend(const std::vector<TDayRecord>& Days, TDayRange Range,
                                   TTrendPeriod Period);
// Enough typing for a period's median to say something: at least 5 active
// days and 60 active minutes.
constexpr int TrendEnoughDays = 5;
constexpr int64_t TrendEnoughSeconds = 60 * 60;
bool EnoughTyping(const TTrendPoint& Point);
// This period (the one holding Today) against the one before: the change
// of the median in per cent, only where both had enough typing.
struct TTrendComparison {
    TTrendPoint Last, This;
    std::optional<double> Change;
};
TTrendComparison CompareWithLast(const std::vector<TDayRecord>& Days, TDayNumber Today,
                                 TTrendPeriod Period);

// 1, 2 or 5 times a power of ten, at least Value and at least 1.
int64_t NiceCeiling(int64_t Value);
// A rate scale as the main graph's: a multiple of 100, at least 100.
int64_t RateCeiling(int64_t Value);
// The heat of a count against the highest one: 0 for nothing, else 1..5.
// Square-root steps, so that one long day does not flatten the others.
int HeatLevel(int64_t Count, int64_t Highest);

// Items spread over Pixels columns: item i covers [Start(i), Start(i + 1)).
// With more items than pixels, several share a column.
int SpreadStart(int Index, int Count, int Pixels);
// The item under pixel column X (0-based inside the plot), or -1.
int SpreadIndexAt(int X, int Count, int Pixels);

// Where a time axis draws a label Width pixels wide for its tick at Tick:
// just right of the tick, or, where that would pass Right (the plot's
// edge), moved left to end there. None where it would then start before
// Free (where the label before it ends, with a gap), or left of the plot's
// Left edge: the label and its tick are left out rather than cut.
std::optional<int> AxisLabelX(int Tick, int Width, int Left, int Right, int Free);

}  // namespace clackwise
