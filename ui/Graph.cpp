#include "ui/Graph.h"

#include <algorithm>
#include <limits>

namespace clackwise {

namespace {

constexpr int32_t Newest = TRateMeter::HistorySize - 1;
constexpr int64_t GridStep = 100;

// Coordinates are worked out in 64 bits, where zoom times distance and rate
// times height cannot overflow; what reaches the canvas is within 32 bits.
int32_t ToCoord(int64_t Value) {
    return static_cast<int32_t>(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

struct TGraphGeometry {
    int64_t R = 0;     // rightmost column
    int64_t B = 0;     // bottom row
    int64_t S = 100;   // rate at the top row, a multiple of 100
    int64_t Zoom = 0;  // pixels between neighbouring samples, negative as typed

    int64_t Y(int64_t Value) const { return B - (Value * B) / S; }
    int64_t X(int32_t Index) const { return R - (Newest - Index) * Zoom; }
};

int64_t Scale(const TRateMeter& Meter, const TGraphSeries& Series) {
    int64_t Top = Series.C01 ? Meter.Max01 : 0;
    if (Meter.Max10 > Top && Series.C10) Top = Meter.Max10;
    if (Meter.Max60 > Top && Series.C60) Top = Meter.Max60;
    Top = ((Top + 99) / GridStep) * GridStep;
    return std::max(Top, GridStep);
}

void DrawMarks(TCanvas& Canvas, const TRateMeter& Meter, const TGraphGeometry& G) {
    Canvas.SetPenColor(0, 160, 0);
    const auto& History = Meter.History();
    for (int32_t i = Newest; i >= 0; --i) {
        const int64_t X = G.X(i);
        if (X < -1) break;
        if (!History[i].Mark) continue;
        Canvas.MoveTo(ToCoord(X), 0);
        Canvas.LineTo(ToCoord(X), ToCoord(G.B));
    }
}

void DrawGrid(TCanvas& Canvas, const TRateMeter& Meter, const TGraphGeometry& G) {
    Canvas.SetPenColor(0, 128, 0);
    const int64_t X0 = G.R - std::min(G.R, (int64_t{Meter.SampleCount()} - 1) * G.Zoom);
    // A scale far above the box's height puts many grid steps on one row;
    // jumping to the first step of the next row draws the same pixels in at
    // most one line per row.
    for (int64_t Rate = 0; Rate <= G.S;) {
        const int64_t Y = G.Y(Rate);
        Canvas.MoveTo(ToCoord(X0), ToCoord(Y));
        Canvas.LineTo(ToCoord(G.R), ToCoord(Y));
        const int64_t NextRow = (Rate * G.B) / G.S + 1;
        const int64_t FirstOnNextRow = (NextRow * G.S + G.B - 1) / G.B;
        const int64_t Rounded = (FirstOnNextRow + GridStep - 1) / GridStep * GridStep;
        Rate = std::max(Rate + GridStep, Rounded);
    }
}

void DrawSeries(TCanvas& Canvas, const TRateMeter& Meter, const TGraphGeometry& G, uint8_t Red,
                uint8_t Green, uint8_t Blue, int32_t TRateSample::*Field) {
    Canvas.SetPenColor(Red, Green, Blue);
    const auto& History = Meter.History();
    Canvas.MoveTo(ToCoord(G.R + 1), ToCoord(G.Y(History[Newest].*Field)));
    for (int32_t i = Newest; i >= 0; --i) {
        const int64_t X = G.X(i);
        if (X < -G.Zoom || !History[i].Valid) break;
        Canvas.LineTo(ToCoord(X), ToCoord(G.Y(History[i].*Field)));
    }
}

}  // namespace

void DrawGraph(TCanvas& Canvas, const TRateMeter& Meter, const TGraphSeries& Series, int32_t Zoom) {
    TGraphGeometry Geometry;
    Geometry.R = int64_t{Canvas.Width()} - 1;
    Geometry.B = int64_t{Canvas.Height()} - 1;
    if (Geometry.R < 1 || Geometry.B < 1) return;
    Geometry.S = Scale(Meter, Series);
    // A negative zoom (typed into the zoom field, undone when it loses the
    // focus) takes the same formulas: older samples lie right of the box.
    Geometry.Zoom = Zoom;

    DrawMarks(Canvas, Meter, Geometry);
    DrawGrid(Canvas, Meter, Geometry);
    // The 1-second line last, so it ends up on top.
    if (Series.C60) DrawSeries(Canvas, Meter, Geometry, 255, 0, 0, &TRateSample::Rate60);
    if (Series.C10) DrawSeries(Canvas, Meter, Geometry, 255, 255, 0, &TRateSample::Rate10);
    if (Series.C01) DrawSeries(Canvas, Meter, Geometry, 0, 255, 0, &TRateSample::Rate01);
}

}  // namespace clackwise
