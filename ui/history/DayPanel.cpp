#include "ui/history/DayPanel.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"

namespace clackwise {
namespace {

constexpr TPanelKey DayKeys[] = {
    {THistoryKey::Left, TPanelAction::Step, -1},    {THistoryKey::Right, TPanelAction::Step, 1},
    {THistoryKey::PageUp, TPanelAction::Step, -10}, {THistoryKey::PageDown, TPanelAction::Step, 10},
    {THistoryKey::Home, TPanelAction::First},       {THistoryKey::End, TPanelAction::Last},
};

// "UTC+2", "UTC+5:30", "UTC-3": what tells the two passes of an hour apart
// on the day the clocks go back.
std::string UtcOffsetName(int32_t Offset) {
    const int32_t Abs = Offset < 0 ? -Offset : Offset;
    std::string Zone = std::string("UTC") + (Offset < 0 ? "-" : "+") + std::to_string(Abs / 60);
    if (Abs % 60 != 0) {
        char Minutes[8];
        std::snprintf(Minutes, sizeof Minutes, ":%02d", static_cast<int>(Abs % 60));
        Zone += Minutes;
    }
    return Zone;
}

}  // namespace

TPanelHeight TDayPanel::Height(const TPanelMetrics& Metrics) const {
    if (S_.WantsDayPlot()) return TPlotPanel::Height(Metrics);
    return {Metrics.Line, false};
}

int TDayPanel::Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) {
    if (S_.WantsDayPlot()) return TPlotPanel::Layout(Metrics, Room);
    Line_ = Metrics.Line;
    Title_ = {Room.X, Room.Y, Room.W, Metrics.Line};
    Plot_ = {Room.X + Metrics.Gutter, Room.Y, std::max(Room.W - Metrics.Gutter, 1), 0};
    return Metrics.Line;
}

bool TDayPanel::HourRepeats(int LocalHour) const {
    int Seen = 0;
    for (const THourTick& Tick : S_.DayTicks) Seen += Tick.LocalHour == LocalHour;
    return Seen > 1;
}

void TDayPanel::Paint(TCanvas& Canvas) const {
    const TViewRect& Plot = Plot_;
    if (!S_.OpenDay) {
        Text(Canvas, Title_.X, Title_.Y,
             Tr("Ein Tag: klicken Sie auf einen Tag, oder wählen Sie ihn und drücken Sie die "
                "Eingabetaste."),
             palette::DimText);
        return;
    }
    if (S_.WaitsDay) {
        Text(Canvas, Title_.X, Title_.Y,
             TrFormat("%s: wird gelesen …", {FormatLongDate(*S_.OpenDay)}), palette::DimText);
        return;
    }
    if (S_.DayMinutes.empty()) {  // a day without typing has no axes to show
        Text(Canvas, Title_.X, Title_.Y,
             TrFormat("%s: nichts getippt", FormatLongDate(*S_.OpenDay)), palette::Text);
        return;
    }
    const TDayAxis& Axis = S_.DayAxis;
    const std::string Title =
        Axis.Length == 1440
            ? TrFormat("%s: jede Minute", FormatLongDate(*S_.OpenDay))
            : TrFormat("%s: jede Minute (%s Stunden)",
                       {FormatLongDate(*S_.OpenDay), std::to_string(Axis.Length / 60)});
    Text(Canvas, Title_.X, Title_.Y, Title, palette::Text);
    Legend(Canvas, Title_,
           {{palette::Bars, Tr(ByUnit(S_.Unit, TrNoop("Zeichen"), TrNoop("Wörter")))},
            {palette::Rate01, "1 s"},
            {palette::Rate10, "10 s"},
            {palette::Rate60, "1 min"}},
           Line_);
    int64_t Highest = 0;
    for (const TMinuteRecord& Minute : S_.DayMinutes)
        Highest =
            std::max<int64_t>({Highest, Minute.Chars, Minute.Peak01, Minute.Peak10, Minute.Peak60});
    const int64_t Scale = RateCeiling(Highest);
    // The main graph's grid: a line every 100 chars/min (20 words/min),
    // while they stay apart.
    const int64_t Step = Scale / 100 <= Plot.H / 4 ? 100 : Scale / 4;
    for (int64_t Value = Step; Value <= Scale; Value += Step) {
        const int Y = PlotY(Plot, Value, Scale);
        Line(Canvas, Plot.X, Y, Plot.X + Plot.W, Y, palette::Grid);
    }
    const std::string Top = FormatCount(InUnit(static_cast<double>(Scale), S_.Unit));
    Text(Canvas, Plot.X - 4 - S_.Font.Width(Top), Plot.Y - Line_ / 2, Top, palette::DimText);
    const int MinuteW = std::max(Plot.W / Axis.Length, 1);
    for (const TMinuteRecord& Minute : S_.DayMinutes) {
        const int Y = PlotY(Plot, Minute.Chars, Scale);
        Canvas.FillRect(MinuteX(Minute.Start / 60), Y, MinuteW, Plot.Y + Plot.H - Y, palette::Bars);
    }
    PaintPeaks(Canvas, Scale);
    PaintHourAxis(Canvas);
    if (S_.Focused(Id_) && !S_.DayMinutes.empty()) {
        const int X = MinuteX(S_.DayMinutes[static_cast<size_t>(S_.MinuteIndex)].Start / 60);
        Frame(Canvas, {X - 1, Plot.Y, MinuteW + 2, Plot.H}, 1, palette::Selection);
    }
    PaintFocus(Canvas, S_, Id_, Plot);
}

int TDayPanel::MinuteX(TUtcMinute Minute) const {
    return Plot_.X + static_cast<int>((Minute - S_.DayAxis.Start) * Plot_.W / S_.DayAxis.Length);
}

void TDayPanel::PaintPeaks(TCanvas& Canvas, int64_t Scale) const {
    for (auto [Colour, Field] : {std::pair{palette::Rate60, &TMinuteRecord::Peak60},
                                 std::pair{palette::Rate10, &TMinuteRecord::Peak10},
                                 std::pair{palette::Rate01, &TMinuteRecord::Peak01}}) {
        Canvas.SetPenColor(static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8),
                           static_cast<uint8_t>(Colour));
        TUtcMinute Previous = -2;
        for (const TMinuteRecord& Minute : S_.DayMinutes) {
            const int X = MinuteX(Minute.Start / 60), Y = PlotY(Plot_, Minute.*Field, Scale);
            if (Minute.Start / 60 == Previous + 1) {
                Canvas.LineTo(X, Y);
            } else {
                Canvas.FillRect(X, Y, 1, 1, Colour);
                Canvas.MoveTo(X, Y);
            }
            Previous = Minute.Start / 60;
        }
    }
}

void TDayPanel::PaintHourAxis(TCanvas& Canvas) const {
    // Hour ticks every three elapsed hours, with the clock's hour then, and
    // both passes of an hour the clock shows twice.
    Line(Canvas, Plot_.X, Plot_.Y + Plot_.H, Plot_.X + Plot_.W, Plot_.Y + Plot_.H, palette::Axis);
    int Free = Plot_.X;
    for (const THourTick& Tick : S_.DayTicks) {
        if (Tick.Elapsed % 180 != 0 && !HourRepeats(Tick.LocalHour)) continue;
        const int X =
            Plot_.X + static_cast<int>(int64_t{Tick.Elapsed} * Plot_.W / S_.DayAxis.Length);
        char Hour[8];
        std::snprintf(Hour, sizeof Hour, "%02d", Tick.LocalHour);
        PaintAxisLabel(Canvas, S_.Font, Plot_, X, Hour, Free);
    }
}

std::optional<int64_t> TDayPanel::HitAt(int X, int Y) const {
    if (!S_.OpenDay || !Plot_.Contains(X, Y) || S_.DayMinutes.empty()) return std::nullopt;
    // The nearest minute row to the pointer.
    const std::vector<TMinuteRecord>& Minutes = S_.DayMinutes;
    const TUtcMinute At = S_.DayAxis.Start + int64_t{X - Plot_.X} * S_.DayAxis.Length / Plot_.W;
    auto It = std::lower_bound(
        Minutes.begin(), Minutes.end(), At,
        [](const TMinuteRecord& Minute, TUtcMinute Hour) { return Minute.Start / 60 < Hour; });
    if (It == Minutes.end() ||
        (It != Minutes.begin() && At - (It - 1)->Start / 60 < It->Start / 60 - At))
        --It;
    return It - Minutes.begin();
}

std::string TDayPanel::ItemText(int64_t Item) const {
    if (Item < 0 || static_cast<size_t>(Item) >= S_.DayMinutes.size()) return {};
    const TMinuteRecord& Minute = S_.DayMinutes[static_cast<size_t>(Item)];
    // An hour the clock shows twice: each minute of it with its offset.
    std::string Clock = FormatClock(Minute.Start / 60, Minute.UtcOffset);
    if (HourRepeats(static_cast<int>(FloorMod(Minute.Start / 60 + Minute.UtcOffset, 1440) / 60)))
        Clock += " (" + UtcOffsetName(Minute.UtcOffset) + ")";
    return TrFormat("%s %s: %s Zeichen, %s, Spitzen 1 s / 10 s / 1 min: %s",
                    {FormatDate(*S_.OpenDay), Clock, std::to_string(Minute.Chars),
                     CorrectionsText(Minute.Corrections, Minute.Chars),
                     Rates(S_.Unit, Minute.Peak01, Minute.Peak10, Minute.Peak60)});
}

std::span<const TPanelKey> TDayPanel::Keys() const {
    return DayKeys;
}

TPanelMove TDayPanel::Act(TPanelAction Action, int Amount) {
    const int Last = static_cast<int>(S_.DayMinutes.size()) - 1;
    int Index = S_.MinuteIndex;
    switch (Action) {
        case TPanelAction::Step:
            Index += Amount;
            break;
        case TPanelAction::First:
            Index = 0;
            break;
        case TPanelAction::Last:
            Index = Last;
            break;
        case TPanelAction::StepRow:
        case TPanelAction::StepYear:
        case TPanelAction::Open:
            return {};
    }
    S_.MinuteIndex = std::clamp(Index, 0, std::max(Last, 0));
    return {true, std::nullopt};
}

TPanelMove TDayPanel::Choose(int64_t Item) {
    S_.MinuteIndex = static_cast<int>(Item);
    return {true, std::nullopt};
}

}  // namespace clackwise
