#include "ui/history/HistoryLayout.h"

#include <algorithm>
#include <cmath>

#include "ui/history/HistoryDates.h"

namespace clackwise {

TCalendarYear MakeCalendarYear(int Year) {
    TCalendarYear Y;
    Y.Year = Year;
    Y.FirstDay = DayNumber(Year, 1, 1);
    Y.DayCount = DayNumber(Year + 1, 1, 1) - Y.FirstDay;
    Y.Lead = WeekRow(WeekdayOf(Y.FirstDay));
    Y.Columns = (Y.Lead + Y.DayCount - 1) / 7 + 1;
    return Y;
}

TDayNumber SameDayIn(TDayNumber Day, int Year) {
    const TCivilDate Date = CivilDate(Day);
    return DayNumber(Year, Date.Month,
                     Date.Month == 2 && Date.Day == 29 && !IsLeapYear(Year) ? 28 : Date.Day);
}

TCalendarYear MakeLast12Months(TDayNumber Last) {
    TCalendarYear Y;
    Y.FirstDay = SameDayIn(Last, CivilDate(Last).Year - 1) + 1;
    Y.DayCount = Last - Y.FirstDay + 1;
    Y.Lead = WeekRow(WeekdayOf(Y.FirstDay));
    Y.Columns = (Y.Lead + Y.DayCount - 1) / 7 + 1;
    return Y;
}

TCalendarCell CalendarCellOf(const TCalendarYear& Year, TDayNumber Day) {
    const int Index = Day - Year.FirstDay + Year.Lead;
    return {Index / 7, Index % 7};
}

std::optional<TDayNumber> CalendarDayAt(const TCalendarYear& Year, TCalendarCell Cell) {
    if (Cell.Row < 0 || Cell.Row > 6 || Cell.Column < 0) return std::nullopt;
    const int Offset = Cell.Column * 7 + Cell.Row - Year.Lead;
    if (Offset < 0 || Offset >= Year.DayCount) return std::nullopt;
    return Year.FirstDay + Offset;
}

std::vector<int> CalendarMonthColumns(const TCalendarYear& Year) {
    std::vector<int> Columns;
    for (int Month = 1; Month <= 12; ++Month)
        Columns.push_back(CalendarCellOf(Year, DayNumber(Year.Year, Month, 1)).Column);
    return Columns;
}

std::vector<TCalendarMonth> CalendarMonths(const TCalendarYear& Span) {
    std::vector<TCalendarMonth> Months;
    for (TDayNumber Day = Span.FirstDay; Day <= Span.LastDay(); ++Day) {
        const TCivilDate Date = CivilDate(Day);
        if (Date.Day == 1) Months.push_back({Date.Month, CalendarCellOf(Span, Day).Column});
    }
    return Months;
}

TDayAxis MakeDayAxis(TDayNumber Day, const std::vector<TMinuteRecord>& Minutes) {
    TDayAxis Axis;
    const int32_t FirstOffset = Minutes.empty() ? 0 : Minutes.front().UtcOffset;
    const int32_t LastOffset = Minutes.empty() ? 0 : Minutes.back().UtcOffset;
    Axis.StartOffset = FirstOffset;
    Axis.Start = TUtcMinute{Day} * 1440 - FirstOffset;
    const TUtcMinute End = (TUtcMinute{Day} + 1) * 1440 - LastOffset;
    // A row that lies outside (travel across many zones) still gets a place.
    TUtcMinute Length = End - Axis.Start;
    if (!Minutes.empty()) Length = std::max(Length, Minutes.back().Start / 60 - Axis.Start + 1);
    Axis.Length = static_cast<int32_t>(std::clamp<TUtcMinute>(Length, 60, 3 * 1440));
    return Axis;
}

std::vector<THourTick> DayHourTicks(const TDayAxis& Axis, const TOffsetAt& OffsetAt) {
    std::vector<THourTick> Ticks;
    for (int32_t Elapsed = 0; Elapsed < Axis.Length; Elapsed += 60) {
        const TUtcMinute At = Axis.Start + Elapsed;
        Ticks.push_back({Elapsed, static_cast<int>(FloorMod(At + OffsetAt(At), 1440) / 60)});
    }
    return Ticks;
}

TOffsetAt RowOffsets(std::vector<TMinuteRecord> Minutes) {
    return [Rows = std::move(Minutes)](TUtcMinute At) -> int32_t {
        if (Rows.empty()) return 0;
        auto It = std::upper_bound(
            Rows.begin(), Rows.end(), At,
            [](TUtcMinute Minute, const TMinuteRecord& Row) { return Minute < Row.Start / 60; });
        if (It == Rows.begin()) return Rows.front().UtcOffset;
        const TMinuteRecord& Before = *(It - 1);
        if (It == Rows.end() || It->UtcOffset == Before.UtcOffset) return Before.UtcOffset;
        // Between two rows of different offsets the change is taken to be at
        // the last full hour before the later row (clocks change on the
        // hour), but not before the earlier row.
        const TUtcMinute Change =
            std::max(FloorDiv(It->Start / 60, 60) * 60, Before.Start / 60 + 1);
        return At >= Change ? It->UtcOffset : Before.UtcOffset;
    };
}

TDayRange RangeDays(THistoryRange Range, TDayNumber Today, const std::vector<TDayRecord>& Days) {
    switch (Range) {
        case THistoryRange::FourWeeks:
            return {Today - 27, Today};
        case THistoryRange::ThreeMonths:
            return {Today - 90, Today};
        case THistoryRange::Year:
            return {Today - 364, Today};
        case THistoryRange::Everything:
            break;
    }
    const TDayNumber First = Days.empty() ? Today : std::min(Days.front().Day, Today);
    return {First, Today};
}

TStreak LongestStreak(const std::vector<TDayRecord>& Days, TDayNumber Until) {
    TStreak Best, Run;
    for (const TDayRecord& Row : Days) {
        if (Row.Chars <= 0 || Row.Day > Until) continue;
        if (Run.Length > 0 && Row.Day == Run.Last + 1) {
            ++Run.Length;
            Run.Last = Row.Day;
        } else if (Run.Length == 0 || Row.Day != Run.Last) {
            Run = {1, Row.Day, Row.Day};
        }
        if (Run.Length > Best.Length) Best = Run;
    }
    return Best;
}

namespace {

void TakeBest(THistoryPeak& Best, TDayNumber& BestDay, const THistoryPeak& Peak, TDayNumber Day) {
    if (Peak.Rate > Best.Rate) {
        Best = Peak;
        BestDay = Day;
    }
}

}  // namespace

std::optional<double> CorrectionRate(int64_t Corrections, int64_t Chars) {
    if (Chars <= 0) return std::nullopt;
    return 100.0 * static_cast<double>(Corrections) / static_cast<double>(Chars);
}

std::optional<double> NetSpeed(int64_t Chars, int64_t Corrections, int64_t ActiveSeconds) {
    if (ActiveSeconds <= 0) return std::nullopt;
    const double Net = static_cast<double>(Chars - 2 * Corrections);
    return std::max(0.0, Net * 60.0 / static_cast<double>(ActiveSeconds));
}

int64_t InUnit(double CharsPerMinute, TSpeedUnit Unit) {
    return std::llround(Unit == TSpeedUnit::Words ? CharsPerMinute / CharsPerWord : CharsPerMinute);
}

TTrendPeriod TrendPeriodOf(THistoryRange Range) {
    return Range == THistoryRange::FourWeeks || Range == THistoryRange::ThreeMonths
               ? TTrendPeriod::Week
               : TTrendPeriod::Month;
}

int TrendSpan(TTrendPeriod Period) {
    return Period == TTrendPeriod::Week ? 4 : 3;
}

TDayNumber TrendPeriodStart(TDayNumber Day, TTrendPeriod Period) {
    if (Period == TTrendPeriod::Week) return Day - WeekRow(WeekdayOf(Day));
    const TCivilDate Date = CivilDate(Day);
    return DayNumber(Date.Year, Date.Month, 1);
}

namespace {

TDayNumber NextPeriodStart(TDayNumber Start, TTrendPeriod Period) {
    if (Period == TTrendPeriod::Week) return Start + 7;
    const TCivilDate Date = CivilDate(Start);
    return Date.Month == 12 ? DayNumber(Date.Year + 1, 1, 1)
                            : DayNumber(Date.Year, Date.Month + 1, 1);
}

}  // namespace

std::vector<TTrendPoint> MakeTrend(const std::vector<TDayRecord>& Days, TDayRange Range,
                                   TTrendPeriod Period) {
    std::vector<TTrendPoint> Points;
    for (TDayNumber Start = TrendPeriodStart(Range.From, Period); Start <= Range.To;) {
        const TDayNumber Next = NextPeriodStart(Start, Period);
        TTrendPoint& Point = Points.emplace_back();
        Point.From = Start;
        Point.To = Next - 1;
        Start = Next;
    }
    if (Points.empty()) return Points;
    std::vector<std::vector<double>> Speeds(Points.size());
    const TDayNumber First = Points.front().From;
    for (const TDayRecord& Row : Days) {
        if (Row.Day < First || Row.Day > Range.To) continue;
        // The periods are in order: the last one starting at or before the day.
        const auto It = std::upper_bound(
            Points.begin(), Points.end(), Row.Day,
            [](TDayNumber Day, const TTrendPoint& Point) { return Day < Point.From; });
        TTrendPoint& Point = *(It - 1);
        Point.Chars += Row.Chars;
        Point.Corrections += Row.Corrections;
        if (Row.ActiveSeconds <= 0 || Row.Chars <= 0) continue;
        ++Point.ActiveDays;
        Point.ActiveSeconds += Row.ActiveSeconds;
        Speeds[static_cast<size_t>(It - 1 - Points.begin())].push_back(
            static_cast<double>(Row.Chars) * 60.0 / static_cast<double>(Row.ActiveSeconds));
    }
    const size_t Span = static_cast<size_t>(TrendSpan(Period));
    for (size_t I = 0; I < Points.size(); ++I) {
        TTrendPoint& Point = Points[I];
        std::vector<double>& Sorted = Speeds[I];
        Point.Rate = CorrectionRate(Point.Corrections, Point.Chars);
        if (!Sorted.empty()) {
            std::sort(Sorted.begin(), Sorted.end());
            const size_t Middle = Sorted.size() / 2;
            Point.Median =
                Sorted.size() % 2 ? Sorted[Middle] : (Sorted[Middle - 1] + Sorted[Middle]) / 2;
        }
        double Sum = 0;
        int Count = 0;
        for (size_t Earlier = I + 1 > Span ? I + 1 - Span : 0; Earlier <= I; ++Earlier)
            if (Points[Earlier].Median) {
                Sum += *Points[Earlier].Median;
                ++Count;
            }
        if (Count > 0) Point.RollingMean = Sum / Count;
    }
    return Points;
}

bool EnoughTyping(const TTrendPoint& Point) {
    return Point.ActiveDays >= TrendEnoughDays && Point.ActiveSeconds >= TrendEnoughSeconds;
}

TTrendComparison CompareWithLast(const std::vector<TDayRecord>& Days, TDayNumber Today,
                                 TTrendPeriod Period) {
    const TDayNumber This = TrendPeriodStart(Today, Period);
    const std::vector<TTrendPoint> Points =
        MakeTrend(Days, {TrendPeriodStart(This - 1, Period), Today}, Period);
    TTrendComparison Comparison{Points.front(), Points.back(), std::nullopt};
    if (EnoughTyping(Comparison.Last) && EnoughTyping(Comparison.This) &&
        *Comparison.Last.Median > 0)
        Comparison.Change =
            (*Comparison.This.Median - *Comparison.Last.Median) * 100.0 / *Comparison.Last.Median;
    return Comparison;
}

TPersonalBests PersonalBests(const std::vector<TDayRecord>& Days, TDayNumber Today) {
    TPersonalBests Bests;
    int64_t Last30 = 0;
    for (const TDayRecord& Row : Days) {
        if (Row.Day > Today) continue;
        TakeBest(Bests.Best01, Bests.Best01Day, {Row.Peak01, Row.Peak01At, Row.Peak01Offset},
                 Row.Day);
        TakeBest(Bests.Best10, Bests.Best10Day, {Row.Peak10, Row.Peak10At, Row.Peak10Offset},
                 Row.Day);
        TakeBest(Bests.Best60, Bests.Best60Day, {Row.Peak60, Row.Peak60At, Row.Peak60Offset},
                 Row.Day);
        if (Row.Chars > Bests.MostChars) {
            Bests.MostChars = Row.Chars;
            Bests.MostCharsDay = Row.Day;
        }
        if (Row.Day == Today) {
            Bests.TodayChars += Row.Chars;
            Bests.TodayCorrections += Row.Corrections;
        }
        if (Row.Day >= Today - 30 && Row.Day < Today) Last30 += Row.Chars;
    }
    Bests.Longest = LongestStreak(Days, Today);
    Bests.Last30Average = (Last30 + 15) / 30;
    return Bests;
}

TDailySeries MakeDailySeries(const std::vector<TDayRecord>& Days, TDayRange Range) {
    TDailySeries Series;
    Series.Range = Range;
    const size_t N = static_cast<size_t>(std::max(Range.Count(), 0));
    Series.Day.assign(N, nullptr);
    Series.Chars.assign(N, 0);
    Series.Average7.assign(N, 0);
    auto It =
        std::lower_bound(Days.begin(), Days.end(), Range.From - 6,
                         [](const TDayRecord& Row, TDayNumber Wanted) { return Row.Day < Wanted; });
    // The six days before the range feed the first days' means.
    std::vector<int64_t> Before(6, 0);
    for (; It != Days.end() && It->Day <= Range.To; ++It) {
        const int64_t Index = It->Day - Range.From;
        if (Index < 0) {
            Before[static_cast<size_t>(Index + 6)] += It->Chars;
        } else {
            Series.Day[static_cast<size_t>(Index)] = &*It;
            Series.Chars[static_cast<size_t>(Index)] += It->Chars;
        }
    }
    int64_t Window = 0;
    for (int64_t Count : Before) Window += Count;
    for (size_t I = 0; I < N; ++I) {
        Window += Series.Chars[I];
        // Integer means, rounded half up: the figure that the text shows too.
        Series.Average7[I] = (Window + 3) / 7;
        const int64_t Leaving = static_cast<int64_t>(I) - 6;
        Window -= Leaving >= 0 ? Series.Chars[static_cast<size_t>(Leaving)]
                               : Before[static_cast<size_t>(Leaving + 6)];
    }
    return Series;
}

int64_t NiceCeiling(int64_t Value) {
    int64_t Power = 1;
    while (true) {
        for (int64_t Step : {1, 2, 5})
            if (Step * Power >= Value) return Step * Power;
        Power *= 10;
    }
}

int64_t RateCeiling(int64_t Value) {
    return std::max<int64_t>(100, (Value + 99) / 100 * 100);
}

int HeatLevel(int64_t Count, int64_t Highest) {
    if (Count <= 0 || Highest <= 0) return 0;
    const double Share =
        std::sqrt(static_cast<double>(std::min(Count, Highest)) / static_cast<double>(Highest));
    return std::clamp(1 + static_cast<int>(Share * 5.0 - 1e-9), 1, 5);
}

int SpreadStart(int Index, int Count, int Pixels) {
    if (Count <= 0) return 0;
    return static_cast<int>(int64_t{Index} * Pixels / Count);
}

int SpreadIndexAt(int X, int Count, int Pixels) {
    if (X < 0 || X >= Pixels || Count <= 0) return -1;
    // The last item whose start is at or before X.
    int Index = static_cast<int>((int64_t{X} + 1) * Count / Pixels);
    while (Index > 0 && SpreadStart(Index, Count, Pixels) > X) --Index;
    return std::min(Index, Count - 1);
}

std::optional<int> AxisLabelX(int Tick, int Width, int Left, int Right, int Free) {
    const int X = std::min(Tick + 2, Right - Width);
    if (X < Free || X < Left) return std::nullopt;
    return X;
}

}  // namespace clackwise
