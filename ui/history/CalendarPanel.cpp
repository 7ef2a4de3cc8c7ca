#include "ui/history/CalendarPanel.h"

#include <algorithm>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {
namespace {

// The same date in another year; 29 February becomes the 28th.
TDayNumber SameDayIn(TDayNumber Day, int Year) {
    const TCivilDate C = CivilDate(Day);
    return DayNumber(Year, C.Month, C.Month == 2 && C.Day == 29 && !IsLeapYear(Year) ? 28 : C.Day);
}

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

int TCalendarPanel::Layout(const TPanelMetrics& M, const TPanelRoom& Room) {
    Line_ = M.Line;
    int Y = Room.Y;
    // The year's total above; weekday names on the left, month names above,
    // 54 columns at most.
    Header_ = {Room.X, Y, Room.W, M.Line};
    Y += M.Line + 4;
    Pitch_ = std::clamp((Room.W - M.DayLabel) / 54, 5, 14);
    Cell_ = Pitch_ - 2;
    Left_ = Room.X + M.DayLabel;
    Top_ = Y + M.Line + FrameOut;
    Box_ = {Room.X, Y, Room.W, M.Line + FrameOut + 7 * Pitch_};
    return Box_.Y + Box_.H - Room.Y;
}

TViewRect TCalendarPanel::CellRect(TDayNumber Day) const {
    const TCalendarCell Cell = CalendarCellOf(S.Calendar, Day);
    return {Left_ + Cell.Column * Pitch_, Top_ + Cell.Row * Pitch_, Cell_, Cell_};
}

void TCalendarPanel::Paint(TCanvas& C) const {
    int64_t YearChars = 0, Highest = 0;
    int Typed = 0;
    const TDayNumber End = S.Calendar.FirstDay + S.Calendar.DayCount;
    for (auto It = std::lower_bound(S.Days.begin(), S.Days.end(), S.Calendar.FirstDay,
                                    [](const THistoryDay&D, TDayNumber V) { return D.Day < V; });
         It != S.Days.end() && It->Day < End; ++It) {
        YearChars += It->Chars;
        Highest = std::max(Highest, It->Chars);
        Typed += It->Chars > 0;
    }
    const std::string Year = std::to_string(S.Year), Chars = FormatCount(YearChars),
                      Count = std::to_string(Typed);
    std::string Head = Typed == 1 ? TrFormat("%s: %s Zeichen an %s Tag", {Year, Chars, Count})
                                  : TrFormat("%s: %s Zeichen an %s Tagen", {Year, Chars, Count});
    if (!S.Recording) Head += std::string("   ") + Tr("(Aufzeichnung aus)");
    Text(C, Header_.X, Header_.Y, Head, palette::Text);

    const std::vector<int> Months = CalendarMonthColumns(S.Calendar);
    int LastEnd = -1000;
    for (int M = 0; M < 12; ++M) {
        const int X = Left_ + Months[static_cast<size_t>(M)] * Pitch_;
        if (X < LastEnd) continue;
        Text(C, X, Box_.Y, MonthShortName(M + 1), palette::DimText);
        LastEnd = X + S.Font.Width(MonthShortName(M + 1)) + 4;
    }
    for (int Row : {0, 2, 4})
        Text(C, Box_.X, Top_ + Row * Pitch_ + (Cell_ - Line_) / 2, WeekdayShortName(Row),
             palette::DimText);

    for (TDayNumber Day = S.Calendar.FirstDay; Day < End; ++Day) {
        const TViewRect R = CellRect(Day);
        const THistoryDay* Row = S.DayRow(Day);
        const int Level = Row ? HeatLevel(Row->Chars, Highest) : 0;
        if (Level > 0)
            C.FillRect(R.X, R.Y, R.W, R.H, palette::Heat[Level]);
        else if (Day <= S.Today)
            Frame(C, R, 1, palette::EmptyCell);
        if (Day == S.Today) Frame(C, {R.X - 1, R.Y - 1, R.W + 2, R.H + 2}, 1, palette::Today);
    }
    if (S.Focused(Id_) && S.SelectedDay >= S.Calendar.FirstDay && S.SelectedDay < End) {
        // Outside today's frame, so that both show on the same day.
        const TViewRect R = CellRect(S.SelectedDay);
        Frame(C, {R.X - FrameOut, R.Y - FrameOut, R.W + 2 * FrameOut, R.H + 2 * FrameOut}, 2,
              palette::Selection);
    }
    PaintFocus(C, S, Id_, Box_);
}

std::optional<int64_t> TCalendarPanel::HitAt(int X, int Y) const {
    if (!Box_.Contains(X, Y) || X < Left_ || Y < Top_) return std::nullopt;
    const TCalendarCell Cell{(X - Left_) / Pitch_, (Y - Top_) / Pitch_};
    if (auto Day = CalendarDayAt(S.Calendar, Cell)) return *Day;
    return std::nullopt;
}

std::string TCalendarPanel::ItemText(int64_t Item) const {
    const TDayNumber Day = static_cast<TDayNumber>(Item);
    const THistoryDay* D = S.DayRow(Day);
    const std::string Date = FormatLongDate(Day);
    if (!D || D->Chars <= 0) return TrFormat("%s: nichts getippt", Date);
    return TrFormat("%s: %s Zeichen in %s, Spitzen 1 s / 10 s / 1 min: %s",
                    {Date, FormatCount(D->Chars), FormatDuration(D->ActiveSeconds),
                     Rates(D->Best01.Rate, D->Best10.Rate, D->Best60.Rate)});
}

std::span<const TPanelKey> TCalendarPanel::Keys() const {
    return CalendarKeys;
}

TPanelMove TCalendarPanel::Act(TPanelAction Action, int Amount) {
    TDayNumber D = S.SelectedDay;
    const TCivilDate C = CivilDate(D);
    switch (Action) {
        case TPanelAction::Step:
            D += Amount;
            break;
        case TPanelAction::StepYear:
            D = SameDayIn(D, C.Year + Amount);
            break;
        case TPanelAction::First:
            D = DayNumber(C.Year, 1, 1);
            break;
        case TPanelAction::Last:
            D = DayNumber(C.Year, 12, 31);
            break;
        case TPanelAction::Open:
            return {true, D};
        case TPanelAction::StepRow:
            return {};
    }
    S.Select(D);
    return {true, std::nullopt};
}

TPanelMove TCalendarPanel::Choose(int64_t Item) {
    S.Select(static_cast<TDayNumber>(Item));
    return {true, S.SelectedDay};
}

bool TCalendarPanel::Wheel(int Steps) {
    S.ShowYear(S.Year - Steps);
    S.SelectedDay = SameDayIn(S.SelectedDay, S.Year);
    return true;
}

}  // namespace clackwise
