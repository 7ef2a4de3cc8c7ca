#include "ui/history/HistoryWindowView.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"

namespace clackwise {
namespace {

constexpr int Margin = 10;
constexpr int SectionGap = 12;
// The least room between two labels of a time axis.
constexpr int AxisLabelGap = 6;
// How far a focused panel's frame, and a selected calendar cell's, lie
// outside it: the texts around keep clear of them.
constexpr int FrameOut = 3;

void Frame(TCanvas& C, const TViewRect& R, int Thickness, TColor Colour) {
    C.FillRect(R.X, R.Y, R.W, Thickness, Colour);
    C.FillRect(R.X, R.Y + R.H - Thickness, R.W, Thickness, Colour);
    C.FillRect(R.X, R.Y, Thickness, R.H, Colour);
    C.FillRect(R.X + R.W - Thickness, R.Y, Thickness, R.H, Colour);
}

void Text(TCanvas& C, int X, int Y, const std::string& S, TColor Colour) {
    C.SetTextColor(Colour);
    C.WriteText(X, Y, S);
}

void Line(TCanvas& C, int X0, int Y0, int X1, int Y1, TColor Colour) {
    C.SetPenColor(static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8),
                  static_cast<uint8_t>(Colour));
    C.MoveTo(X0, Y0);
    C.LineTo(X1, Y1);
}

// The y of a value on a plot whose top stands for Scale.
int PlotY(const TViewRect& Plot, int64_t Value, int64_t Scale) {
    const int64_t Bottom = Plot.Y + Plot.H - 1;
    if (Scale <= 0) return static_cast<int>(Bottom);
    return static_cast<int>(Bottom - std::min(Value, Scale) * (Plot.H - 1) / Scale);
}

std::string Rates(int32_t R01, int32_t R10, int32_t R60) {
    return TrFormat("%s / %s / %s Zeichen/min",
                    {std::to_string(R01), std::to_string(R10), std::to_string(R60)});
}

// The range inside a title: "Wann Sie tippen (letzte 4 Wochen)".
std::string RangeName(THistoryRange Range) {
    switch (Range) {
        case THistoryRange::FourWeeks:
            return Tr("letzte 4 Wochen");
        case THistoryRange::ThreeMonths:
            return Tr("letzte 3 Monate");
        case THistoryRange::Year:
            return Tr("letztes Jahr");
        case THistoryRange::Everything:
            return Tr("alles");
    }
    return {};
}

std::string PeakText(const THistoryPeak& Peak, TDayNumber Day) {
    if (Peak.Rate <= 0) return Tr("noch keiner");
    const std::string Rate = std::to_string(Peak.Rate);
    if (Peak.At < 0) return TrFormat("%s Zeichen/min am %s", {Rate, FormatDate(Day)});
    return TrFormat("%s Zeichen/min am %s um %s",
                    {Rate, FormatDate(Day), FormatClock(Peak.At, Peak.UtcOffset)});
}

std::string ReadError(const std::exception& E) {
    return TrFormat("Der Verlauf ließ sich nicht lesen: %s", E.what());
}

// "UTC+2", "UTC+5:30", "UTC-3": what tells the two passes of an hour apart
// on the day the clocks go back.
std::string UtcOffsetName(int32_t Offset) {
    const int32_t Abs = Offset < 0 ? -Offset : Offset;
    std::string S = std::string("UTC") + (Offset < 0 ? "-" : "+") + std::to_string(Abs / 60);
    if (Abs % 60 != 0) {
        char Minutes[8];
        std::snprintf(Minutes, sizeof Minutes, ":%02d", static_cast<int>(Abs % 60));
        S += Minutes;
    }
    return S;
}

// A heatmap legend's steps: an empty cell for nothing, then the five heats.
constexpr int LegendSteps = 6;

}  // namespace

THistoryWindowView::THistoryWindowView(THistorySource& Source, const TCanvasFont& Font)
    : Source_(Source), Font_(Font) {}

void THistoryWindowView::Load(TDayNumber Today) {
    const bool First = Today_ == 0 && Days_.empty();
    Today_ = Today;
    Error_.clear();
    // A day opened while its minutes were still being read gets the
    // selection it would have had.
    const bool DayWaited = WaitsDay_;
    WaitsLoad_ = WaitsHours_ = WaitsDay_ = false;
    Revision_ = Source_.Revision();
    try {
        Days_ = Source_.Days(Machine_);
        Bests_ = PersonalBests(Days_, Today_);
        // Day rows that do not name their peak's minute: read those days
        // (at most three) for it.
        std::map<TDayNumber, std::vector<THistoryMinute>> Read;
        const auto Place = [&](THistoryPeak& Peak, TDayNumber Day, int32_t THistoryMinute::*Field) {
            if (Peak.Rate <= 0 || Peak.At >= 0) return;
            auto It = Read.find(Day);
            if (It == Read.end()) It = Read.emplace(Day, Source_.Minutes(Day, Machine_)).first;
            PlacePeakMinute(Peak, It->second, Field);
        };
        Place(Bests_.Best01, Bests_.Best01Day, &THistoryMinute::Best01);
        Place(Bests_.Best10, Bests_.Best10Day, &THistoryMinute::Best10);
        Place(Bests_.Best60, Bests_.Best60Day, &THistoryMinute::Best60);
        ReadRange();
        if (OpenDay_) {
            ReadDay(*OpenDay_);
            if (DayWaited && !WaitsDay_)
                SelectBusiestMinute();
            else
                MinuteIndex_ = std::clamp(MinuteIndex_, 0,
                                          std::max(0, static_cast<int>(DayMinutes_.size()) - 1));
        }
    } catch (const THistoryPending&) {
        // The whole view waits; the place the user is on stays as it is.
        WaitsLoad_ = true;
        WaitsDay_ = DayWaited;
    } catch (const std::exception& E) {
        Days_.clear();
        OpenDay_.reset();
        Error_ = ReadError(E);
    }
    // A line for the files left out, only while there are some.
    const bool HadProblems = !Problems_.empty();
    Problems_ = Source_.Problems();
    if (HadProblems != Problems_.empty() && L_.Width > 0) Resize(L_.Width, L_.Height);
    if (First) {
        SelectedDay_ = Today_;
        RangeDay_ = Today_;
    }
    if (YearMode_)
        ShowYear(std::min(Year_, CivilDate(Today_).Year));
    else
        ShowLast12Months();
    SelectedDay_ = std::min(SelectedDay_, Today_);
    Hover_.reset();
    if (L_.Width > 0) Resize(L_.Width, L_.Height);
}

bool THistoryWindowView::Resume() {
    // Figures read with a file that is left out now are not mixed with new ones.
    if (WaitsLoad_ || (Today_ != 0 && Source_.Revision() != Revision_)) {
        Load(Today_);
        return true;
    }
    bool Changed = false;
    if (WaitsHours_) {
        Changed = true;
        if (HoursFrom_ > RangeDays_.To) {
            ReadHours();
        } else {
            WaitsHours_ = false;
            ContinueReading();
        }
    }
    if (WaitsDay_ && OpenDay_) {
        Changed = true;
        OpenSelectedDay(*OpenDay_);
    }
    return Changed;
}

void THistoryWindowView::SetMachine(const std::string& Machine) {
    Machine_ = Machine;
    if (Today_ != 0) Load(Today_);
}

void THistoryWindowView::SetRange(THistoryRange Range) {
    Range_ = Range;
    if (WaitsLoad_) return;  // read with the day rows
    try {
        ReadRange();
    } catch (const std::exception& E) {
        Error_ = ReadError(E);
    }
}

void THistoryWindowView::ReadRange() {
    RangeDays_ = RangeDays(Range_, Today_, Days_);
    Series_ = MakeDailySeries(Days_, RangeDays_);
    RangeDay_ = std::clamp(RangeDay_, RangeDays_.From, RangeDays_.To);
    Hours_ = {};
    HoursFrom_ = RangeDays_.To + 1;
    ReadHours();
}

void THistoryWindowView::ReadHours() {
    // Up to a year is read at once; a longer range a slice at a time, the
    // newest first, so the window goes on answering while years add up.
    WaitsHours_ = false;
    try {
        if (RangeDays_.Count() <= 366) {
            Hours_ = Source_.HourSums(RangeDays_.From, RangeDays_.To, Machine_);
            HoursFrom_ = RangeDays_.From;
        } else {
            ReadHourSlice();
        }
    } catch (const THistoryPending&) {
        WaitsHours_ = true;
    }
}

bool THistoryWindowView::ReadHourSlice() {
    if (HoursFrom_ <= RangeDays_.From) return false;
    const TDayNumber To = HoursFrom_ - 1;
    const TDayNumber From = std::max(RangeDays_.From, To - HourSliceDays + 1);
    const THourSums Slice = Source_.HourSums(From, To, Machine_);
    for (size_t I = 0; I < Hours_.Chars.size(); ++I) Hours_.Chars[I] += Slice.Chars[I];
    HoursFrom_ = From;
    return true;
}

bool THistoryWindowView::ReadsPending() const {
    return !ShowsSentence() && HoursFrom_ > RangeDays_.From;
}

bool THistoryWindowView::ContinueReading() {
    if (!ReadsPending() || Waiting()) return false;
    try {
        return ReadHourSlice();
    } catch (const THistoryPending&) {
        WaitsHours_ = true;
        return false;
    } catch (const std::exception& E) {
        Error_ = ReadError(E);
        return true;
    }
}

std::string THistoryWindowView::HoursRangeName() const {
    if (!ReadsPending()) return RangeName(Range_);
    if (HoursFrom_ > RangeDays_.To) return TrFormat("%s, wird gelesen …", {RangeName(Range_)});
    return TrFormat("%s, ab %s gezählt …", {RangeName(Range_), FormatDate(HoursFrom_)});
}

const THistoryDay* THistoryWindowView::DayRow(TDayNumber Day) const {
    auto It = std::lower_bound(Days_.begin(), Days_.end(), Day,
                               [](const THistoryDay& D, TDayNumber V) { return D.Day < V; });
    return It != Days_.end() && It->Day == Day ? &*It : nullptr;
}

// ---- layout

void THistoryWindowView::Resize(int Width, int Height) {
    TLayout L;
    L.Width = Width;
    L.Height = Height;
    L.Line = std::max(Font_.Height(), 1);
    L.DayPlot = WantsDayPlot();
    const int Inner = std::max(Width - 2 * Margin, 0);
    int Y = Margin;
    L.Header = {Margin, Y, Inner, L.Line};
    Y += L.Line + 4;

    // Calendar: weekday names on the left, month names above, 54 columns at
    // most. Its cells grow with the window: as wide as the columns allow and
    // up to about a fifth of the height for the seven rows.
    int DayLabel = 0;
    for (int Weekday = 0; Weekday < 7; ++Weekday)
        DayLabel = std::max(DayLabel, Font_.Width(WeekdayShortName(Weekday)));
    DayLabel += 6;
    const int CalByWidth = (Inner - DayLabel) / 54, CalByHeight = (Height / 5 - 2 * L.Line) / 7;
    L.CalPitch = std::clamp(std::min(CalByWidth, CalByHeight), 5, 32);
    L.CalCell = L.CalPitch - std::max(2, L.CalPitch / 8);
    L.CalLeft = Margin + DayLabel;
    L.CalTop = Y + L.Line + FrameOut;
    L.Calendar = {Margin, Y, Inner, L.Line + FrameOut + 7 * L.CalPitch};
    Y += L.Calendar.H + FrameOut + 2;
    // Its legend below, clear of the panel's focus frame.
    L.CalendarLegend = {Margin, Y, Inner, L.Line};
    Y += L.Line + SectionGap;

    // Weekday x hour on the left with its legend below, the personal bests
    // beside it.
    L.HoursTitle = {Margin, Y, Inner, L.Line};
    Y += L.Line + FrameOut + 1;
    L.HourPitchX = std::clamp((Inner / 2 - DayLabel) / 24, 6, 40);
    L.HourPitchY = std::clamp(Height / 60, 12, std::max(12, L.HourPitchX));
    L.HourLeft = Margin + DayLabel;
    // Below the hours' line, clear of the selection's frame around a cell.
    L.HourTop = Y + L.Line + 2;
    L.Hours = {Margin, Y, DayLabel + 24 * L.HourPitchX, L.Line + 2 + 7 * L.HourPitchY};
    // The legend's scale goes on a line of its own where it would not fit
    // beside the steps (its number is at most eight digits).
    const std::string WidestScale = TrFormat("0 – %s Zeichen", FormatCount(99999999));
    const int LegendLines =
        DayLabel + HeatLegendWidth() + 12 + Font_.Width(WidestScale) <= L.Hours.W ? 1 : 2;
    L.HoursLegend = {Margin, L.Hours.Y + L.Hours.H + FrameOut + 2, L.Hours.W,
                     LegendLines * L.Line + (LegendLines - 1) * 2};
    const int BestsX = L.Hours.X + L.Hours.W + 24;
    L.Bests = {BestsX, L.HoursTitle.Y, std::max(Margin + Inner - BestsX, 0), L.Line * 7 + 4};
    L.HoursTitle.W = std::max(BestsX - 12 - Margin, 0);  // the bests' title shares its line
    Y = std::max(L.HoursLegend.Y + L.HoursLegend.H, L.Bests.Y + L.Bests.H) + SectionGap;

    // The plots share a gutter for their scale on the left.
    L.Gutter = Font_.Width(FormatCount(100000)) + 6;
    const int PlotX = Margin + L.Gutter;
    const int PlotW = std::max(Inner - L.Gutter, 1);
    const int Status = L.Line + 6 + (Problems_.empty() ? 0 : L.Line + 2);
    const int Left = Height - Margin - Status - Y;
    // Three plots, each with a title above and labels below; until a day
    // with typing is opened, two, and the day's line says how to open one.
    // A scale's top value stands half a line above its plot: the title stays
    // clear of it.
    const int Head = L.Line + 2 + L.Line / 2, Foot = FrameOut + L.Line;
    const int Plots = L.DayPlot ? 3 : 2, DayLine = L.DayPlot ? 0 : L.Line + SectionGap;
    const int PlotH = std::max((Left - DayLine - Plots * (Head + Foot + SectionGap)) / Plots, 20);
    L.TotalsTitle = {Margin, Y, Inner, L.Line};
    L.Totals = {PlotX, Y + Head, PlotW, PlotH};
    Y = L.Totals.Y + PlotH + Foot + SectionGap;
    L.SpeedTitle = {Margin, Y, Inner, L.Line};
    L.Speed = {PlotX, Y + Head, PlotW, PlotH};
    Y = L.Speed.Y + PlotH + Foot + SectionGap;
    L.DayTitle = {Margin, Y, Inner, L.Line};
    L.Day = L.DayPlot ? TViewRect{PlotX, Y + Head, PlotW, PlotH} : TViewRect{PlotX, Y, PlotW, 0};
    L.Status = {Margin, Height - Margin - L.Line - 2, Inner, L.Line + 2};
    L.Problems = {Margin, L.Status.Y - (Problems_.empty() ? 0 : L.Line + 2), Inner,
                  Problems_.empty() ? 0 : L.Line + 2};
    L_ = L;
}

int THistoryWindowView::HeatLegendWidth() const {
    const int Side = std::max(Font_.Height() * 2 / 3, 4);
    return Font_.Width(Tr("weniger")) + 4 + LegendSteps * (Side + 2) + 2 + Font_.Width(Tr("mehr"));
}

TViewRect THistoryWindowView::PanelRect(THistoryPanel Panel) const {
    switch (Panel) {
        case THistoryPanel::Calendar:
            return L_.Calendar;
        case THistoryPanel::Hours:
            return L_.Hours;
        case THistoryPanel::Totals:
            return L_.Totals;
        case THistoryPanel::Speed:
            return L_.Speed;
        case THistoryPanel::Day:
            return L_.Day;
    }
    return {};
}

TViewRect THistoryWindowView::CalendarCellRect(TDayNumber Day) const {
    const TCalendarCell Cell = CalendarCellOf(Calendar_, Day);
    return {L_.CalLeft + Cell.Column * L_.CalPitch, L_.CalTop + Cell.Row * L_.CalPitch, L_.CalCell,
            L_.CalCell};
}

TViewRect THistoryWindowView::HourCellRect(int Weekday, int Hour) const {
    return {L_.HourLeft + Hour * L_.HourPitchX, L_.HourTop + Weekday * L_.HourPitchY,
            L_.HourPitchX - 2, L_.HourPitchY - 2};
}

// ---- painting

void THistoryWindowView::Paint(TCanvas& Canvas) {
    if (Canvas.Width() != L_.Width || Canvas.Height() != L_.Height || WantsDayPlot() != L_.DayPlot)
        Resize(Canvas.Width(), Canvas.Height());
    if (Canvas.Width() == 0) return;
    Canvas.SetFont(&Font_);
    if (ShowsSentence()) {
        PaintSentence(Canvas);
        return;
    }
    PaintCalendar(Canvas);
    PaintHours(Canvas);
    PaintBests(Canvas);
    PaintTotals(Canvas);
    PaintSpeed(Canvas);
    PaintDay(Canvas);
    if (!Problems_.empty()) {
        // Cut to the line's width: the whole list is ProblemsText().
        std::string Line = ProblemsText();
        if (Font_.Width(Line) > L_.Problems.W) {
            while (!Line.empty() && Font_.Width(Line + "…") > L_.Problems.W) {
                Line.pop_back();
                while (!Line.empty() && (static_cast<unsigned char>(Line.back()) & 0xC0) == 0x80)
                    Line.pop_back();
                if (!Line.empty() && static_cast<unsigned char>(Line.back()) >= 0xC0)
                    Line.pop_back();
            }
            Line += "…";
        }
        Text(Canvas, L_.Problems.X, L_.Problems.Y + 1, Line, palette::DimText);
    }
    Text(Canvas, L_.Status.X, L_.Status.Y + 1, StatusText(), palette::Text);
}

std::string THistoryWindowView::ProblemsText() const {
    if (Problems_.empty()) return {};
    // Each file by its name, not its folder: the folder is the history's own.
    std::string Files;
    for (const std::string& P : Problems_) {
        const size_t Cause = P.find(": ");
        const std::string Path = P.substr(0, Cause);
        const size_t Slash = Path.find_last_of("/\\");
        if (!Files.empty()) Files += "; ";
        Files += (Slash == std::string::npos ? Path : Path.substr(Slash + 1)) +
                 (Cause == std::string::npos ? std::string() : P.substr(Cause));
    }
    return TrFormat("Nicht gelesen: %s", Files);
}

std::string THistoryWindowView::Sentence() const {
    if (!Error_.empty()) return Error_;
    if (WaitsLoad_) return Tr("Der Verlauf wird gelesen …");
    if (!Recording_)
        return Tr(
            "Noch kein Verlauf: Clackwise merkt sich Ihr Tempo erst, wenn Sie die "
            "Aufzeichnung einschalten.");
    return Tr("Noch kein Verlauf: Ihre Tage erscheinen hier, sobald Sie tippen.");
}

void THistoryWindowView::PaintSentence(TCanvas& C) const {
    const std::string S = Sentence();
    const int X = std::max((L_.Width - Font_.Width(S)) / 2, Margin);
    Text(C, X, L_.Height / 2 - L_.Line, S, palette::Text);
}

void THistoryWindowView::PaintFocus(TCanvas& C, THistoryPanel Panel, const TViewRect& R) const {
    if (HasFocus_ && Panel_ == Panel)
        Frame(C, {R.X - FrameOut, R.Y - FrameOut, R.W + 2 * FrameOut, R.H + 2 * FrameOut}, 1,
              palette::FocusFrame);
}

void THistoryWindowView::PaintCalendar(TCanvas& C) const {
    // Days after today are not shown, nor counted: a row dated later comes
    // from a wrong clock or a damaged file.
    int64_t SpanChars = 0, Highest = 0;
    int Typed = 0, Later = 0;
    const TDayNumber End = std::min(Calendar_.LastDay(), Today_) + 1;
    for (auto It = std::lower_bound(Days_.begin(), Days_.end(), Calendar_.FirstDay,
                                    [](const THistoryDay&D, TDayNumber V) { return D.Day < V; });
         It != Days_.end() && It->Day < End; ++It) {
        SpanChars += It->Chars;
        Highest = std::max(Highest, It->Chars);
        Typed += It->Chars > 0;
    }
    for (auto It = Days_.rbegin(); It != Days_.rend() && It->Day > Today_; ++It)
        Later += It->Chars != 0;
    const std::string Name = YearMode_ ? std::to_string(Year_) : Tr("Letzte 12 Monate"),
                      Chars = FormatCount(SpanChars), Count = std::to_string(Typed);
    std::string Head = Typed == 1 ? TrFormat("%s: %s Zeichen an %s Tag", {Name, Chars, Count})
                                  : TrFormat("%s: %s Zeichen an %s Tagen", {Name, Chars, Count});
    if (!Recording_) Head += std::string("   ") + Tr("(Aufzeichnung aus)");
    if (Later > 0)
        Head += std::string("   ") + (Later == 1 ? Tr("(1 Tag nach heute nicht gezählt)")
                                                 : TrFormat("(%s Tage nach heute nicht gezählt)",
                                                            std::to_string(Later)));
    Text(C, L_.Header.X, L_.Header.Y, Head, palette::Text);

    // Month names over the columns of their 1st; the month the 12 months
    // begin in over the first column, where it leaves room for the next.
    std::vector<TCalendarMonth> Months = CalendarMonths(Calendar_);
    const TCivilDate First = CivilDate(Calendar_.FirstDay);
    if (First.Day != 1) {
        const int Next = Months.empty() ? Calendar_.Columns : Months.front().Column;
        if (Font_.Width(MonthShortName(First.Month)) + 4 <= Next * L_.CalPitch)
            Months.insert(Months.begin(), {First.Month, 0});
    }
    const int Right = L_.Calendar.X + L_.Calendar.W;
    int LastEnd = -1000;
    for (const TCalendarMonth& M : Months) {
        const char* Label = MonthShortName(M.Month);
        const int Width = Font_.Width(Label);
        const int X = std::min(L_.CalLeft + M.Column * L_.CalPitch, Right - Width);
        if (X < LastEnd) continue;
        Text(C, X, L_.Calendar.Y, Label, palette::DimText);
        LastEnd = X + Width + 4;
    }
    for (int Row : {0, 2, 4})
        Text(C, Margin, L_.CalTop + Row * L_.CalPitch + (L_.CalCell - L_.Line) / 2,
             WeekdayShortName(Row), palette::DimText);

    for (TDayNumber Day = Calendar_.FirstDay; Day < End; ++Day) {
        const TViewRect R = CalendarCellRect(Day);
        const THistoryDay* Row = DayRow(Day);
        const int Level = Row ? HeatLevel(Row->Chars, Highest) : 0;
        if (Level > 0)
            C.FillRect(R.X, R.Y, R.W, R.H, palette::Heat[Level]);
        else
            Frame(C, R, 1, palette::EmptyCell);
        if (Day == Today_) Frame(C, {R.X - 1, R.Y - 1, R.W + 2, R.H + 2}, 1, palette::Today);
    }
    if (HasFocus_ && Panel_ == THistoryPanel::Calendar && SelectedDay_ >= Calendar_.FirstDay &&
        SelectedDay_ < End) {
        // Outside today's frame, so that both show on the same day.
        const TViewRect R = CalendarCellRect(SelectedDay_);
        Frame(C, {R.X - FrameOut, R.Y - FrameOut, R.W + 2 * FrameOut, R.H + 2 * FrameOut}, 2,
              palette::Selection);
    }
    PaintFocus(C, THistoryPanel::Calendar, L_.Calendar);

    // The legend under the cells; at the right, the key to the other view.
    const int LegendEnd = PaintHeatLegend(
        C, L_.CalendarLegend, L_.CalLeft,
        Highest > 0 ? TrFormat("0 – %s Zeichen am Tag", FormatCount(Highest)) : std::string());
    const std::string Hint = !YearMode_ ? Tr("Bild auf: Kalenderjahre")
                             : Year_ >= CivilDate(Today_).Year
                                 ? Tr("Bild ab: letzte 12 Monate")
                                 : Tr("Bild auf/ab: ein Jahr zurück/vor");
    const int HintX = L_.CalendarLegend.X + L_.CalendarLegend.W - Font_.Width(Hint);
    if (HintX >= LegendEnd + 12) Text(C, HintX, L_.CalendarLegend.Y, Hint, palette::DimText);
}

int THistoryWindowView::PaintHeatLegend(TCanvas& C, const TViewRect& Box, int X,
                                        const std::string& Scale) const {
    const int Side = std::max(L_.Line * 2 / 3, 4), CellY = Box.Y + (L_.Line - Side) / 2;
    const std::string Less = Tr("weniger"), More = Tr("mehr");
    if (X + HeatLegendWidth() > Box.X + Box.W) return X;
    Text(C, X, Box.Y, Less, palette::DimText);
    X += Font_.Width(Less) + 4;
    for (int Level = 0; Level < LegendSteps; ++Level) {
        if (Level == 0)
            Frame(C, {X, CellY, Side, Side}, 1, palette::EmptyCell);
        else
            C.FillRect(X, CellY, Side, Side, palette::Heat[Level]);
        X += Side + 2;
    }
    X += 2;
    Text(C, X, Box.Y, More, palette::DimText);
    X += Font_.Width(More);
    if (Scale.empty()) return X;
    const int ScaleW = Font_.Width(Scale);
    if (X + 12 + ScaleW <= Box.X + Box.W) {
        Text(C, X + 12, Box.Y, Scale, palette::DimText);
        return X + 12 + ScaleW;
    }
    // Under the steps, from where they start.
    const int Below = X - HeatLegendWidth();
    if (Box.H >= 2 * L_.Line && Below + ScaleW <= Box.X + Box.W)
        Text(C, Below, Box.Y + L_.Line + 2, Scale, palette::DimText);
    return X;
}

void THistoryWindowView::PaintHours(TCanvas& C) const {
    // While a long range is still being counted, the title says how far; where
    // that does not fit beside the bests, only that it is counting (the
    // status line names the day).
    std::string Title = TrFormat("Wann Sie tippen (%s)", HoursRangeName());
    if (ReadsPending() && Font_.Width(Title) > L_.HoursTitle.W)
        Title = TrFormat("Wann Sie tippen (%s)", RangeName(Range_) + " …");
    Text(C, L_.HoursTitle.X, L_.HoursTitle.Y, Title, palette::Text);
    int64_t Highest = 0;
    for (int64_t V : Hours_.Chars) Highest = std::max(Highest, V);
    for (int Hour = 0; Hour < 24; Hour += 6)
        Text(C, L_.HourLeft + Hour * L_.HourPitchX, L_.Hours.Y, std::to_string(Hour),
             palette::DimText);
    for (int Wd = 0; Wd < 7; ++Wd) {
        if (Wd % 2 == 0)
            Text(C, Margin, L_.HourTop + Wd * L_.HourPitchY + (L_.HourPitchY - 2 - L_.Line) / 2,
                 WeekdayShortName(Wd), palette::DimText);
        for (int Hour = 0; Hour < 24; ++Hour) {
            const TViewRect R = HourCellRect(Wd, Hour);
            const int Level = HeatLevel(Hours_.At(Wd, Hour), Highest);
            if (Level > 0)
                C.FillRect(R.X, R.Y, R.W, R.H, palette::Heat[Level]);
            else
                Frame(C, R, 1, palette::EmptyCell);
        }
    }
    if (HasFocus_ && Panel_ == THistoryPanel::Hours) {
        const TViewRect R = HourCellRect(HourCell_ / 24, HourCell_ % 24);
        Frame(C, {R.X - 2, R.Y - 2, R.W + 4, R.H + 4}, 2, palette::Selection);
    }
    PaintFocus(C, THistoryPanel::Hours, L_.Hours);
    PaintHeatLegend(C, L_.HoursLegend, L_.HourLeft,
                    Highest > 0 ? TrFormat("0 – %s Zeichen", FormatCount(Highest)) : std::string());
}

void THistoryWindowView::PaintBests(TCanvas& C) const {
    const TPersonalBests& B = Bests_;
    const int X = L_.Bests.X, Step = L_.Line + 1;
    int Y = L_.Bests.Y;
    Text(C, X, Y, Tr("Persönliche Bestwerte"), palette::Text);
    Y += Step + 2;
    Text(C, X, Y, "1 s: " + PeakText(B.Best01, B.Best01Day), palette::Text);
    Y += Step;
    Text(C, X, Y, "10 s: " + PeakText(B.Best10, B.Best10Day), palette::Text);
    Y += Step;
    Text(C, X, Y, "1 min: " + PeakText(B.Best60, B.Best60Day), palette::Text);
    Y += Step;
    Text(C, X, Y,
         TrFormat("Meiste Zeichen: %s am %s",
                  {FormatCount(B.MostChars), FormatDate(B.MostCharsDay)}),
         palette::Text);
    Y += Step;
    const TStreak& S = B.Longest;
    const std::string Length = std::to_string(S.Length);
    Text(C, X, Y,
         S.Length > 1    ? TrFormat("Längste Serie: %s Tage (%s bis %s)",
                                    {Length, FormatDate(S.First), FormatDate(S.Last)})
         : S.Length == 1 ? TrFormat("Längste Serie: %s Tag (%s)", {Length, FormatDate(S.First)})
                         : TrFormat("Längste Serie: %s Tage", Length),
         palette::Text);
    Y += Step;
    Text(C, X, Y,
         TrFormat("Heute: %s Zeichen, 30-Tage-Mittel: %s",
                  {FormatCount(B.TodayChars), FormatCount(B.Last30Average)}),
         palette::Text);
}

void THistoryWindowView::PaintRangeAxis(TCanvas& C, const TViewRect& Plot) const {
    Line(C, Plot.X, Plot.Y + Plot.H, Plot.X + Plot.W, Plot.Y + Plot.H, palette::Axis);
    const int N = RangeDays_.Count();
    int Free = Plot.X;
    for (int I = 0; I < N; ++I) {
        const TDayNumber Day = RangeDays_.From + I;
        const TCivilDate D = CivilDate(Day);
        std::string Label;
        if (N <= 62) {
            if (WeekdayOf(Day) == 0) Label = FormatShortDate(Day);
        } else if (N <= 731) {
            if (D.Day == 1) Label = MonthShortName(D.Month);
        } else if (D.Day == 1 && D.Month == 1) {
            Label = std::to_string(D.Year);
        }
        if (Label.empty()) continue;
        const int X = Plot.X + SpreadStart(I, N, Plot.W), Width = Font_.Width(Label);
        const std::optional<int> At = AxisLabelX(X, Width, Plot.X, Plot.X + Plot.W, Free);
        if (!At) continue;
        Line(C, X, Plot.Y + Plot.H, X, Plot.Y + Plot.H + 3, palette::Axis);
        Text(C, *At, Plot.Y + Plot.H + FrameOut, Label, palette::DimText);
        Free = *At + Width + AxisLabelGap;
    }
}

namespace {

// Grid lines at half and full scale, with their values in the gutter.
void ScaleLines(TCanvas& C, const TViewRect& Plot, int64_t Scale, int LineHeight) {
    for (int64_t V : {Scale / 2, Scale}) {
        const int Y = PlotY(Plot, V, Scale);
        Line(C, Plot.X, Y, Plot.X + Plot.W, Y, palette::Grid);
        const std::string S = FormatCount(V);
        C.SetTextColor(palette::DimText);
        C.WriteText(Plot.X - 4 - C.TextWidth(S), Y - LineHeight / 2, S);
    }
}

// A legend of coloured squares with their names, right-aligned on a title line.
void Legend(TCanvas& C, const TViewRect& Title,
            std::initializer_list<std::pair<TColor, const char*>> Items, int LineHeight) {
    int W = 0;
    for (const auto& [Colour, Name] : Items) W += LineHeight + C.TextWidth(Name) + 12;
    int X = Title.X + Title.W - W;
    for (const auto& [Colour, Name] : Items) {
        C.FillRect(X, Title.Y + LineHeight / 4, LineHeight / 2, LineHeight / 2, Colour);
        X += LineHeight / 2 + 4;
        C.SetTextColor(palette::DimText);
        C.WriteText(X, Title.Y, Name);
        X += C.TextWidth(Name) + 12 + LineHeight / 2 - 4;
    }
}

}  // namespace

void THistoryWindowView::PaintTotals(TCanvas& C) const {
    const TViewRect& P = L_.Totals;
    Text(C, L_.TotalsTitle.X, L_.TotalsTitle.Y, TrFormat("Zeichen pro Tag (%s)", RangeName(Range_)),
         palette::Text);
    Legend(C, L_.TotalsTitle,
           {{palette::Bars, Tr("Tag")}, {palette::Average, Tr("Mittel über 7 Tage")}}, L_.Line);
    const int N = RangeDays_.Count();
    int64_t Highest = 0;
    for (int I = 0; I < N; ++I)
        Highest = std::max({Highest, Series_.Chars[static_cast<size_t>(I)],
                            Series_.Average7[static_cast<size_t>(I)]});
    const int64_t Scale = NiceCeiling(std::max<int64_t>(Highest, 10));
    ScaleLines(C, P, Scale, L_.Line);
    for (int I = 0; I < N; ++I) {
        const int64_t V = Series_.Chars[static_cast<size_t>(I)];
        if (V <= 0) continue;
        const int X0 = P.X + SpreadStart(I, N, P.W), X1 = P.X + SpreadStart(I + 1, N, P.W);
        const int W = X1 - X0 >= 3 ? X1 - X0 - 1 : std::max(X1 - X0, 1);
        const int Y = PlotY(P, V, Scale);
        C.FillRect(X0, Y, W, P.Y + P.H - Y, palette::Bars);
    }
    for (int I = 0; I < N; ++I) {
        const int X = P.X + (SpreadStart(I, N, P.W) + SpreadStart(I + 1, N, P.W)) / 2;
        const int Y = PlotY(P, Series_.Average7[static_cast<size_t>(I)], Scale);
        if (I == 0) C.MoveTo(X, Y);
        C.SetPenColor(240, 228, 66);
        C.LineTo(X, Y);
    }
    if (N == 1) C.FillRect(P.X, PlotY(P, Series_.Average7[0], Scale), P.W, 1, palette::Average);
    if (HasFocus_ && Panel_ == THistoryPanel::Totals) {
        const int I = RangeDay_ - RangeDays_.From;
        const int X0 = P.X + SpreadStart(I, N, P.W), X1 = P.X + SpreadStart(I + 1, N, P.W);
        Frame(C, {X0 - 1, P.Y, std::max(X1 - X0, 1) + 2, P.H}, 1, palette::Selection);
    }
    PaintRangeAxis(C, P);
    PaintFocus(C, THistoryPanel::Totals, P);
}

void THistoryWindowView::PaintSpeed(TCanvas& C) const {
    const TViewRect& P = L_.Speed;
    Text(C, L_.SpeedTitle.X, L_.SpeedTitle.Y, Tr("Tempo: die besten Werte jedes Tages"),
         palette::Text);
    Legend(C, L_.SpeedTitle, {{palette::Rate10, "10 s"}, {palette::Rate60, "1 min"}}, L_.Line);
    const int N = RangeDays_.Count();
    int64_t Highest = 0;
    for (const THistoryDay* D : Series_.Day)
        if (D) Highest = std::max<int64_t>({Highest, D->Best10.Rate, D->Best60.Rate});
    const int64_t Scale = RateCeiling(Highest);
    ScaleLines(C, P, Scale, L_.Line);
    const bool Dots = N * 3 <= P.W;
    for (auto [Colour, Field] : {std::pair{palette::Rate60, &THistoryDay::Best60},
                                 std::pair{palette::Rate10, &THistoryDay::Best10}}) {
        C.SetPenColor(static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8),
                      static_cast<uint8_t>(Colour));
        bool Drawing = false;
        for (int I = 0; I < N; ++I) {
            const THistoryDay* D = Series_.Day[static_cast<size_t>(I)];
            if (!D || D->Chars <= 0) {
                Drawing = false;
                continue;
            }
            const int X = P.X + (SpreadStart(I, N, P.W) + SpreadStart(I + 1, N, P.W)) / 2;
            const int Y = PlotY(P, (D->*Field).Rate, Scale);
            if (Drawing)
                C.LineTo(X, Y);
            else
                C.MoveTo(X, Y);
            if (Dots || !Drawing) C.FillRect(X - 1, Y - 1, 3, 3, Colour);
            C.MoveTo(X, Y);
            Drawing = true;
        }
    }
    if (HasFocus_ && Panel_ == THistoryPanel::Speed) {
        const int I = RangeDay_ - RangeDays_.From;
        const int X0 = P.X + SpreadStart(I, N, P.W), X1 = P.X + SpreadStart(I + 1, N, P.W);
        Frame(C, {X0 - 1, P.Y, std::max(X1 - X0, 1) + 2, P.H}, 1, palette::Selection);
    }
    PaintRangeAxis(C, P);
    PaintFocus(C, THistoryPanel::Speed, P);
}

void THistoryWindowView::PaintDay(TCanvas& C) const {
    const TViewRect& P = L_.Day;
    if (!OpenDay_) {
        Text(C, L_.DayTitle.X, L_.DayTitle.Y,
             Tr("Ein Tag: klicken Sie auf einen Tag, oder wählen Sie ihn und drücken Sie die "
                "Eingabetaste."),
             palette::DimText);
        return;
    }
    if (WaitsDay_) {
        Text(C, L_.DayTitle.X, L_.DayTitle.Y,
             TrFormat("%s: wird gelesen …", {FormatLongDate(*OpenDay_)}), palette::DimText);
        return;
    }
    if (DayMinutes_.empty()) {  // a day without typing has no axes to show
        Text(C, L_.DayTitle.X, L_.DayTitle.Y,
             TrFormat("%s: nichts getippt", FormatLongDate(*OpenDay_)), palette::Text);
        return;
    }
    const std::string Title =
        DayAxis_.Length == 1440
            ? TrFormat("%s: jede Minute", FormatLongDate(*OpenDay_))
            : TrFormat("%s: jede Minute (%s Stunden)",
                       {FormatLongDate(*OpenDay_), std::to_string(DayAxis_.Length / 60)});
    Text(C, L_.DayTitle.X, L_.DayTitle.Y, Title, palette::Text);
    Legend(C, L_.DayTitle,
           {{palette::Bars, Tr("Zeichen")},
            {palette::Rate01, "1 s"},
            {palette::Rate10, "10 s"},
            {palette::Rate60, "1 min"}},
           L_.Line);
    int64_t Highest = 0;
    for (const THistoryMinute& M : DayMinutes_)
        Highest = std::max<int64_t>({Highest, M.Chars, M.Best01, M.Best10, M.Best60});
    const int64_t Scale = RateCeiling(Highest);
    // The main graph's grid: a line every 100 chars/min, while they stay apart.
    const int64_t Step = Scale / 100 <= P.H / 4 ? 100 : Scale / 4;
    for (int64_t V = Step; V <= Scale; V += Step) {
        const int Y = PlotY(P, V, Scale);
        Line(C, P.X, Y, P.X + P.W, Y, palette::Grid);
    }
    const std::string Top = FormatCount(Scale);
    Text(C, P.X - 4 - Font_.Width(Top), P.Y - L_.Line / 2, Top, palette::DimText);
    const auto XOf = [&](TUtcMinute Minute) {
        return P.X + static_cast<int>((Minute - DayAxis_.Start) * P.W / DayAxis_.Length);
    };
    const int MinuteW = std::max(P.W / DayAxis_.Length, 1);
    for (const THistoryMinute& M : DayMinutes_) {
        const int Y = PlotY(P, M.Chars, Scale);
        C.FillRect(XOf(M.Minute), Y, MinuteW, P.Y + P.H - Y, palette::Bars);
    }
    for (auto [Colour, Field] : {std::pair{palette::Rate60, &THistoryMinute::Best60},
                                 std::pair{palette::Rate10, &THistoryMinute::Best10},
                                 std::pair{palette::Rate01, &THistoryMinute::Best01}}) {
        C.SetPenColor(static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8),
                      static_cast<uint8_t>(Colour));
        TUtcMinute Previous = -2;
        for (const THistoryMinute& M : DayMinutes_) {
            const int X = XOf(M.Minute), Y = PlotY(P, M.*Field, Scale);
            if (M.Minute == Previous + 1) {
                C.LineTo(X, Y);
            } else {
                C.FillRect(X, Y, 1, 1, Colour);
                C.MoveTo(X, Y);
            }
            Previous = M.Minute;
        }
    }
    // Hour ticks every three elapsed hours, with the clock's hour then, and
    // both passes of an hour the clock shows twice.
    Line(C, P.X, P.Y + P.H, P.X + P.W, P.Y + P.H, palette::Axis);
    int Free = P.X;
    for (const THourTick& T : DayTicks_) {
        if (T.Elapsed % 180 != 0 && !HourRepeats(T.LocalHour)) continue;
        const int X = P.X + static_cast<int>(int64_t{T.Elapsed} * P.W / DayAxis_.Length);
        char Hour[8];
        std::snprintf(Hour, sizeof Hour, "%02d", T.LocalHour);
        const int Width = Font_.Width(Hour);
        const std::optional<int> At = AxisLabelX(X, Width, P.X, P.X + P.W, Free);
        if (!At) continue;
        Line(C, X, P.Y + P.H, X, P.Y + P.H + 3, palette::Axis);
        Text(C, *At, P.Y + P.H + FrameOut, Hour, palette::DimText);
        Free = *At + Width + AxisLabelGap;
    }
    if (HasFocus_ && Panel_ == THistoryPanel::Day && !DayMinutes_.empty()) {
        const int X = XOf(DayMinutes_[static_cast<size_t>(MinuteIndex_)].Minute);
        Frame(C, {X - 1, P.Y, MinuteW + 2, P.H}, 1, palette::Selection);
    }
    PaintFocus(C, THistoryPanel::Day, P);
}

// ---- input

std::vector<THistoryPanel> THistoryWindowView::Panels() const {
    std::vector<THistoryPanel> P = {THistoryPanel::Calendar, THistoryPanel::Hours,
                                    THistoryPanel::Totals, THistoryPanel::Speed};
    if (OpenDay_) P.push_back(THistoryPanel::Day);
    return P;
}

void THistoryWindowView::SetFocus(bool HasFocus, bool FromEnd) {
    if (HasFocus && !HasFocus_) Panel_ = FromEnd ? Panels().back() : Panels().front();
    HasFocus_ = HasFocus;
}

bool THistoryWindowView::TabStaysInside(bool Back) const {
    if (ShowsSentence() || !HasFocus_) return false;
    const std::vector<THistoryPanel> Order = Panels();
    auto Here = std::find(Order.begin(), Order.end(), Panel_);
    if (Here == Order.end()) return false;
    return Back ? Here != Order.begin() : Here + 1 != Order.end();
}

void THistoryWindowView::ShowYear(int Year) {
    YearMode_ = true;
    Year_ = std::clamp(Year, 1971, 9998);
    Calendar_ = MakeCalendarYear(Year_);
}

void THistoryWindowView::ShowLast12Months() {
    YearMode_ = false;
    Year_ = CivilDate(Today_).Year;
    Calendar_ = MakeLast12Months(Today_);
    SelectedDay_ = std::clamp(SelectedDay_, Calendar_.FirstDay, Today_);
}

void THistoryWindowView::Select(TDayNumber Day) {
    // Nothing after today can be chosen; a day before the 12 months shows
    // its calendar year.
    SelectedDay_ = std::min(Day, Today_);
    if (!YearMode_ && SelectedDay_ >= Calendar_.FirstDay) return;
    const int Year = CivilDate(SelectedDay_).Year;
    if (!YearMode_ || Year != Year_) ShowYear(Year);
}

bool THistoryWindowView::StepYear(int Direction) {
    const int ThisYear = CivilDate(Today_).Year;
    if (!YearMode_) {
        if (Direction > 0) return false;
        ShowYear(CivilDate(SelectedDay_).Year);
        return true;
    }
    if (Direction > 0 && Year_ >= ThisYear) {
        ShowLast12Months();
        return true;
    }
    const int Year = Year_ + Direction;
    if (Year < 1971) return false;
    SelectedDay_ = std::min(SameDayIn(SelectedDay_, Year), Today_);
    ShowYear(Year);
    return true;
}

bool THistoryWindowView::HourRepeats(int LocalHour) const {
    int Seen = 0;
    for (const THourTick& T : DayTicks_) Seen += T.LocalHour == LocalHour;
    return Seen > 1;
}

void THistoryWindowView::ReadDay(TDayNumber Day) {
    OpenDay_ = Day;
    DayMinutes_.clear();
    WaitsDay_ = false;
    try {
        DayMinutes_ = Source_.Minutes(Day, Machine_);
    } catch (const THistoryPending&) {
        WaitsDay_ = true;  // the day's panel says so until they are there
    }
    DayAxis_ = MakeDayAxis(Day, DayMinutes_);
    // The clock's hours by this machine's time zone where it agrees with the
    // rows (it knows when a change happened), else by the rows alone.
    const bool ZoneAgrees =
        !DayMinutes_.empty() &&
        LocalUtcOffset(DayMinutes_.front().Minute) == DayMinutes_.front().UtcOffset &&
        LocalUtcOffset(DayMinutes_.back().Minute) == DayMinutes_.back().UtcOffset;
    DayTicks_ =
        DayHourTicks(DayAxis_, ZoneAgrees ? TOffsetAt(LocalUtcOffset) : RowOffsets(DayMinutes_));
}

void THistoryWindowView::OpenSelectedDay(TDayNumber Day) {
    if (Day > Today_) return;
    try {
        ReadDay(Day);
    } catch (const std::exception& E) {
        Error_ = ReadError(E);
        return;
    }
    SelectBusiestMinute();
    // The plots make room for the day's (or take it back).
    if (L_.Width > 0 && WantsDayPlot() != L_.DayPlot) Resize(L_.Width, L_.Height);
}

void THistoryWindowView::SelectBusiestMinute() {
    // The minute with the day's most characters is where one looks first.
    MinuteIndex_ = 0;
    for (size_t I = 0; I < DayMinutes_.size(); ++I)
        if (DayMinutes_[I].Chars > DayMinutes_[static_cast<size_t>(MinuteIndex_)].Chars)
            MinuteIndex_ = static_cast<int>(I);
}

bool THistoryWindowView::Key(THistoryKey K) {
    if (ShowsSentence() || !HasFocus_) return false;
    Hover_.reset();
    const std::vector<THistoryPanel> Order = Panels();
    auto Here = std::find(Order.begin(), Order.end(), Panel_);
    if (Here == Order.end()) Here = Order.begin();
    if (K == THistoryKey::Tab || K == THistoryKey::BackTab) {
        if (K == THistoryKey::Tab ? Here + 1 == Order.end() : Here == Order.begin()) return false;
        Panel_ = K == THistoryKey::Tab ? *(Here + 1) : *(Here - 1);
        return true;
    }
    switch (Panel_) {
        case THistoryPanel::Calendar: {
            TDayNumber D = SelectedDay_;
            switch (K) {
                case THistoryKey::Up:
                    D -= 1;
                    break;
                case THistoryKey::Down:
                    D += 1;
                    break;
                case THistoryKey::Left:
                    D -= 7;
                    break;
                case THistoryKey::Right:
                    D += 7;
                    break;
                case THistoryKey::PageUp:
                    return StepYear(-1);
                case THistoryKey::PageDown:
                    return StepYear(1);
                case THistoryKey::Home:
                    D = Calendar_.FirstDay;
                    break;
                case THistoryKey::End:
                    D = Calendar_.LastDay();
                    break;
                case THistoryKey::Enter:
                    OpenSelectedDay(D);
                    return true;
                default:
                    return false;
            }
            Select(D);
            return true;
        }
        case THistoryPanel::Hours: {
            int Wd = HourCell_ / 24, H = HourCell_ % 24;
            switch (K) {
                case THistoryKey::Up:
                    Wd = std::max(Wd - 1, 0);
                    break;
                case THistoryKey::Down:
                    Wd = std::min(Wd + 1, 6);
                    break;
                case THistoryKey::Left:
                    H = std::max(H - 1, 0);
                    break;
                case THistoryKey::Right:
                    H = std::min(H + 1, 23);
                    break;
                case THistoryKey::Home:
                    H = 0;
                    break;
                case THistoryKey::End:
                    H = 23;
                    break;
                default:
                    return false;
            }
            HourCell_ = Wd * 24 + H;
            return true;
        }
        case THistoryPanel::Totals:
        case THistoryPanel::Speed: {
            TDayNumber D = RangeDay_;
            switch (K) {
                case THistoryKey::Left:
                    D -= 1;
                    break;
                case THistoryKey::Right:
                    D += 1;
                    break;
                case THistoryKey::PageUp:
                    D -= 7;
                    break;
                case THistoryKey::PageDown:
                    D += 7;
                    break;
                case THistoryKey::Home:
                    D = RangeDays_.From;
                    break;
                case THistoryKey::End:
                    D = RangeDays_.To;
                    break;
                case THistoryKey::Enter:
                    OpenSelectedDay(D);
                    return true;
                default:
                    return false;
            }
            RangeDay_ = std::clamp(D, RangeDays_.From, RangeDays_.To);
            return true;
        }
        case THistoryPanel::Day: {
            const int Last = static_cast<int>(DayMinutes_.size()) - 1;
            int I = MinuteIndex_;
            switch (K) {
                case THistoryKey::Left:
                    I -= 1;
                    break;
                case THistoryKey::Right:
                    I += 1;
                    break;
                case THistoryKey::PageUp:
                    I -= 10;
                    break;
                case THistoryKey::PageDown:
                    I += 10;
                    break;
                case THistoryKey::Home:
                    I = 0;
                    break;
                case THistoryKey::End:
                    I = Last;
                    break;
                default:
                    return false;
            }
            MinuteIndex_ = std::clamp(I, 0, std::max(Last, 0));
            return true;
        }
    }
    return false;
}

bool THistoryWindowView::Wheel(int Steps) {
    if (ShowsSentence() || Steps == 0) return false;
    bool Changed = false;
    for (int I = 0; I < (Steps > 0 ? Steps : -Steps); ++I) Changed |= StepYear(Steps > 0 ? -1 : 1);
    Hover_.reset();
    return Changed;
}

std::optional<THistoryWindowView::THit> THistoryWindowView::HitAt(int X, int Y) const {
    if (ShowsSentence()) return std::nullopt;
    if (L_.Calendar.Contains(X, Y) && X >= L_.CalLeft && Y >= L_.CalTop) {
        const TCalendarCell Cell{(X - L_.CalLeft) / L_.CalPitch, (Y - L_.CalTop) / L_.CalPitch};
        if (auto Day = CalendarDayAt(Calendar_, Cell); Day && *Day <= Today_)
            return THit{THistoryPanel::Calendar, *Day};
    }
    if (L_.Hours.Contains(X, Y) && X >= L_.HourLeft && Y >= L_.HourTop) {
        const int H = (X - L_.HourLeft) / L_.HourPitchX, Wd = (Y - L_.HourTop) / L_.HourPitchY;
        if (H < 24 && Wd < 7) return THit{THistoryPanel::Hours, Wd * 24 + H};
    }
    for (THistoryPanel Panel : {THistoryPanel::Totals, THistoryPanel::Speed}) {
        const TViewRect& P = Panel == THistoryPanel::Totals ? L_.Totals : L_.Speed;
        if (!P.Contains(X, Y)) continue;
        const int I = SpreadIndexAt(X - P.X, RangeDays_.Count(), P.W);
        if (I >= 0) return THit{Panel, RangeDays_.From + I};
    }
    if (OpenDay_ && L_.Day.Contains(X, Y) && !DayMinutes_.empty()) {
        // The nearest minute row to the pointer.
        const TUtcMinute At = DayAxis_.Start + int64_t{X - L_.Day.X} * DayAxis_.Length / L_.Day.W;
        auto It =
            std::lower_bound(DayMinutes_.begin(), DayMinutes_.end(), At,
                             [](const THistoryMinute& M, TUtcMinute V) { return M.Minute < V; });
        if (It == DayMinutes_.end() ||
            (It != DayMinutes_.begin() && At - (It - 1)->Minute < It->Minute - At))
            --It;
        return THit{THistoryPanel::Day, It - DayMinutes_.begin()};
    }
    return std::nullopt;
}

bool THistoryWindowView::MouseMove(int X, int Y) {
    const std::optional<THit> Hit = HitAt(X, Y);
    const bool Changed = Hit.has_value() != Hover_.has_value() ||
                         (Hit && (Hit->Panel != Hover_->Panel || Hit->Item != Hover_->Item));
    Hover_ = Hit;
    return Changed;
}

bool THistoryWindowView::MouseLeave() {
    const bool Changed = Hover_.has_value();
    Hover_.reset();
    return Changed;
}

bool THistoryWindowView::Click(int X, int Y) {
    const std::optional<THit> Hit = HitAt(X, Y);
    if (!Hit) return false;
    Panel_ = Hit->Panel;
    switch (Hit->Panel) {
        case THistoryPanel::Calendar:
            Select(static_cast<TDayNumber>(Hit->Item));
            OpenSelectedDay(SelectedDay_);
            break;
        case THistoryPanel::Hours:
            HourCell_ = static_cast<int>(Hit->Item);
            break;
        case THistoryPanel::Totals:
        case THistoryPanel::Speed:
            RangeDay_ = static_cast<TDayNumber>(Hit->Item);
            OpenSelectedDay(RangeDay_);
            break;
        case THistoryPanel::Day:
            MinuteIndex_ = static_cast<int>(Hit->Item);
            break;
    }
    return true;
}

// ---- texts

std::string THistoryWindowView::ItemText(const THit& Hit) const {
    switch (Hit.Panel) {
        case THistoryPanel::Calendar:
        case THistoryPanel::Speed: {
            const TDayNumber Day = static_cast<TDayNumber>(Hit.Item);
            const THistoryDay* D = DayRow(Day);
            const std::string Date = FormatLongDate(Day);
            if (!D || D->Chars <= 0) return TrFormat("%s: nichts getippt", Date);
            if (Hit.Panel == THistoryPanel::Speed)
                return TrFormat(
                    "%s: beste Minute %s, beste 10 s %s Zeichen/min",
                    {Date, std::to_string(D->Best60.Rate), std::to_string(D->Best10.Rate)});
            return TrFormat("%s: %s Zeichen in %s, Spitzen 1 s / 10 s / 1 min: %s",
                            {Date, FormatCount(D->Chars), FormatDuration(D->ActiveSeconds),
                             Rates(D->Best01.Rate, D->Best10.Rate, D->Best60.Rate)});
        }
        case THistoryPanel::Hours: {
            const int Wd = static_cast<int>(Hit.Item / 24), H = static_cast<int>(Hit.Item % 24);
            // "Montags 9–10 Uhr": the weekday's name with an s is its plural.
            return TrFormat("%ss %s–%s Uhr: %s Zeichen (%s)",
                            {WeekdayName(Wd), std::to_string(H), std::to_string(H + 1),
                             FormatCount(Hours_.At(Wd, H)), HoursRangeName()});
        }
        case THistoryPanel::Totals: {
            const TDayNumber Day = static_cast<TDayNumber>(Hit.Item);
            const size_t I = static_cast<size_t>(Day - RangeDays_.From);
            if (I >= Series_.Chars.size()) return {};
            return TrFormat("%s: %s Zeichen, Mittel über 7 Tage %s",
                            {FormatLongDate(Day), FormatCount(Series_.Chars[I]),
                             FormatCount(Series_.Average7[I])});
        }
        case THistoryPanel::Day: {
            if (Hit.Item < 0 || static_cast<size_t>(Hit.Item) >= DayMinutes_.size()) return {};
            const THistoryMinute& M = DayMinutes_[static_cast<size_t>(Hit.Item)];
            // An hour the clock shows twice: each minute of it with its offset.
            std::string Clock = FormatClock(M.Minute, M.UtcOffset);
            if (HourRepeats(static_cast<int>(FloorMod(M.Minute + M.UtcOffset, 1440) / 60)))
                Clock += " (" + UtcOffsetName(M.UtcOffset) + ")";
            return TrFormat("%s %s: %s Zeichen, Spitzen 1 s / 10 s / 1 min: %s",
                            {FormatDate(*OpenDay_), Clock, std::to_string(M.Chars),
                             Rates(M.Best01, M.Best10, M.Best60)});
        }
    }
    return {};
}

std::string THistoryWindowView::StatusText() const {
    if (ShowsSentence()) return Sentence();
    if (Hover_) return ItemText(*Hover_);
    if (!HasFocus_)
        return Tr(
            "Tab und die Pfeiltasten wählen aus, Bild auf/ab und das Mausrad wechseln das "
            "Jahr.");
    switch (Panel_) {
        case THistoryPanel::Calendar:
            return ItemText({Panel_, SelectedDay_});
        case THistoryPanel::Hours:
            return ItemText({Panel_, HourCell_});
        case THistoryPanel::Totals:
        case THistoryPanel::Speed:
            return ItemText({Panel_, RangeDay_});
        case THistoryPanel::Day:
            return ItemText({Panel_, MinuteIndex_});
    }
    return {};
}

}  // namespace clackwise
