// What the history window's panels share, held by the view: the figures as
// read from the source, the range and the calendar shown, the focus and
// each panel's selection. The view reads into it; the panels draw it, and
// their keys and clicks move its selection. Nothing here reads the source.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/history/HistoryLayout.h"
#include "ui/history/HistorySource.h"

namespace clackwise {

class TCanvasFont;

enum class THistoryPanel { Calendar, Hours, Totals, Speed, Trend, Day, Bests };

struct THistoryViewState {
    explicit THistoryViewState(const TCanvasFont& TheFont) : Font(TheFont) {}

    const TCanvasFont& Font;

    THistoryRange Range = THistoryRange::FourWeeks;
    TSpeedUnit Unit = TSpeedUnit::Chars;
    bool Recording = true;
    std::string Error;
    // What waits for the source: the day rows (the whole view), the range's
    // hour sums, the opened day's minutes.
    bool WaitsLoad = false, WaitsHours = false, WaitsDay = false;

    TDayNumber Today = 0;
    std::vector<TDayRecord> Days;
    TPersonalBests Bests;
    TDayRange RangeDays;
    TDailySeries Series;
    THourSums Hours;
    TDayNumber HoursFrom = 0;  // Hours holds the days from here to the range's end
    std::optional<TDayNumber> OpenDay;
    std::vector<TMinuteRecord> DayMinutes;
    TDayAxis DayAxis;
    std::vector<THourTick> DayTicks;

    // The calendar year shown, or, with the 12 months ending today, today's.
    int Year = 1970;
    bool YearMode = false;
    TCalendarYear Calendar;

    // The focused panel, and each panel's selection: a day of the calendar,
    // a weekday * 24 + hour, a day of the range (both plots of it), an index
    // into the opened day's minutes.
    THistoryPanel Panel = THistoryPanel::Calendar;
    bool HasFocus = false;
    TDayNumber SelectedDay = 0;
    int HourCell = 0;  // week row * 24 + hour
    TDayNumber RangeDay = 0;
    int MinuteIndex = 0;

    bool Focused(THistoryPanel Which) const { return HasFocus && Panel == Which; }
    // With no history (or after a read failed) the view is one sentence.
    bool ShowsSentence() const { return Days.empty() || !Error.empty() || WaitsLoad; }
    // Whether hour sums of the range are still to be read.
    bool ReadsPending() const { return !ShowsSentence() && HoursFrom > RangeDays.From; }
    // The range as the hours' title names it, with how far a long one is read.
    std::string HoursRangeName() const;
    const TDayRecord* DayRow(TDayNumber Day) const;

    // Whether the opened day's plot has its room (a day with typing is open).
    bool WantsDayPlot() const { return OpenDay && !DayMinutes.empty(); }

    // The calendar of that year (kept to years a calendar can show), or the
    // 12 months ending today.
    void ShowYear(int NewYear);
    void ShowLast12Months();
    // Selects a day up to today, showing its calendar year where it lies
    // before the 12 months.
    void Select(TDayNumber Day);
    // Page Up (Direction -1) and Down: from the 12 months to the calendar
    // years, a year back or on, and from this year to the 12 months again.
    bool StepYear(int Direction);
};

// The range inside a title: "Wann Sie tippen (letzte 4 Wochen)".
std::string RangeName(THistoryRange Range);

}  // namespace clackwise
