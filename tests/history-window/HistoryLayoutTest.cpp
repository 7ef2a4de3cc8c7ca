#include <gtest/gtest.h>

#include <vector>

#include "tests/history-window/HistoryFixture.h"
#include "tests/support/MemoryHistorySource.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryLayout.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {
namespace {

using test::At;

struct TCalendarCase {
    int Year;
    int Lead, Columns, DayCount;
    int Month, Day;      // a date of that year ...
    TCalendarCell Cell;  // ... and its cell
};

TEST(HistoryLayout, CalendarWeeksAreColumnsFromMondayWithTheWeekOfNewYearFirst) {
    const TCalendarCase Cases[] = {
        {2024, 0, 53, 366, 1, 1, {0, 0}},     // starts on a Monday
        {2024, 0, 53, 366, 2, 29, {8, 3}},    // the leap day, a Thursday
        {2024, 0, 53, 366, 12, 31, {52, 1}},  // the 366th day
        {2023, 6, 53, 365, 1, 1, {0, 6}},     // a Sunday alone in the first column
        {2023, 6, 53, 365, 1, 2, {1, 0}},     // the first Monday starts column 1
        {2023, 6, 53, 365, 12, 31, {52, 6}},
        {2012, 6, 54, 366, 12, 31, {53, 0}},  // a leap year from a Sunday: 54 columns
        {2026, 3, 53, 365, 1, 1, {0, 3}},
        {2026, 3, 53, 365, 12, 31, {52, 3}},
        {2027, 4, 53, 365, 1, 4, {1, 0}},
    };
    for (const TCalendarCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Year << "-" << C.Month << "-" << C.Day);
        const TCalendarYear Y = MakeCalendarYear(C.Year);
        EXPECT_EQ(Y.Lead, C.Lead);
        EXPECT_EQ(Y.Columns, C.Columns);
        EXPECT_EQ(Y.DayCount, C.DayCount);
        const TDayNumber Day = DayNumber(C.Year, C.Month, C.Day);
        EXPECT_EQ(CalendarCellOf(Y, Day), C.Cell);
        EXPECT_EQ(CalendarDayAt(Y, C.Cell), Day);
    }
}

TEST(HistoryLayout, CellsOutsideTheYearHoldNoDayAndEveryDayHasItsOwnCell) {
    for (int Year : {2012, 2023, 2024, 2026}) {
        const TCalendarYear Y = MakeCalendarYear(Year);
        int Days = 0;
        for (int Col = -1; Col <= Y.Columns; ++Col)
            for (int Row = -1; Row <= 7; ++Row)
                if (auto Day = CalendarDayAt(Y, {Col, Row})) {
                    ++Days;
                    EXPECT_EQ(CivilDate(*Day).Year, Year);
                    EXPECT_EQ(CalendarCellOf(Y, *Day), (TCalendarCell{Col, Row}));
                }
        EXPECT_EQ(Days, Y.DayCount) << Year;
    }
    const TCalendarYear Y2023 = MakeCalendarYear(2023);
    EXPECT_FALSE(CalendarDayAt(Y2023, {0, 0}));   // 26 December 2022
    EXPECT_FALSE(CalendarDayAt(Y2023, {53, 0}));  // 1 January 2024
    const std::vector<int> Months2024 = CalendarMonthColumns(MakeCalendarYear(2024));
    EXPECT_EQ(Months2024.front(), 0);
    EXPECT_EQ(Months2024[1], 4);    // 1 February is day 31
    EXPECT_EQ(Months2024[11], 47);  // 1 December is day 335
}

struct TDayCase {
    const char* Name;
    std::vector<TMinuteRecord> Rows;
    TDayNumber Day;
    int Length;
    std::vector<int> Hours;  // the tick labels, one per elapsed hour
};

// Berlin's rule for 2026: summer time from 29 March 01:00 UTC to 25 October 01:00 UTC.
int32_t Berlin2026(TUtcMinute At) {
    const TUtcMinute Summer = TUtcMinute{DayNumber(2026, 3, 29)} * 1440 + 60;
    const TUtcMinute Winter = TUtcMinute{DayNumber(2026, 10, 25)} * 1440 + 60;
    return At >= Summer && At < Winter ? 120 : 60;
}

std::vector<int> HoursFrom(std::vector<int> Skip, std::vector<int> Twice) {
    std::vector<int> H;
    for (int I = 0; I < 24; ++I) {
        if (std::find(Skip.begin(), Skip.end(), I) != Skip.end()) continue;
        H.push_back(I);
        if (std::find(Twice.begin(), Twice.end(), I) != Twice.end()) H.push_back(I);
    }
    return H;
}

TEST(HistoryLayout,
     ADayRunsFromMidnightToMidnightInElapsedTimeSoDaylightSavingDaysAre23And25Hours) {
    const TDayCase Cases[] = {
        {"ordinary",
         {At(2026, 1, 14, 0, 30, 60, 5), At(2026, 1, 14, 23, 30, 60, 5)},
         DayNumber(2026, 1, 14),
         1440,
         HoursFrom({}, {})},
        {"spring forward",
         {At(2026, 3, 29, 0, 30, 60, 5), At(2026, 3, 29, 23, 30, 120, 5)},
         DayNumber(2026, 3, 29),
         1380,
         HoursFrom({2}, {})},
        {"fall back",
         {At(2026, 10, 25, 0, 30, 120, 5), At(2026, 10, 25, 23, 30, 60, 5)},
         DayNumber(2026, 10, 25),
         1500,
         HoursFrom({}, {2})},
        {"no rows", {}, DayNumber(2026, 3, 29), 1440, {}},
    };
    for (const TDayCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TDayAxis Axis = MakeDayAxis(C.Day, C.Rows);
        EXPECT_EQ(Axis.Length, C.Length);
        if (!C.Rows.empty()) {
            EXPECT_EQ(C.Rows.front().Start / 60 - Axis.Start, 30);
            EXPECT_EQ(Axis.Start + Axis.Length - C.Rows.back().Start / 60, 30);
            std::vector<int> Hours;
            for (const THourTick& T : DayHourTicks(Axis, Berlin2026)) Hours.push_back(T.LocalHour);
            EXPECT_EQ(Hours, C.Hours);
        }
    }
}

TEST(HistoryLayout, WithoutTheZoneTheRowsOffsetsNameTheHours) {
    const std::vector<TMinuteRecord> Rows = {At(2026, 3, 29, 0, 30, 60, 5),
                                             At(2026, 3, 29, 5, 0, 120, 5)};
    const TOffsetAt Offsets = RowOffsets(Rows);
    EXPECT_EQ(Offsets(Rows[0].Start / 60 - 100), 60);  // before the first row
    EXPECT_EQ(Offsets(Rows[1].Start / 60 - 1), 60);
    EXPECT_EQ(Offsets(Rows[1].Start / 60), 120);
    EXPECT_EQ(RowOffsets({})(0), 0);
    // Going back, 02:35 twice: the change falls on the full hour between them
    // (01:00 UTC), so that the hour from 02:00 is labelled twice.
    const std::vector<TMinuteRecord> Back = {At(2024, 10, 27, 2, 35, 120, 5),
                                             At(2024, 10, 27, 2, 35, 60, 5)};
    const TUtcMinute Change = TUtcMinute{DayNumber(2024, 10, 27)} * 1440 + 60;
    EXPECT_EQ(RowOffsets(Back)(Change - 1), 120);
    EXPECT_EQ(RowOffsets(Back)(Change), 60);
}

struct TStreakCase {
    const char* Name;
    std::vector<std::pair<TDayNumber, int64_t>> Days;  // day, chars
    int Length;
    TDayNumber First, Last;
};

TEST(HistoryLayout, TheLongestStreakRunsAcrossNewYearAndBreaksAtADayWithoutTyping) {
    const TDayNumber Dec30 = DayNumber(2025, 12, 30);
    const TStreakCase Cases[] = {
        {"none", {}, 0, 0, 0},
        {"one day", {{Dec30, 5}}, 1, Dec30, Dec30},
        {"across New Year",
         {{Dec30, 5}, {Dec30 + 1, 5}, {Dec30 + 2, 5}, {Dec30 + 3, 5}},
         4,
         Dec30,
         Dec30 + 3},
        {"a gap", {{Dec30, 5}, {Dec30 + 2, 5}, {Dec30 + 3, 5}}, 2, Dec30 + 2, Dec30 + 3},
        {"a day row with nothing", {{Dec30, 5}, {Dec30 + 1, 0}, {Dec30 + 2, 5}}, 1, Dec30, Dec30},
        {"the earlier of equals",
         {{Dec30, 5}, {Dec30 + 1, 5}, {Dec30 + 5, 5}, {Dec30 + 6, 5}},
         2,
         Dec30,
         Dec30 + 1},
    };
    for (const TStreakCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<TDayRecord> Days;
        for (auto [Day, Chars] : C.Days) Days.push_back({Day, Chars});
        const TStreak S = LongestStreak(Days);
        EXPECT_EQ(S.Length, C.Length);
        if (C.Length > 0) {
            EXPECT_EQ(S.First, C.First);
            EXPECT_EQ(S.Last, C.Last);
        }
    }
}

TEST(HistoryLayout, TwoMachinesMergeWithCountsAddedAndPeaksTakenFromTheHigher) {
    TMemoryHistorySource S;
    test::AddFixture(S);
    EXPECT_EQ(S.Machines(), (std::vector<std::string>{"buero", "laptop"}));
    const TDayNumber Jan5 = DayNumber(2026, 1, 5);
    const auto DayOf = [&](const std::string& Machine) {
        for (const TDayRecord& D : S.Days(Machine))
            if (D.Day == Jan5) return D;
        return TDayRecord{};
    };
    const TDayRecord All = DayOf(""), Buero = DayOf("buero"), Laptop = DayOf("laptop");
    EXPECT_EQ(Buero.Chars, 400);
    EXPECT_EQ(Laptop.Chars, 390);
    EXPECT_EQ(All.Chars, 790);
    EXPECT_EQ(All.Peak01, 900);
    EXPECT_EQ(All.Peak60, 400);
    // The minute both typed in is one row: counts add, peaks take the higher.
    const std::vector<TMinuteRecord> Minutes = S.Minutes(Jan5, "");
    ASSERT_EQ(Minutes.size(), 2u);
    EXPECT_EQ(Minutes[0].Chars, 490);
    EXPECT_EQ(Minutes[0].Peak01, 900);
    EXPECT_EQ(Minutes[0].Peak10, 520);
    EXPECT_EQ(Minutes[0].ActiveSeconds, 60);
    // Day rows merged as a store merges files agree with the merged minutes.
    EXPECT_EQ(MergeDays({S.Days("buero"), S.Days("laptop")}).size(), S.Days("").size());
    const THourSums Hours = S.HourSums(Jan5, Jan5, "");
    EXPECT_EQ(Hours.At(1, 14), 790);  // a Monday, 14 o'clock
}

TEST(HistoryLayout, RangesEndTodayAndEverythingStartsAtTheOldestDay) {
    const TDayNumber Today = test::FixtureToday();
    const std::vector<TDayRecord> Days = {{Today - 1000, 1}};
    EXPECT_EQ(RangeDays(THistoryRange::FourWeeks, Today, Days).Count(), 28);
    EXPECT_EQ(RangeDays(THistoryRange::ThreeMonths, Today, Days).Count(), 91);
    EXPECT_EQ(RangeDays(THistoryRange::Year, Today, Days).Count(), 365);
    EXPECT_EQ(RangeDays(THistoryRange::Everything, Today, Days).From, Today - 1000);
    EXPECT_EQ(RangeDays(THistoryRange::Everything, Today, {}).Count(), 1);
    EXPECT_EQ(RangeDays(THistoryRange::FourWeeks, Today, Days).To, Today);
}

TEST(HistoryLayout, DailyTotalsHaveEveryDayOfTheRangeAndATrailingSevenDayMean) {
    const TDayNumber D0 = DayNumber(2026, 1, 10);
    // 7 chars on the 4th (before the range), 70 on the 10th, 14 on the 12th.
    const std::vector<TDayRecord> Days = {{D0 - 6, 7}, {D0, 70}, {D0 + 2, 14}};
    const TDailySeries S = MakeDailySeries(Days, {D0, D0 + 7});
    EXPECT_EQ(S.Chars, (std::vector<int64_t>{70, 0, 14, 0, 0, 0, 0, 0}));
    // The mean of the 10th still holds the 4th: (7 + 70) / 7 = 11.
    EXPECT_EQ(S.Average7, (std::vector<int64_t>{11, 10, 12, 12, 12, 12, 12, 2}));
    EXPECT_EQ(S.Day[0], &Days[1]);
    EXPECT_EQ(S.Day[1], nullptr);
}

TEST(HistoryLayout, PersonalBestsNameTheirDaysAndTodayIsMeasuredAgainstThirtyDays) {
    TMemoryHistorySource S;
    test::AddFixture(S);
    const std::vector<TDayRecord> Days = S.Days("");
    const TPersonalBests B = PersonalBests(Days, test::FixtureToday());
    EXPECT_EQ(B.Best01.Rate, 900);
    EXPECT_EQ(B.Best01Day, DayNumber(2026, 1, 5));
    EXPECT_EQ(FormatClock(B.Best01.At / 60, B.Best01.UtcOffset.value()), "14:05");
    EXPECT_EQ(B.MostChars, 7500);
    EXPECT_EQ(B.MostCharsDay, DayNumber(2026, 1, 12));
    EXPECT_EQ(B.Longest.Length, 5);
    EXPECT_EQ(B.Longest.First, DayNumber(2025, 12, 29));
    EXPECT_EQ(B.TodayChars, 80);
    EXPECT_EQ(B.TodayCorrections, 0);
    // 29-31 Dec 301 + 302 + 331 ... the 30 days before today, all of them.
    int64_t Sum = 0;
    for (const TDayRecord& D : Days)
        if (D.Day < test::FixtureToday()) Sum += D.Chars;
    EXPECT_EQ(B.Last30Average, (Sum + 15) / 30);
}

TEST(HistoryLayout, CorrectionRateAndNetSpeedFollowTheirFormulas) {
    const struct {
        int64_t Chars, Corrections, ActiveSeconds;
        std::optional<double> Rate, Net;
    } Cases[] = {
        {300, 30, 60, 10.0, 240.0},  // (300 - 2 * 30) / 1 min
        {300, 0, 30, 0.0, 600.0},
        {40, 20, 60, 50.0, 0.0},   // every character erased again
        {10, 10, 60, 100.0, 0.0},  // nothing but erasing: never below 0
        {0, 0, 0, std::nullopt, std::nullopt},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Chars);
        EXPECT_EQ(CorrectionRate(C.Corrections, C.Chars), C.Rate);
        EXPECT_EQ(NetSpeed(C.Chars, C.Corrections, C.ActiveSeconds), C.Net);
    }
}

TDayRecord TypedDay(int Y, int M, int D, int64_t Chars, int64_t ActiveSeconds,
                    int64_t Corrections = 0) {
    TDayRecord R;
    R.Day = DayNumber(Y, M, D);
    R.Chars = Chars;
    R.ActiveSeconds = ActiveSeconds;
    R.Corrections = Corrections;
    return R;
}

struct TTrendRow {
    TDayNumber From;
    int ActiveDays;
    std::optional<double> Median, Rate, RollingMean;
};

void ExpectTrend(const std::vector<TTrendPoint>& Got, const std::vector<TTrendRow>& Want) {
    ASSERT_EQ(Got.size(), Want.size());
    for (size_t I = 0; I < Want.size(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Got[I].From, Want[I].From);
        EXPECT_EQ(Got[I].ActiveDays, Want[I].ActiveDays);
        EXPECT_EQ(Got[I].Median, Want[I].Median);
        EXPECT_EQ(Got[I].Rate.has_value(), Want[I].Rate.has_value());
        if (Got[I].Rate && Want[I].Rate) {
            EXPECT_NEAR(*Got[I].Rate, *Want[I].Rate, 1e-9);
        }
        EXPECT_EQ(Got[I].RollingMean, Want[I].RollingMean);
    }
}

TEST(HistoryLayout, WeeksRunFromMondayAcrossNewYearWithMediansRatesAndTheRollingMean) {
    const std::vector<TDayRecord> Days = {
        TypedDay(2025, 12, 30, 600, 60),    // 600 chars/min
        TypedDay(2025, 12, 31, 300, 60),    // 300
        TypedDay(2026, 1, 1, 1200, 120),    // 600
        TypedDay(2026, 1, 2, 100, 60, 10),  // 100, with 10 corrections
        TypedDay(2026, 1, 5, 240, 60),      // 240
        TypedDay(2026, 1, 12, 9999, 60),    // after the range: left out
    };
    // 22 December is a Monday; the range ends on Sunday 11 January.
    ExpectTrend(
        MakeTrend(Days, {DayNumber(2025, 12, 22), DayNumber(2026, 1, 11)}, TTrendPeriod::Week),
        {{DayNumber(2025, 12, 22), 0, std::nullopt, std::nullopt, std::nullopt},
         // 100, 300, 600, 600: the mean of the middle two; 10 of 2,200.
         {DayNumber(2025, 12, 29), 4, 450.0, 100.0 * 10 / 2200, 450.0},
         {DayNumber(2026, 1, 5), 1, 240.0, 0.0, (450.0 + 240.0) / 2}});
    EXPECT_EQ(TrendPeriodOf(THistoryRange::ThreeMonths), TTrendPeriod::Week);
    EXPECT_EQ(TrendPeriodOf(THistoryRange::Everything), TTrendPeriod::Month);
}

TEST(HistoryLayout, AMonthWithoutTypingHasNoMedianAndTheRollingMeanCarriesOn) {
    const std::vector<TDayRecord> Days = {
        TypedDay(2026, 1, 20, 120, 60),
        TypedDay(2026, 3, 2, 100, 60),
        TypedDay(2026, 3, 3, 300, 60, 30),
        // Corrections but no net characters: every character typed erased
        // again. Still a day of typing, at 20 chars/min before the erasing.
        TypedDay(2026, 3, 4, 10, 30, 5),
    };
    // The first month is whole, though the range starts on the 15th.
    ExpectTrend(
        MakeTrend(Days, {DayNumber(2026, 1, 15), DayNumber(2026, 3, 10)}, TTrendPeriod::Month),
        {{DayNumber(2026, 1, 1), 1, 120.0, 0.0, 120.0},
         {DayNumber(2026, 2, 1), 0, std::nullopt, std::nullopt, 120.0},
         // 20, 100, 300; 35 of 410 characters.
         {DayNumber(2026, 3, 1), 3, 100.0, 100.0 * 35 / 410, (120.0 + 100.0) / 2}});
    EXPECT_EQ(NetSpeed(10, 5, 30), 0.0);
}

TEST(HistoryLayout, ThisWeekIsComparedWithTheLastOnlyWhenBothHadEnoughTyping) {
    // Friday 16 January: this week 12th to 16th, the last 5th to 11th.
    const TDayNumber Today = DayNumber(2026, 1, 16);
    std::vector<TDayRecord> Days;
    for (int D = 5; D <= 9; ++D) Days.push_back(TypedDay(2026, 1, D, 200 * 12, 720));
    for (int D = 12; D <= 16; ++D) Days.push_back(TypedDay(2026, 1, D, 250 * 12, 720));
    TTrendComparison C = CompareWithLast(Days, Today, TTrendPeriod::Week);
    EXPECT_EQ(C.Last.Median, 200.0);
    EXPECT_EQ(C.This.Median, 250.0);
    ASSERT_TRUE(C.Change.has_value());  // 5 days and 60 minutes each: just enough
    EXPECT_DOUBLE_EQ(*C.Change, 25.0);
    Days.back().ActiveSeconds = 719;  // 59 minutes and 59 seconds this week
    EXPECT_FALSE(CompareWithLast(Days, Today, TTrendPeriod::Week).Change.has_value());
    Days.pop_back();  // 4 days this week
    EXPECT_FALSE(CompareWithLast(Days, Today, TTrendPeriod::Week).Change.has_value());
    // January against December, which had nothing.
    EXPECT_FALSE(CompareWithLast(Days, Today, TTrendPeriod::Month).Change.has_value());
}

TEST(HistoryLayout, ScalesAndHeatSteps) {
    const std::pair<int64_t, int64_t> Nice[] = {{0, 1},   {1, 1},       {3, 5},       {7, 10},
                                                {11, 20}, {4999, 5000}, {5001, 10000}};
    for (auto [V, Expected] : Nice) EXPECT_EQ(NiceCeiling(V), Expected) << V;
    EXPECT_EQ(RateCeiling(0), 100);
    EXPECT_EQ(RateCeiling(250), 300);
    EXPECT_EQ(HeatLevel(0, 100), 0);
    EXPECT_EQ(HeatLevel(1, 100), 1);
    EXPECT_EQ(HeatLevel(100, 100), 5);
    EXPECT_EQ(HeatLevel(64, 100), 4);  // sqrt(0.64) = 0.8
    EXPECT_EQ(HeatLevel(5, 0), 0);
}

TEST(HistoryLayout, ItemsSpreadOverPixelsAreFoundAgainUnderEveryColumn) {
    for (auto [Count, Pixels] : {std::pair{28, 700}, {3650, 700}, {365, 365}, {1, 50}}) {
        int Previous = 0;
        for (int X = 0; X < Pixels; ++X) {
            const int I = SpreadIndexAt(X, Count, Pixels);
            ASSERT_GE(I, Previous);
            EXPECT_LE(SpreadStart(I, Count, Pixels), X);
            EXPECT_GT(SpreadStart(I + 1, Count, Pixels), X);
            Previous = I;
        }
        EXPECT_EQ(SpreadIndexAt(-1, Count, Pixels), -1);
        EXPECT_EQ(SpreadIndexAt(Pixels, Count, Pixels), -1);
    }
}

TEST(HistoryLayout, AnAxisLabelMovesInsideThePlotOrIsLeftOutButIsNeverCut) {
    // A plot from x 50 to 750; the label before ends (with its gap) at Free.
    struct TCase {
        int Tick, Width, Free;
        std::optional<int> X;
    };
    const TCase Cases[] = {
        {100, 24, 50, 102},            // just right of its tick
        {740, 18, 50, 732},            // "Jan" near the edge: moved in to end at it
        {750, 24, 50, 726},            // "2027" at the very end
        {715, 42, 690, 708},           // moved in, still clear of the one before
        {720, 42, 710, std::nullopt},  // moved in, it would run into the one before
        {60, 24, 70, std::nullopt},    // too close to the one before
        {50, 800, 50, std::nullopt},   // wider than the plot
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Tick << " " << C.Width << " " << C.Free);
        EXPECT_EQ(AxisLabelX(C.Tick, C.Width, 50, 750, C.Free), C.X);
    }
}

TEST(HistoryDates, GermanTextsOfCountsDatesAndClocks) {
    EXPECT_EQ(FormatCount(0), "0");
    EXPECT_EQ(FormatCount(999), "999");
    EXPECT_EQ(FormatCount(1234567), "1.234.567");
    EXPECT_EQ(FormatCount(-1000), "-1.000");
    EXPECT_EQ(FormatLongDate(DayNumber(2026, 12, 16)), "Mittwoch, 16.12.2026");
    EXPECT_EQ(FormatClock(-1, 0), "23:59");
    EXPECT_EQ(FormatClock(TUtcMinute{DayNumber(2026, 1, 1)} * 1440 + 23 * 60, 60), "00:00");
    EXPECT_EQ(FormatDuration(3 * 3600 + 5 * 60), "3 h 5 min");
    EXPECT_EQ(WeekdayOf(DayNumber(1970, 1, 1)), 4);  // a Thursday
    EXPECT_EQ(WeekdayOf(-1), 3);
}

TEST(HistoryDates, EachLanguageWritesCountsAndDatesItsOwnWay) {
    const TDayNumber Jan5 = DayNumber(2026, 1, 5), Dec16 = DayNumber(2026, 12, 16);
    const struct {
        const char* Locale;
        const char *Count, *Negative, *Date, *LongDate, *AxisDay, *March, *Sunday;
        const char *Corrections, *Quarter, *Decimal;
    } Cases[] = {
        {"de", "1.234.567", "-1.000", "05.01.2026", "Mittwoch, 16.12.2026", "5.1.", "Mär", "So",
         "30 Korrekturen (10 je 100 Zeichen)", "1 Korrektur (2,5 je 100 Zeichen)", "12.345"},
        {"en_GB", "1,234,567", "-1,000", "5 Jan 2026", "Wednesday, 16 Dec 2026", "5 Jan", "Mar",
         "Sun", "30 corrections (10 per 100 characters)", "1 correction (2.5 per 100 characters)",
         "12,345"},
        // No catalogue: German.
        {"fr_FR", "1.234.567", "-1.000", "05.01.2026", "Mittwoch, 16.12.2026", "5.1.", "Mär", "So",
         "30 Korrekturen (10 je 100 Zeichen)", "1 Korrektur (2,5 je 100 Zeichen)", "12.345"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Locale);
        test::TLanguageFor Language(Case.Locale);
        EXPECT_EQ(FormatCount(1234567), Case.Count);
        EXPECT_EQ(FormatCount(-1000), Case.Negative);
        EXPECT_EQ(FormatCount(999), "999");
        EXPECT_EQ(FormatDate(Jan5), Case.Date);
        EXPECT_EQ(FormatLongDate(Dec16), Case.LongDate);
        EXPECT_EQ(FormatShortDate(Jan5), Case.AxisDay);
        EXPECT_STREQ(MonthShortName(3), Case.March);
        EXPECT_STREQ(WeekdayShortName(0), Case.Sunday);
        EXPECT_EQ(FormatClock(TUtcMinute{Jan5} * 1440 + 14 * 60 + 5, 0), "14:05");
        EXPECT_EQ(CorrectionsText(30, 300), Case.Corrections);
        EXPECT_EQ(CorrectionsText(1, 40), Case.Quarter);
        EXPECT_EQ(FormatDecimal(12345.04), Case.Decimal);
    }
}

TEST(HistoryDates, ADatePatternKnowsItsDirectivesAndCopiesTheRest) {
    const TDayNumber Day = DayNumber(2026, 3, 7);  // a Saturday
    const struct {
        const char *Pattern, *Text;
    } Cases[] = {
        {"%d.%m.%Y", "07.03.2026"},
        {"%-d/%-m", "7/3"},
        {"%A %b", "Samstag Mär"},
        {"100%%", "100%"},
        {"%q %-q", "%q %-q"},
        {"am Ende %", "am Ende %"},
        {"%-", "%-"},
        {"", ""},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(FormatDateAs(Day, Case.Pattern), Case.Text) << Case.Pattern;
}

}  // namespace
}  // namespace clackwise
