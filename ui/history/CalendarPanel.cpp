#include "ui/history/CalendarPanel.h"

#include <algorithm>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {
namespace {

constexpr TPanelKey CalendarKeys[] = {
    {THistoryKey::Up, TPanelAction::Step, -1},
    {THistoryKey::Down, TPanelAction::Step, 1},
    {THistoryKey::Left, TPanelAction::Step, -7},
    {THistoryKey::Right, TPanelAction::Step, 7},
    {THistoryKey::PageUp, TPanelAction::StepYear, -1},
    {THistoryKey::PageDown, TPanelAction::StepYear, 1},
    {THistoryKey::Home, TPanelAction::First},
    {THistoryKey::End, TPanelAction::Last},
    {THistoryKey::Enter, TPanelAction::Open},
};

}  // namespace

int TCalendarPanel::Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) {
    Line_ = Metrics.Line;
    int Y = Room.Y;
    // The span's total above; weekday names on the left, month names above,
    // 54 columns at most. Its cells grow with the window: as wide as the
    // columns allow and up to about a fifth of the height for the seven rows.
    Header_ = {Room.X, Y, Room.W, Metrics.Line};
    Y += Metrics.Line + 4;
    const int ByWidth = (Room.W - Metrics.DayLabel) / 54,
              ByHeight = (Metrics.Height / 5 - 2 * Metrics.Line) / 7;
    Pitch_ = std::clamp(std::min(ByWidth, ByHeight), 5, 32);
    Cell_ = Pitch_ - std::max(2, Pitch_ / 8);
    Left_ = Room.X + Metrics.DayLabel;
    Top_ = Y + Metrics.Line + FrameOut;
    Box_ = {Room.X, Y, Room.W, Metrics.Line + FrameOut + 7 * Pitch_};
    // Its legend below, clear of the panel's focus frame.
    Legend_ = {Room.X, Box_.Y + Box_.H + FrameOut + 2, Room.W, Metrics.Line};
    return Legend_.Y + Legend_.H - Room.Y;
}

TViewRect TCalendarPanel::CellRect(TDayNumber Day) const {
    const TCalendarCell Cell = CalendarCellOf(S_.Calendar, Day);
    return {Left_ + Cell.Column * Pitch_, Top_ + Cell.Row * Pitch_, Cell_, Cell_};
}

void TCalendarPanel::Paint(TCanvas& Canvas) const {
    // Days after today are not shown, nor counted: a row dated later comes
    // from a wrong clock or a damaged file.
    int64_t SpanChars = 0, Highest = 0;
    int Typed = 0, Later = 0;
    const TDayNumber End = std::min(S_.Calendar.LastDay(), S_.Today) + 1;
    for (auto It = std::lower_bound(
             S_.Days.begin(), S_.Days.end(), S_.Calendar.FirstDay,
             [](const TDayRecord&Row, TDayNumber Wanted) { return Row.Day < Wanted; });
         It != S_.Days.end() && It->Day < End; ++It) {
        SpanChars += It->Chars;
        Highest = std::max(Highest, It->Chars);
        Typed += It->Chars > 0;
    }
    for (auto It = S_.Days.rbegin(); It != S_.Days.rend() && It->Day > S_.Today; ++It)
        Later += It->Chars != 0;
    const std::string Name = S_.YearMode ? std::to_string(S_.Year) : Tr("Letzte 12 Monate"),
                      Chars = FormatCount(SpanChars), Count = std::to_string(Typed);
    std::string Head = Typed == 1 ? TrFormat("%s: %s Zeichen an %s Tag", {Name, Chars, Count})
                                  : TrFormat("%s: %s Zeichen an %s Tagen", {Name, Chars, Count});
    if (!S_.Recording) Head += std::string("   ") + Tr("(Aufzeichnung aus)");
    if (Later > 0)
        Head += std::string("   ") + (Later == 1 ? Tr("(1 Tag nach heute nicht gezählt)")
                                                 : TrFormat("(%s Tage nach heute nicht gezählt)",
                                                            std::to_string(Later)));
    Text(Canvas, Header_.X, Header_.Y, Head, palette::Text);

    // Month names over the columns of their 1st; the month the 12 months
    // begin in over the first column, where it leaves room for the next.
    std::vector<TCalendarMonth> Months = CalendarMonths(S_.Calendar);
    const TCivilDate First = CivilDate(S_.Calendar.FirstDay);
    if (First.Day != 1) {
        const int Next = Months.empty() ? S_.Calendar.Columns : Months.front().Column;
        if (S_.Font.Width(MonthShortName(First.Month)) + 4 <= Next * Pitch_)
            Months.insert(Months.begin(), {First.Month, 0});
    }
    const int Right = Box_.X + Box_.W;
    int LastEnd = -1000;
    for (const TCalendarMonth& Month : Months) {
        const char* Label = MonthShortName(Month.Month);
        const int Width = S_.Font.Width(Label);
        const int X = std::min(Left_ + Month.Column * Pitch_, Right - Width);
        if (X < LastEnd) continue;
        Text(Canvas, X, Box_.Y, Label, palette::DimText);
        LastEnd = X + Width + 4;
    }
    for (int Row : {0, 2, 4})
        Text(Canvas, Box_.X, Top_ + Row * Pitch_ + (Cell_ - Line_) / 2,
             WeekdayShortName(WeekdayOfRow(Row)), palette::DimText);

    for (TDayNumber Day = S_.Calendar.FirstDay; Day < End; ++Day) {
        const TViewRect Cell = CellRect(Day);
        const TDayRecord* Row = S_.DayRow(Day);
        const int Level = Row ? HeatLevel(Row->Chars, Highest) : 0;
        if (Level > 0)
            Canvas.FillRect(Cell.X, Cell.Y, Cell.W, Cell.H, palette::Heat[Level]);
        else
            Frame(Canvas, Cell, 1, palette::EmptyCell);
        if (Day == S_.Today)
            Frame(Canvas, {Cell.X - 1, Cell.Y - 1, Cell.W + 2, Cell.H + 2}, 1, palette::Today);
    }
    if (S_.Focused(Id_) && S_.SelectedDay >= S_.Calendar.FirstDay && S_.SelectedDay < End) {
        // Outside today's frame, so that both show on the same day.
        const TViewRect Cell = CellRect(S_.SelectedDay);
        Frame(Canvas,
              {Cell.X - FrameOut, Cell.Y - FrameOut, Cell.W + 2 * FrameOut, Cell.H + 2 * FrameOut},
              2, palette::Selection);
    }
    PaintFocus(Canvas, S_, Id_, Box_);

    // The legend under the cells; at the right, the key to the other view.
    const int LegendEnd = PaintHeatLegend(
        Canvas, S_.Font, Line_, Legend_, Left_,
        Highest > 0 ? TrFormat("0 – %s Zeichen am Tag", FormatCount(Highest)) : std::string());
    const std::string Hint = !S_.YearMode ? Tr("Bild auf: Kalenderjahre")
                             : S_.Year >= CivilDate(S_.Today).Year
                                 ? Tr("Bild ab: letzte 12 Monate")
                                 : Tr("Bild auf/ab: ein Jahr zurück/vor");
    const int HintX = Legend_.X + Legend_.W - S_.Font.Width(Hint);
    if (HintX >= LegendEnd + 12) Text(Canvas, HintX, Legend_.Y, Hint, palette::DimText);
}

std::optional<int64_t> TCalendarPanel::HitAt(int X, int Y) const {
    if (!Box_.Contains(X, Y) || X < Left_ || Y < Top_) return std::nullopt;
    const TCalendarCell Cell{(X - Left_) / Pitch_, (Y - Top_) / Pitch_};
    if (auto Day = CalendarDayAt(S_.Calendar, Cell); Day && *Day <= S_.Today) return *Day;
    return std::nullopt;
}

std::string TCalendarPanel::ItemText(int64_t Item) const {
    const TDayNumber Day = static_cast<TDayNumber>(Item);
    const TDayRecord* Row = S_.DayRow(Day);
    const std::string Date = FormatLongDate(Day);
    if (!Row || Row->Chars <= 0) return TrFormat("%s: nichts getippt", Date);
    const std::string Rates = clackwise::Rates(S_.Unit, Row->Peak01, Row->Peak10, Row->Peak60);
    const std::optional<double> Net = NetSpeed(Row->Chars, Row->Corrections, Row->ActiveSeconds);
    if (!Net)
        return TrFormat("%s: %s Zeichen in %s, %s, Spitzen 1 s / 10 s / 1 min: %s",
                        {Date, FormatCount(Row->Chars), FormatDuration(Row->ActiveSeconds),
                         CorrectionsText(Row->Corrections, Row->Chars), Rates});
    return TrFormat("%s: %s Zeichen in %s, %s, netto %s, Spitzen 1 s / 10 s / 1 min: %s",
                    {Date, FormatCount(Row->Chars), FormatDuration(Row->ActiveSeconds),
                     CorrectionsText(Row->Corrections, Row->Chars), Speed(S_.Unit, *Net), Rates});
}

std::span<const TPanelKey> TCalendarPanel::Keys() const {
    return CalendarKeys;
}

TPanelMove TCalendarPanel::Act(TPanelAction Action, int Amount) {
    TDayNumber Chosen = S_.SelectedDay;
    switch (Action) {
        case TPanelAction::Step:
            Chosen += Amount;
            break;
        case TPanelAction::StepYear:
            return {S_.StepYear(Amount), std::nullopt};
        case TPanelAction::First:
            Chosen = S_.Calendar.FirstDay;
            break;
        case TPanelAction::Last:
            Chosen = S_.Calendar.LastDay();
            break;
        case TPanelAction::Open:
            return {true, Chosen};
        case TPanelAction::StepRow:
            return {};
    }
    S_.Select(Chosen);
    return {true, std::nullopt};
}

TPanelMove TCalendarPanel::Choose(int64_t Item) {
    S_.Select(static_cast<TDayNumber>(Item));
    return {true, S_.SelectedDay};
}

bool TCalendarPanel::Wheel(int Steps) {
    bool Changed = false;
    for (int I = 0; I < (Steps > 0 ? Steps : -Steps); ++I)
        Changed |= S_.StepYear(Steps > 0 ? -1 : 1);
    return Changed;
}

}  // namespace clackwise
