#include "ui/history/TrendPanel.h"

#include <algorithm>
#include <cmath>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"

namespace clackwise {
namespace {

int64_t Rounded(const std::optional<double>& Value) {
    return Value ? std::llround(*Value) : 0;
}

std::string PeriodName(const TTrendPoint& Point, TTrendPeriod Period) {
    if (Period == TTrendPeriod::Week) return TrFormat("Woche ab %s", FormatDate(Point.From));
    const TCivilDate Date = CivilDate(Point.From);
    return std::string(MonthShortName(Date.Month)) + " " + std::to_string(Date.Year);
}

// "Diese Woche 12 % schneller als die letzte (250 gegen 223 Zeichen/min)".
std::string Comparison(const TTrendComparison& Periods, TTrendPeriod Period, TSpeedUnit Unit) {
    const bool Week = Period == TTrendPeriod::Week;
    if (!Periods.Change)
        return Week
                   ? TrFormat(
                         "Diese Woche gegen die letzte: zu wenig getippt (nötig sind je "
                         "%s Tage und %s Minuten)",
                         {std::to_string(TrendEnoughDays), std::to_string(TrendEnoughSeconds / 60)})
                   : TrFormat(
                         "Dieser Monat gegen den letzten: zu wenig getippt (nötig sind je "
                         "%s Tage und %s Minuten)",
                         {std::to_string(TrendEnoughDays),
                          std::to_string(TrendEnoughSeconds / 60)});
    const double Change = std::round(*Periods.Change * 10) / 10;
    const std::string Amount = FormatDecimal(std::fabs(Change)),
                      This = FormatCount(InUnit(Periods.This.Median.value_or(0), Unit)),
                      Last = FormatCount(InUnit(Periods.Last.Median.value_or(0), Unit)),
                      Per = Tr(ByUnit(Unit, TrNoop("Zeichen/min"), TrNoop("Wörter/min")));
    if (Change == 0)
        return Week ? TrFormat("Diese Woche so schnell wie die letzte (%s gegen %s %s)",
                               {This, Last, Per})
                    : TrFormat("Dieser Monat so schnell wie der letzte (%s gegen %s %s)",
                               {This, Last, Per});
    if (Change > 0)
        return Week ? TrFormat(/* xgettext:no-c-format */
                               "Diese Woche %s % schneller als die letzte (%s gegen %s %s)",
                               {Amount, This, Last, Per})
                    : TrFormat(/* xgettext:no-c-format */
                               "Dieser Monat %s % schneller als der letzte (%s gegen %s %s)",
                               {Amount, This, Last, Per});
    return Week ? TrFormat(/* xgettext:no-c-format */
                           "Diese Woche %s % langsamer als die letzte (%s gegen %s %s)",
                           {Amount, This, Last, Per})
                : TrFormat(/* xgettext:no-c-format */
                           "Dieser Monat %s % langsamer als der letzte (%s gegen %s %s)",
                           {Amount, This, Last, Per});
}

}  // namespace

std::vector<TTrendPoint> TTrendPanel::Points() const {
    return MakeTrend(S_.Days, S_.RangeDays, TrendPeriodOf(S_.Range));
}

TPanelHeight TTrendPanel::Height(const TPanelMetrics& Metrics) const {
    TPanelHeight H = TPlotPanel::Height(Metrics);
    H.Fixed += 2 * (Metrics.Line + 1);
    return H;
}

int TTrendPanel::Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) {
    const int Taken = TPlotPanel::Layout(Metrics, Room);
    Sentences_ = Room.Y + Taken;
    return Taken + 2 * (Metrics.Line + 1);
}

std::string TTrendPanel::WeekText() const {
    return Comparison(CompareWithLast(S_.Days, S_.Today, TTrendPeriod::Week), TTrendPeriod::Week,
                      S_.Unit);
}

std::string TTrendPanel::MonthText() const {
    return Comparison(CompareWithLast(S_.Days, S_.Today, TTrendPeriod::Month), TTrendPeriod::Month,
                      S_.Unit);
}

void TTrendPanel::Paint(TCanvas& Canvas) const {
    const TViewRect& Plot = Plot_;
    const TTrendPeriod Period = TrendPeriodOf(S_.Range);
    const bool Week = Period == TTrendPeriod::Week;
    Text(Canvas, Title_.X, Title_.Y,
         Tr(Week ? ByUnit(S_.Unit,
                          TrNoop("Tempo je Woche: Median der Tage, Zeichen pro aktive Minute"),
                          TrNoop("Tempo je Woche: Median der Tage, Wörter pro aktive Minute"))
                 : ByUnit(S_.Unit,
                          TrNoop("Tempo je Monat: Median der Tage, Zeichen pro aktive Minute"),
                          TrNoop("Tempo je Monat: Median der Tage, Wörter pro aktive Minute"))),
         palette::Text);
    Legend(Canvas, Title_,
           {{palette::Bars, Tr("Median")},
            {palette::Average, Week ? Tr("Mittel über 4 Wochen") : Tr("Mittel über 3 Monate")}},
           Line_);
    const std::vector<TTrendPoint> Points = this->Points();
    const int N = static_cast<int>(Points.size());
    double Highest = 0;
    for (const TTrendPoint& Point : Points)
        Highest = std::max({Highest, Point.Median.value_or(0), Point.RollingMean.value_or(0)});
    const int64_t Scale = RateCeiling(std::llround(Highest));
    ScaleLines(Canvas, Plot, Scale, Line_, S_.Unit);
    for (int I = 0; I < N; ++I) {
        const TTrendPoint& Point = Points[static_cast<size_t>(I)];
        if (!Point.Median) continue;
        const int X0 = Plot.X + SpreadStart(I, N, Plot.W),
                  X1 = Plot.X + SpreadStart(I + 1, N, Plot.W);
        const int W = X1 - X0 >= 3 ? X1 - X0 - 1 : std::max(X1 - X0, 1);
        const int Y = PlotY(Plot, Rounded(Point.Median), Scale);
        Canvas.FillRect(X0, Y, W, Plot.Y + Plot.H - Y, palette::Bars);
    }
    bool Drawing = false;
    for (int I = 0; I < N; ++I) {
        const TTrendPoint& Point = Points[static_cast<size_t>(I)];
        if (!Point.RollingMean) continue;
        const int X = Plot.X + (SpreadStart(I, N, Plot.W) + SpreadStart(I + 1, N, Plot.W)) / 2;
        const int Y = PlotY(Plot, Rounded(Point.RollingMean), Scale);
        if (!Drawing) {
            Canvas.FillRect(X, Y, 1, 1, palette::Average);
            Canvas.MoveTo(X, Y);
        } else {
            // A fill may take the pen's colour: set it for each segment.
            Canvas.SetPenColor(static_cast<uint8_t>(palette::Average >> 16),
                               static_cast<uint8_t>(palette::Average >> 8),
                               static_cast<uint8_t>(palette::Average));
            Canvas.LineTo(X, Y);
        }
        Drawing = true;
    }
    // The periods under the plot: each one's start where the labels fit.
    Line(Canvas, Plot.X, Plot.Y + Plot.H, Plot.X + Plot.W, Plot.Y + Plot.H, palette::Axis);
    int Free = Plot.X;
    for (int I = 0; I < N; ++I) {
        const TTrendPoint& Point = Points[static_cast<size_t>(I)];
        const TCivilDate Date = CivilDate(Point.From);
        const std::string Label = Week              ? FormatShortDate(Point.From)
                                  : Date.Month == 1 ? std::to_string(Date.Year)
                                                    : std::string(MonthShortName(Date.Month));
        PaintAxisLabel(Canvas, S_.Font, Plot, Plot.X + SpreadStart(I, N, Plot.W), Label, Free);
    }
    Text(Canvas, Title_.X, Sentences_, WeekText(), palette::Text);
    Text(Canvas, Title_.X, Sentences_ + Line_ + 1, MonthText(), palette::Text);
}

std::optional<int64_t> TTrendPanel::HitAt(int X, int Y) const {
    if (!Plot_.Contains(X, Y)) return std::nullopt;
    const int Index = SpreadIndexAt(X - Plot_.X, static_cast<int>(Points().size()), Plot_.W);
    if (Index < 0) return std::nullopt;
    return Index;
}

std::string TTrendPanel::ItemText(int64_t Item) const {
    const std::vector<TTrendPoint> Points = this->Points();
    if (Item < 0 || static_cast<size_t>(Item) >= Points.size()) return {};
    const TTrendPoint& Point = Points[static_cast<size_t>(Item)];
    const TTrendPeriod Period = TrendPeriodOf(S_.Range);
    const std::string Name = PeriodName(Point, Period);
    if (!Point.Median) return TrFormat("%s: nichts getippt", Name);
    return TrFormat(
        ByUnit(S_.Unit, TrNoop("%s: Median %s Zeichen/min an %s Tagen, %s, Mittel %s Zeichen/min"),
               TrNoop("%s: Median %s Wörter/min an %s Tagen, %s, Mittel %s Wörter/min")),
        {Name, FormatCount(InUnit(Point.Median.value_or(0), S_.Unit)),
         std::to_string(Point.ActiveDays), CorrectionsText(Point.Corrections, Point.Chars),
         FormatCount(InUnit(Point.RollingMean.value_or(0), S_.Unit))});
}

}  // namespace clackwise
