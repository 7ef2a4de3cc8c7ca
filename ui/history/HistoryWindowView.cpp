#include "ui/history/HistoryWindowView.h"

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {
namespace {

std::string ReadError(const std::exception& Error) {
    return TrFormat("Der Verlauf ließ sich nicht lesen: %s", Error.what());
}

// The status text as its two lines: whole where it fits, else broken after
// the last ", " that leaves the first line inside Width.
std::pair<std::string, std::string> WrapStatus(const std::string& Text, const TCanvasFont& Font,
                                               int Width) {
    if (Font.Width(Text) <= Width) return {Text, {}};
    for (size_t At = Text.rfind(", "); At != std::string::npos && At > 0;
         At = Text.rfind(", ", At - 1))
        if (Font.Width(Text.substr(0, At + 1)) <= Width)
            return {Text.substr(0, At + 1), Text.substr(At + 2)};
    return {Text, {}};
}

}  // namespace

THistoryWindowView::THistoryWindowView(THistorySource& Source, const TCanvasFont& Font)
    : Source_(Source), S_(Font) {}

void THistoryWindowView::Load(TDayNumber Today) {
    const bool First = S_.Today == 0 && S_.Days.empty();
    Refreshing_ = false;
    S_.Today = Today;
    S_.Error.clear();
    // A day opened while its minutes were still being read gets the
    // selection it would have had.
    const bool DayWaited = S_.WaitsDay;
    S_.WaitsLoad = S_.WaitsHours = S_.WaitsDay = false;
    Revision_ = Source_.Revision();
    try {
        S_.Days = Source_.Days(Machine_);
        S_.Bests = PersonalBests(S_.Days, S_.Today);
        ReadRange();
        if (S_.OpenDay) {
            ReadDay(*S_.OpenDay);
            if (DayWaited && !S_.WaitsDay)
                SelectBusiestMinute();
            else
                S_.MinuteIndex = std::clamp(
                    S_.MinuteIndex, 0, std::max(0, static_cast<int>(S_.DayMinutes.size()) - 1));
        }
    } catch (const THistoryPending&) {
        // The whole view waits; the place the user is on stays as it is.
        S_.WaitsLoad = true;
        S_.WaitsDay = DayWaited;
    } catch (const std::exception& Error) {
        S_.Days.clear();
        S_.OpenDay.reset();
        S_.Error = ReadError(Error);
    }
    // A line for the files left out, only while there are some.
    const bool HadProblems = !Problems_.empty();
    Problems_ = Source_.Problems();
    if (HadProblems != Problems_.empty() && L_.Width > 0) Resize(L_.Width, L_.Height);
    if (First) {
        S_.SelectedDay = S_.Today;
        S_.RangeDay = S_.Today;
    }
    if (S_.YearMode)
        S_.ShowYear(std::min(S_.Year, CivilDate(S_.Today).Year));
    else
        S_.ShowLast12Months();
    S_.SelectedDay = std::min(S_.SelectedDay, S_.Today);
    Hover_.reset();
    if (L_.Width > 0) Resize(L_.Width, L_.Height);
}

void THistoryWindowView::Refresh() {
    // Figures already shown stay until the new ones are read whole, so that
    // a change in the folder never blanks the window for the moment of the
    // read; they are never mixed with the new ones.
    if (!Refreshing_ && (S_.ShowsSentence() || Waiting())) {
        Load(S_.Today);
        return;
    }
    THistoryViewState Shown = S_;
    Load(S_.Today);
    Refreshing_ = S_.Error.empty() && (S_.WaitsLoad || S_.WaitsDay ||
                                       (S_.WaitsHours && S_.HoursFrom > S_.RangeDays.To));
    if (!Refreshing_) return;
    S_.Days = std::move(Shown.Days);
    S_.Bests = Shown.Bests;
    S_.RangeDays = Shown.RangeDays;
    S_.Series = std::move(Shown.Series);
    S_.Hours = Shown.Hours;
    S_.HoursFrom = Shown.HoursFrom;
    S_.DayMinutes = std::move(Shown.DayMinutes);
    S_.DayAxis = Shown.DayAxis;
    S_.DayTicks = std::move(Shown.DayTicks);
    S_.Calendar = std::move(Shown.Calendar);
    S_.WaitsLoad = S_.WaitsHours = S_.WaitsDay = false;
    if (L_.Width > 0) Resize(L_.Width, L_.Height);
}

bool THistoryWindowView::Resume() {
    // Figures read with a file that is left out now are not mixed with new ones.
    if (S_.WaitsLoad || Refreshing_ || (S_.Today != 0 && Source_.Revision() != Revision_)) {
        Refresh();
        return true;
    }
    bool Changed = false;
    if (S_.WaitsHours) {
        Changed = true;
        if (S_.HoursFrom > S_.RangeDays.To) {
            ReadHours();
        } else {
            S_.WaitsHours = false;
            ContinueReading();
        }
    }
    if (S_.WaitsDay && S_.OpenDay) {
        Changed = true;
        OpenSelectedDay(*S_.OpenDay);
    }
    return Changed;
}

void THistoryWindowView::SetMachine(const std::string& Machine) {
    Machine_ = Machine;
    if (S_.Today != 0) Load(S_.Today);
}

void THistoryWindowView::SetRange(THistoryRange Range) {
    S_.Range = Range;
    if (S_.WaitsLoad) return;  // read with the day rows
    try {
        ReadRange();
    } catch (const std::exception& Error) {
        S_.Error = ReadError(Error);
    }
}

void THistoryWindowView::ReadRange() {
    S_.RangeDays = RangeDays(S_.Range, S_.Today, S_.Days);
    S_.Series = MakeDailySeries(S_.Days, S_.RangeDays);
    S_.RangeDay = std::clamp(S_.RangeDay, S_.RangeDays.From, S_.RangeDays.To);
    S_.Hours = {};
    S_.HoursFrom = S_.RangeDays.To + 1;
    ReadHours();
}

void THistoryWindowView::ReadHours() {
    // Up to a year is read at once; a longer range a slice at a time, the
    // newest first, so the window goes on answering while years add up.
    S_.WaitsHours = false;
    try {
        if (S_.RangeDays.Count() <= 366) {
            S_.Hours = Source_.HourSums(S_.RangeDays.From, S_.RangeDays.To, Machine_);
            S_.HoursFrom = S_.RangeDays.From;
        } else {
            ReadHourSlice();
        }
    } catch (const THistoryPending&) {
        S_.WaitsHours = true;
    }
}

bool THistoryWindowView::ReadHourSlice() {
    if (S_.HoursFrom <= S_.RangeDays.From) return false;
    const TDayNumber To = S_.HoursFrom - 1;
    const TDayNumber From = std::max(S_.RangeDays.From, To - HourSliceDays + 1);
    const THourSums Slice = Source_.HourSums(From, To, Machine_);
    for (size_t I = 0; I < S_.Hours.Chars.size(); ++I) S_.Hours.Chars[I] += Slice.Chars[I];
    S_.HoursFrom = From;
    return true;
}

bool THistoryWindowView::ContinueReading() {
    if (!ReadsPending() || Waiting()) return false;
    try {
        return ReadHourSlice();
    } catch (const THistoryPending&) {
        S_.WaitsHours = true;
        return false;
    } catch (const std::exception& Error) {
        S_.Error = ReadError(Error);
        return true;
    }
}

// ---- layout

void THistoryWindowView::Resize(int Width, int Height) {
    TLayout Laid;
    Laid.Width = Width;
    Laid.Height = Height;
    Laid.Line = std::max(S_.Font.Height(), 1);
    Laid.DayPlot = S_.WantsDayPlot();
    TPanelMetrics Metrics{Width, Height, Laid.Line};
    // The heatmaps' weekday names, and the plots' scale, share a width.
    for (int Weekday = 0; Weekday < 7; ++Weekday)
        Metrics.DayLabel = std::max(Metrics.DayLabel, S_.Font.Width(WeekdayShortName(Weekday)));
    Metrics.DayLabel += 6;
    Metrics.Gutter = S_.Font.Width(FormatCount(100000)) + 6;
    const int Inner = std::max(Width - 2 * Margin, 0);
    // The status line has room for a second line: a day's numbers with its
    // corrections are longer than the window is wide in some languages.
    const int Status = 2 * Laid.Line + 8 + (Problems_.empty() ? 0 : Laid.Line + 2);

    // Y: the next panel's top; the row of the last panel placed below, which
    // one placed beside shares.
    int Y = Margin, RowTop = Margin, RowBottom = Margin - SectionGap, RowRight = Margin;
    for (size_t I = 0; I < Placements_.size(); ++I) {
        THistoryPanelView& Panel = *Placements_[I].Panel;
        switch (Placements_[I].Place) {
            case TPlace::Below:
                RowTop = RowBottom + SectionGap;
                RowBottom = RowTop + Panel.Layout(Metrics, {Margin, RowTop, Inner});
                RowRight = Margin + Panel.UsedWidth();
                break;
            case TPlace::Beside: {
                const int X = RowRight + BesideGap;
                RowBottom = std::max(
                    RowBottom, RowTop + Panel.Layout(Metrics, {X, RowTop, Margin + Inner - X}));
                RowRight = X + Panel.UsedWidth();
                break;
            }
            case TPlace::Share: {
                // This and the panels after it share what the status lines
                // leave: each its fixed part and a gap, the sharers the rest.
                Y = RowBottom + SectionGap;
                int Left = Height - Margin - Status - Y, Sharers = 0;
                for (size_t Sharer = I; Sharer < Placements_.size(); ++Sharer) {
                    const TPanelHeight H = Placements_[Sharer].Panel->Height(Metrics);
                    Left -= H.Fixed + SectionGap;
                    Sharers += H.Shares;
                }
                const int Share = std::max(Left / std::max(Sharers, 1), 20);
                for (; I < Placements_.size(); ++I) {
                    THistoryPanelView& Sharing = *Placements_[I].Panel;
                    Y += Sharing.Layout(Metrics, {Margin, Y, Inner,
                                                  Sharing.Height(Metrics).Shares ? Share : 0}) +
                         SectionGap;
                }
                break;
            }
        }
    }
    Laid.Status = {Margin, Height - Margin - 2 * Laid.Line - 4, Inner, 2 * Laid.Line + 4};
    Laid.Problems = {Margin, Laid.Status.Y - (Problems_.empty() ? 0 : Laid.Line + 2), Inner,
                     Problems_.empty() ? 0 : Laid.Line + 2};
    L_ = Laid;
}

THistoryPanelView* THistoryWindowView::PanelOf(THistoryPanel Panel) const {
    for (const TPlacement& Placement : Placements_)
        if (Placement.Panel->Id() == Panel) return Placement.Panel;
    return nullptr;
}

TViewRect THistoryWindowView::PanelRect(THistoryPanel Panel) const {
    const THistoryPanelView* Found = PanelOf(Panel);
    return Found ? Found->Rect() : TViewRect{};
}

// ---- painting

void THistoryWindowView::Paint(TCanvas& Canvas) {
    if (Canvas.Width() != L_.Width || Canvas.Height() != L_.Height ||
        S_.WantsDayPlot() != L_.DayPlot)
        Resize(Canvas.Width(), Canvas.Height());
    if (Canvas.Width() == 0) return;
    Canvas.SetFont(&S_.Font);
    if (ShowsSentence()) {
        PaintSentence(Canvas);
        return;
    }
    for (const TPlacement& Placement : Placements_) Placement.Panel->Paint(Canvas);
    if (!Problems_.empty()) {
        // Cut to the line's width: the whole list is ProblemsText().
        std::string Line = ProblemsText();
        if (S_.Font.Width(Line) > L_.Problems.W) {
            while (!Line.empty() && S_.Font.Width(Line + "…") > L_.Problems.W) {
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
    const auto [First, Second] = WrapStatus(StatusText(), S_.Font, L_.Status.W);
    Text(Canvas, L_.Status.X, L_.Status.Y + 1, First, palette::Text);
    if (!Second.empty())
        Text(Canvas, L_.Status.X, L_.Status.Y + L_.Line + 3, Second, palette::Text);
}

std::string THistoryWindowView::ProblemsText() const {
    if (Problems_.empty()) return {};
    // Each file by its name, not its folder: the folder is the history's own.
    std::string Files;
    for (const std::string& Problem : Problems_) {
        const size_t Cause = Problem.find(": ");
        const std::string Path = Problem.substr(0, Cause);
        const size_t Slash = Path.find_last_of("/\\");
        if (!Files.empty()) Files += "; ";
        Files += (Slash == std::string::npos ? Path : Path.substr(Slash + 1)) +
                 (Cause == std::string::npos ? std::string() : Problem.substr(Cause));
    }
    return TrFormat("Nicht gelesen: %s", Files);
}

std::string THistoryWindowView::Sentence() const {
    if (!S_.Error.empty()) return S_.Error;
    if (S_.WaitsLoad) return Tr("Der Verlauf wird gelesen …");
    if (!S_.Recording)
        return Tr(
            "Noch kein Verlauf: Clackwise merkt sich Ihr Tempo erst, wenn Sie die "
            "Aufzeichnung einschalten.");
    return Tr("Noch kein Verlauf: Ihre Tage erscheinen hier, sobald Sie tippen.");
}

void THistoryWindowView::PaintSentence(TCanvas& Canvas) const {
    const std::string Sentence = this->Sentence();
    const int X = std::max((L_.Width - S_.Font.Width(Sentence)) / 2, Margin);
    Text(Canvas, X, L_.Height / 2 - L_.Line, Sentence, palette::Text);
}

// ---- input

std::vector<THistoryPanelView*> THistoryWindowView::TabOrder() const {
    std::vector<THistoryPanelView*> Order;
    for (const TPlacement& Placement : Placements_)
        if (Placement.Panel->Focusable()) Order.push_back(Placement.Panel);
    return Order;
}

void THistoryWindowView::SetFocus(bool HasFocus, bool FromEnd) {
    if (HasFocus && !S_.HasFocus)
        S_.Panel = (FromEnd ? TabOrder().back() : TabOrder().front())->Id();
    S_.HasFocus = HasFocus;
}

bool THistoryWindowView::TabStaysInside(bool Back) const {
    if (ShowsSentence() || !S_.HasFocus) return false;
    const std::vector<THistoryPanelView*> Order = TabOrder();
    auto Here = std::find(Order.begin(), Order.end(), PanelOf(S_.Panel));
    if (Here == Order.end()) return false;
    return Back ? Here != Order.begin() : Here + 1 != Order.end();
}

void THistoryWindowView::ReadDay(TDayNumber Day) {
    S_.OpenDay = Day;
    S_.DayMinutes.clear();
    S_.WaitsDay = false;
    try {
        S_.DayMinutes = Source_.Minutes(Day, Machine_);
    } catch (const THistoryPending&) {
        S_.WaitsDay = true;  // the day's panel says so until they are there
    }
    S_.DayAxis = MakeDayAxis(Day, S_.DayMinutes);
    // The clock's hours by this machine's time zone where it agrees with the
    // rows (it knows when a change happened), else by the rows alone.
    const bool ZoneAgrees =
        !S_.DayMinutes.empty() &&
        LocalUtcOffset(S_.DayMinutes.front().Start / 60) == S_.DayMinutes.front().UtcOffset &&
        LocalUtcOffset(S_.DayMinutes.back().Start / 60) == S_.DayMinutes.back().UtcOffset;
    S_.DayTicks = DayHourTicks(S_.DayAxis,
                               ZoneAgrees ? TOffsetAt(LocalUtcOffset) : RowOffsets(S_.DayMinutes));
}

void THistoryWindowView::OpenSelectedDay(TDayNumber Day) {
    if (Day > S_.Today) return;
    try {
        ReadDay(Day);
    } catch (const std::exception& Error) {
        S_.Error = ReadError(Error);
        return;
    }
    SelectBusiestMinute();
    // The plots make room for the day's (or take it back).
    if (L_.Width > 0 && S_.WantsDayPlot() != L_.DayPlot) Resize(L_.Width, L_.Height);
}

void THistoryWindowView::SelectBusiestMinute() {
    // The minute with the day's most characters is where one looks first.
    S_.MinuteIndex = 0;
    for (size_t I = 0; I < S_.DayMinutes.size(); ++I)
        if (S_.DayMinutes[I].Chars > S_.DayMinutes[static_cast<size_t>(S_.MinuteIndex)].Chars)
            S_.MinuteIndex = static_cast<int>(I);
}

bool THistoryWindowView::Apply(const TPanelMove& Move) {
    if (Move.Open) OpenSelectedDay(*Move.Open);
    return Move.Moved;
}

bool THistoryWindowView::Key(THistoryKey Pressed) {
    if (ShowsSentence() || !S_.HasFocus) return false;
    Hover_.reset();
    if (Pressed == THistoryKey::Tab || Pressed == THistoryKey::BackTab) {
        const std::vector<THistoryPanelView*> Order = TabOrder();
        auto Here = std::find(Order.begin(), Order.end(), PanelOf(S_.Panel));
        if (Here == Order.end()) Here = Order.begin();
        if (Pressed == THistoryKey::Tab ? Here + 1 == Order.end() : Here == Order.begin())
            return false;
        S_.Panel = (Pressed == THistoryKey::Tab ? *(Here + 1) : *(Here - 1))->Id();
        return true;
    }
    THistoryPanelView* Panel = PanelOf(S_.Panel);
    if (!Panel) return false;
    for (const TPanelKey& Step : Panel->Keys())
        if (Step.Key == Pressed) return Apply(Panel->Act(Step.Action, Step.Amount));
    return false;
}

bool THistoryWindowView::Wheel(int Steps) {
    if (ShowsSentence() || Steps == 0) return false;
    Hover_.reset();
    return Calendar_.Wheel(Steps);
}

std::optional<THistoryWindowView::THit> THistoryWindowView::HitAt(int X, int Y) const {
    if (ShowsSentence()) return std::nullopt;
    for (const TPlacement& Placement : Placements_)
        if (const std::optional<int64_t> Item = Placement.Panel->HitAt(X, Y))
            return THit{Placement.Panel->Id(), *Item};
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
    S_.Panel = Hit->Panel;
    Apply(PanelOf(Hit->Panel)->Choose(Hit->Item));
    return true;
}

// ---- texts

std::string THistoryWindowView::StatusText() const {
    if (ShowsSentence()) return Sentence();
    if (Hover_) return PanelOf(Hover_->Panel)->ItemText(Hover_->Item);
    if (!S_.HasFocus)
        return Tr(
            "Tab und die Pfeiltasten wählen aus, Bild auf/ab und das Mausrad wechseln das "
            "Jahr.");
    const THistoryPanelView* Panel = PanelOf(S_.Panel);
    return Panel ? Panel->ItemText(Panel->Selected()) : std::string();
}

}  // namespace clackwise
