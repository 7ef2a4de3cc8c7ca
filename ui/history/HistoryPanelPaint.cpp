#include "ui/history/HistoryPanelPaint.h"

#include <algorithm>
#include <optional>

#include "i18n/Translate.h"
#include "platform/CanvasFont.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"

namespace clackwise {

void Frame(TCanvas& Canvas, const TViewRect& R, int Thickness, TColor Colour) {
    Canvas.FillRect(R.X, R.Y, R.W, Thickness, Colour);
    Canvas.FillRect(R.X, R.Y + R.H - Thickness, R.W, Thickness, Colour);
    Canvas.FillRect(R.X, R.Y, Thickness, R.H, Colour);
    Canvas.FillRect(R.X + R.W - Thickness, R.Y, Thickness, R.H, Colour);
}

void Text(TCanvas& Canvas, int X, int Y, const std::string& Shown, TColor Colour) {
    Canvas.SetTextColor(Colour);
    Canvas.WriteText(X, Y, Shown);
}

void Line(TCanvas& Canvas, int X0, int Y0, int X1, int Y1, TColor Colour) {
    Canvas.SetPenColor(static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8),
                       static_cast<uint8_t>(Colour));
    Canvas.MoveTo(X0, Y0);
    Canvas.LineTo(X1, Y1);
}

void PaintFocus(TCanvas& Canvas, const THistoryViewState& State, THistoryPanel Panel,
                const TViewRect& R) {
    if (State.Focused(Panel))
        Frame(Canvas, {R.X - FrameOut, R.Y - FrameOut, R.W + 2 * FrameOut, R.H + 2 * FrameOut}, 1,
              palette::FocusFrame);
}

int PlotY(const TViewRect& Plot, int64_t Value, int64_t Scale) {
    const int64_t Bottom = Plot.Y + Plot.H - 1;
    if (Scale <= 0) return static_cast<int>(Bottom);
    return static_cast<int>(Bottom - std::min(Value, Scale) * (Plot.H - 1) / Scale);
}

int PlotHead(int LineHeight) {
    return LineHeight + 2 + LineHeight / 2;
}

int PlotFoot(int LineHeight) {
    return FrameOut + LineHeight;
}

void ScaleLines(TCanvas& Canvas, const TViewRect& Plot, int64_t Scale, int LineHeight,
                TSpeedUnit Unit) {
    for (int64_t Value : {Scale / 2, Scale}) {
        const int Y = PlotY(Plot, Value, Scale);
        Line(Canvas, Plot.X, Y, Plot.X + Plot.W, Y, palette::Grid);
        const std::string Label = FormatCount(InUnit(static_cast<double>(Value), Unit));
        Canvas.SetTextColor(palette::DimText);
        Canvas.WriteText(Plot.X - 4 - Canvas.TextWidth(Label), Y - LineHeight / 2, Label);
    }
}

void Legend(TCanvas& Canvas, const TViewRect& Title,
            std::initializer_list<std::pair<TColor, const char*>> Items, int LineHeight) {
    int W = 0;
    for (const auto& [Colour, Name] : Items) W += LineHeight + Canvas.TextWidth(Name) + 12;
    int X = Title.X + Title.W - W;
    for (const auto& [Colour, Name] : Items) {
        Canvas.FillRect(X, Title.Y + LineHeight / 4, LineHeight / 2, LineHeight / 2, Colour);
        X += LineHeight / 2 + 4;
        Canvas.SetTextColor(palette::DimText);
        Canvas.WriteText(X, Title.Y, Name);
        X += Canvas.TextWidth(Name) + 12 + LineHeight / 2 - 4;
    }
}

void PaintAxisLabel(TCanvas& Canvas, const TCanvasFont& Font, const TViewRect& Plot, int X,
                    const std::string& Label, int& Free) {
    const int Width = Font.Width(Label);
    const std::optional<int> At = AxisLabelX(X, Width, Plot.X, Plot.X + Plot.W, Free);
    if (!At) return;
    Line(Canvas, X, Plot.Y + Plot.H, X, Plot.Y + Plot.H + 3, palette::Axis);
    Text(Canvas, *At, Plot.Y + Plot.H + FrameOut, Label, palette::DimText);
    Free = *At + Width + AxisLabelGap;
}

void PaintRangeAxis(TCanvas& Canvas, const THistoryViewState& State, const TViewRect& Plot) {
    Line(Canvas, Plot.X, Plot.Y + Plot.H, Plot.X + Plot.W, Plot.Y + Plot.H, palette::Axis);
    const int N = State.RangeDays.Count();
    int Free = Plot.X;
    for (int I = 0; I < N; ++I) {
        const TDayNumber Day = State.RangeDays.From + I;
        const TCivilDate Date = CivilDate(Day);
        std::string Label;
        if (N <= 62) {
            if (WeekRow(WeekdayOf(Day)) == 0) Label = FormatShortDate(Day);
        } else if (N <= 731) {
            if (Date.Day == 1) Label = MonthShortName(Date.Month);
        } else if (Date.Day == 1 && Date.Month == 1) {
            Label = std::to_string(Date.Year);
        }
        if (Label.empty()) continue;
        PaintAxisLabel(Canvas, State.Font, Plot, Plot.X + SpreadStart(I, N, Plot.W), Label, Free);
    }
}

namespace {

// A heatmap legend's steps: an empty cell for nothing, then the five heats.
constexpr int LegendSteps = 6;

}  // namespace

int HeatLegendWidth(const TCanvasFont& Font) {
    const int Side = std::max(Font.Height() * 2 / 3, 4);
    return Font.Width(Tr("weniger")) + 4 + LegendSteps * (Side + 2) + 2 + Font.Width(Tr("mehr"));
}

int PaintHeatLegend(TCanvas& Canvas, const TCanvasFont& Font, int LineHeight, const TViewRect& Box,
                    int X, const std::string& Scale) {
    const int Side = std::max(LineHeight * 2 / 3, 4), CellY = Box.Y + (LineHeight - Side) / 2;
    const std::string Less = Tr("weniger"), More = Tr("mehr");
    if (X + HeatLegendWidth(Font) > Box.X + Box.W) return X;
    Text(Canvas, X, Box.Y, Less, palette::DimText);
    X += Font.Width(Less) + 4;
    for (int Level = 0; Level < LegendSteps; ++Level) {
        if (Level == 0)
            Frame(Canvas, {X, CellY, Side, Side}, 1, palette::EmptyCell);
        else
            Canvas.FillRect(X, CellY, Side, Side, palette::Heat[Level]);
        X += Side + 2;
    }
    X += 2;
    Text(Canvas, X, Box.Y, More, palette::DimText);
    X += Font.Width(More);
    if (Scale.empty()) return X;
    const int ScaleW = Font.Width(Scale);
    if (X + 12 + ScaleW <= Box.X + Box.W) {
        Text(Canvas, X + 12, Box.Y, Scale, palette::DimText);
        return X + 12 + ScaleW;
    }
    // Under the steps, from where they start.
    const int Below = X - HeatLegendWidth(Font);
    if (Box.H >= 2 * LineHeight && Below + ScaleW <= Box.X + Box.W)
        Text(Canvas, Below, Box.Y + LineHeight + 2, Scale, palette::DimText);
    return X;
}

std::string CorrectionsText(int64_t Corrections, int64_t Chars) {
    const std::optional<double> Rate = CorrectionRate(Corrections, Chars);
    const std::string Count = FormatCount(Corrections);
    if (!Rate)
        return Corrections == 1 ? TrFormat("%s Korrektur", Count)
                                : TrFormat("%s Korrekturen", Count);
    return Corrections == 1
               ? TrFormat("%s Korrektur (%s je 100 Zeichen)", {Count, FormatDecimal(*Rate)})
               : TrFormat("%s Korrekturen (%s je 100 Zeichen)", {Count, FormatDecimal(*Rate)});
}

const char* ByUnit(TSpeedUnit Unit, const char* InChars, const char* InWords) {
    return Unit == TSpeedUnit::Words ? InWords : InChars;
}

std::string Speed(TSpeedUnit Unit, double CharsPerMinute) {
    return TrFormat(ByUnit(Unit, TrNoop("%s Zeichen/min"), TrNoop("%s Wörter/min")),
                    FormatCount(InUnit(CharsPerMinute, Unit)));
}

std::string Rates(TSpeedUnit Unit, int32_t R01, int32_t R10, int32_t R60) {
    const auto Shown = [Unit](int32_t R) { return std::to_string(InUnit(R, Unit)); };
    return TrFormat(
        ByUnit(Unit, TrNoop("%s / %s / %s Zeichen/min"), TrNoop("%s / %s / %s Wörter/min")),
        {Shown(R01), Shown(R10), Shown(R60)});
}

}  // namespace clackwise
