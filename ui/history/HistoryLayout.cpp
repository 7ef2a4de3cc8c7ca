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
    const TCivilDate C = CivilDate(Day);
    return DayNumber(Year, C.Month, C.Month == 2 && C.Day == 29 && !IsLeapYear(Year) ? 28 : C.Day);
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
        const TCivilDate C = CivilDate(Day);
        if (C.Day == 1) Months.push_back({C.Month, CalendarCellOf(Span, Day).Column});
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
        auto It =
            std::upper_bound(Rows.begin(), Rows.end(), At,
                             [](TUtcMinute V, const TMinuteRecord& M) { return V < M.Start / 60; });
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
    for (const TDayRecord& D : Days) {
        if (D.Chars <= 0 || D.Day > Until) continue;
        if (Run.Length > 0 && D.Day == Run.Last + 1) {
            ++Run.Length;
            Run.Last = D.Day;
        } else if (Run.Length == 0 || D.Day != Run.Last) {
            Run = {1, D.Day, D.Day};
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
    const TCivilDate D = CivilDate(Day);
    return DayNumber(D.Year, D.Month, 1);
}

namespace {

TDayNumber NextPeriodStart(TDayNumber Start, TTrendPeriod Period) {
    if (Period == TTrendPeriod::Week) return Start + 7;
    const TCivilDate D = CivilDate(Start);
    return D.Month == 12 ? DayNumber(D.Year + 1, 1, 1) : DayNumber(D.Year, D.Month + 1, 1);
}

}  // namespace

std::vector<TTrendPoint> MakeTrend(const std::vector<TDayRecord>& Days, TDayRange Range,
                                   TTrendPeriod Period) {
    std::vector<TTrendPoint> Points;
    for (TDayNumber Start = TrendPeriodStart(Range.From, Period); Start <= Range.To;) {
        const TDayNumber Next = NextPeriodStart(Start, Period);
        TTrendPoint& P = Points.emplace_back();
        P.From = Start;
        P.To = Next - 1;
        Start = Next;
    }
    if (Points.empty()) return Points;
    std::vector<std::vector<double>> Speeds(Points.size());
    const TDayNumber First = Points.front().From;
    for (const TDayRecord& D : Days) {
        if (D.Day < First || D.Day > Range.To) continue;
        // The periods are in order: the last one starting at or before the day.
        const auto It =
            std::upper_bound(Points.begin(), Points.end(), D.Day,
                             [](TDayNumber Day, const TTrendPoint& P) { return Day < P.From; });
        TTrendPoint& P = *(It - 1);
        P.Chars += D.Chars;
        P.Corrections += D.Corrections;
        if (D.ActiveSeconds <= 0 || D.Chars <= 0) continue;
        ++P.ActiveDays;
        P.ActiveSeconds += D.ActiveSeconds;
        Speeds[static_cast<size_t>(It - 1 - Points.begin())].push_back(
            static_cast<double>(D.Chars) * 60.0 / static_cast<double>(D.ActiveSeconds));
    }
    const size_t Span = static_cast<size_t>(TrendSpan(Period));
    for (size_t I = 0; I < Points.size(); ++I) {
        TTrendPoint& P = Points[I];
        std::vector<double>& V = Speeds[I];
        P.Rate = CorrectionRate(P.Corrections, P.Chars);
        if (!V.empty()) {
            std::sort(V.begin(), V.end());
            const size_t M = V.size() / 2;
            P.Median = V.size() % 2 ? V[M] : (V[M - 1] + V[M]) / 2;
        }
        double Sum = 0;
        int Count = 0;
        for (size_t J = I + 1 > Span ? I + 1 - Span : 0; J <= I; ++J)
            if (Points[J].Median) {
                Sum += *Points[J].Median;
                ++Count;
            }
        if (Count > 0) P.RollingMean = Sum / Count;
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
    TTrendComparison C{Points.front(), Points.back(), std::nullopt};
    if (EnoughTyping(C.Last) && EnoughTyping(C.This) && *C.Last.Median > 0)
        C.Change = (*C.This.Median - *C.Last.Median) * 100.0 / *C.Last.Median;
    return C;
}

TPersonalBests PersonalBests(const std::vector<TDayRecord>& Days, TDayNumber Today) {
    TPersonalBests B;
    int64_t Last30 = 0;
    for (const TDayRecord& D : Days) {
        if (D.Day > Today) continue;
        TakeBest(B.Best01, B.Best01Day, {D.Peak01, D.Peak01At, D.Peak01Offset}, D.Day);
        TakeBest(B.Best10, B.Best10Day, {D.Peak10, D.Peak10At, D.Peak10Offset}, D.Day);
        TakeBest(B.Best60, B.Best60Day, {D.Peak60, D.Peak60At, D.Peak60Offset}, D.Day);
        if (D.Chars > B.MostChars) {
            B.MostChars = D.Chars;
            B.MostCharsDay = D.Day;
        }
        if (D.Day == Today) {
            B.TodayChars += D.Chars;
            B.TodayCorrections += D.Corrections;
        }
        if (D.Day >= Today - 30 && D.Day < Today) Last30 += D.Chars;
    }
    B.Longest = LongestStreak(Days, Today);
    B.Last30Average = (Last30 + 15) / 30;
    return B;
}

TDailySeries MakeDailySeries(const std::vector<TDayRecord>& Days, TDayRange Range) {
    TDailySeries S;
    S.Range = Range;
    const size_t N = static_cast<size_t>(std::max(Range.Count(), 0));
    S.Day.assign(N, nullptr);
    S.Chars.assign(N, 0);
    S.Average7.assign(N, 0);
    auto It = std::lower_bound(Days.begin(), Days.end(), Range.From - 6,
                               [](const TDayRecord& D, TDayNumber V) { return D.Day < V; });
    // The six days before the range feed the first days' means.
    std::vector<int64_t> Before(6, 0);
    for (; It != Days.end() && It->Day <= Range.To; ++It) {
        const int64_t I = It->Day - Range.From;
        if (I < 0) {
            Before[static_cast<size_t>(I + 6)] += It->Chars;
        } else {
            S.Day[static_cast<size_t>(I)] = &*It;
            S.Chars[static_cast<size_t>(I)] += It->Chars;
        }
    }
    int64_t Window = 0;
    for (int64_t V : Before) Window += V;
    for (size_t I = 0; I < N; ++I) {
        Window += S.Chars[I];
        // Integer means, rounded half up: the figure that the text shows too.
        S.Average7[I] = (Window + 3) / 7;
        const int64_t Leaving = static_cast<int64_t>(I) - 6;
        Window -= Leaving >= 0 ? S.Chars[static_cast<size_t>(Leaving)]
                               : Before[static_cast<size_t>(Leaving + 6)];
    }
    return S;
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
