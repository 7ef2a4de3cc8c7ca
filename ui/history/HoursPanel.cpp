#include "ui/history/HoursPanel.h"

#include <algorithm>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {
namespace {

constexpr TPanelKey HoursKeys[] = {
    {THistoryKey::Up, TPanelAction::StepRow, -1}, {THistoryKey::Down, TPanelAction::StepRow, 1},
    {THistoryKey::Left, TPanelAction::Step, -1},  {THistoryKey::Right, TPanelAction::Step, 1},
    {THistoryKey::Home, TPanelAction::First},     {THistoryKey::End, TPanelAction::Last},
};

}  // namespace

int THoursPanel::Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) {
    Line_ = Metrics.Line;
    Title_ = {Room.X, Room.Y, Room.W, Metrics.Line};
    const int Y = Room.Y + Metrics.Line + FrameOut + 1;
    PitchX_ = std::clamp((Room.W / 2 - Metrics.DayLabel) / 24, 6, 40);
    PitchY_ = std::clamp(Metrics.Height / 60, 12, std::max(12, PitchX_));
    Left_ = Room.X + Metrics.DayLabel;
    // Below the hours' line, clear of the selection's frame around a cell.
    Top_ = Y + Metrics.Line + 2;
    Box_ = {Room.X, Y, Metrics.DayLabel + 24 * PitchX_, Metrics.Line + 2 + 7 * PitchY_};
    // The legend's scale goes on a line of its own where it would not fit
    // beside the steps (its number is at most eight digits).
    const std::string WidestScale = TrFormat("0 – %s Zeichen", FormatCount(99999999));
    const int LegendLines =
        Metrics.DayLabel + HeatLegendWidth(S_.Font) + 12 + S_.Font.Width(WidestScale) <= Box_.W ? 1
                                                                                                : 2;
    Legend_ = {Room.X, Box_.Y + Box_.H + FrameOut + 2, Box_.W,
               LegendLines * Metrics.Line + (LegendLines - 1) * 2};
    // What stands beside the grid shares the title's line.
    Title_.W = std::max(Box_.W + BesideGap - 12, 0);
    return Legend_.Y + Legend_.H - Room.Y;
}

TViewRect THoursPanel::CellRect(int Row, int Hour) const {
    return {Left_ + Hour * PitchX_, Top_ + Row * PitchY_, PitchX_ - 2, PitchY_ - 2};
}

void THoursPanel::Paint(TCanvas& Canvas) const {
    // While a long range is still being counted, the title says how far; where
    // that does not fit beside the bests, only that it is counting (the
    // status line names the day).
    std::string Title = TrFormat("Wann Sie tippen (%s)", S_.HoursRangeName());
    if (S_.ReadsPending() && S_.Font.Width(Title) > Title_.W)
        Title = TrFormat("Wann Sie tippen (%s)", RangeName(S_.Range) + " …");
    Text(Canvas, Title_.X, Title_.Y, Title, palette::Text);
    int64_t Highest = 0;
    for (int64_t Count : S_.Hours.Chars) Highest = std::max(Highest, Count);
    for (int Hour = 0; Hour < 24; Hour += 6)
        Text(Canvas, Left_ + Hour * PitchX_, Box_.Y, std::to_string(Hour), palette::DimText);
    for (int Row = 0; Row < 7; ++Row) {
        if (Row % 2 == 0)
            Text(Canvas, Box_.X, Top_ + Row * PitchY_ + (PitchY_ - 2 - Line_) / 2,
                 WeekdayShortName(WeekdayOfRow(Row)), palette::DimText);
        for (int Hour = 0; Hour < 24; ++Hour) {
            const TViewRect Cell = CellRect(Row, Hour);
            const int Level = HeatLevel(S_.Hours.At(WeekdayOfRow(Row), Hour), Highest);
            if (Level > 0)
                Canvas.FillRect(Cell.X, Cell.Y, Cell.W, Cell.H, palette::Heat[Level]);
            else
                Frame(Canvas, Cell, 1, palette::EmptyCell);
        }
    }
    if (S_.Focused(Id_)) {
        const TViewRect Cell = CellRect(S_.HourCell / 24, S_.HourCell % 24);
        Frame(Canvas, {Cell.X - 2, Cell.Y - 2, Cell.W + 4, Cell.H + 4}, 2, palette::Selection);
    }
    PaintFocus(Canvas, S_, Id_, Box_);
    PaintHeatLegend(Canvas, S_.Font, Line_, Legend_, Left_,
                    Highest > 0 ? TrFormat("0 – %s Zeichen", FormatCount(Highest)) : std::string());
}

std::optional<int64_t> THoursPanel::HitAt(int X, int Y) const {
    if (!Box_.Contains(X, Y) || X < Left_ || Y < Top_) return std::nullopt;
    const int H = (X - Left_) / PitchX_, Wd = (Y - Top_) / PitchY_;
    if (H < 24 && Wd < 7) return Wd * 24 + H;
    return std::nullopt;
}

std::string THoursPanel::ItemText(int64_t Item) const {
    const int Wd = WeekdayOfRow(static_cast<int>(Item / 24)), H = static_cast<int>(Item % 24);
    // "Montags 9–10 Uhr": the weekday's name with an s is its plural.
    return TrFormat("%ss %s–%s Uhr: %s Zeichen (%s)",
                    {WeekdayName(Wd), std::to_string(H), std::to_string(H + 1),
                     FormatCount(S_.Hours.At(Wd, H)), S_.HoursRangeName()});
}

std::span<const TPanelKey> THoursPanel::Keys() const {
    return HoursKeys;
}

TPanelMove THoursPanel::Act(TPanelAction Action, int Amount) {
    int Wd = S_.HourCell / 24, H = S_.HourCell % 24;
    switch (Action) {
        case TPanelAction::StepRow:
            Wd = std::clamp(Wd + Amount, 0, 6);
            break;
        case TPanelAction::Step:
            H = std::clamp(H + Amount, 0, 23);
            break;
        case TPanelAction::First:
            H = 0;
            break;
        case TPanelAction::Last:
            H = 23;
            break;
        case TPanelAction::StepYear:
        case TPanelAction::Open:
            return {};
    }
    S_.HourCell = Wd * 24 + H;
    return {true, std::nullopt};
}

TPanelMove THoursPanel::Choose(int64_t Item) {
    S_.HourCell = static_cast<int>(Item);
    return {true, std::nullopt};
}

}  // namespace clackwise
