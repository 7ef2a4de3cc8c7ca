// What the history window's panels draw with alike: frames, texts and lines
// in the palette's colours, a plot's scale, legend and time axis, and the
// margins and gaps they keep. Plain functions on the canvas.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/Canvas.h"
#include "ui/history/HistoryLayout.h"
#include "ui/history/HistoryPanel.h"

namespace clackwise {

class TCanvasFont;

constexpr int Margin = 10;
constexpr int SectionGap = 12;
// The least room between two labels of a time axis.
constexpr int AxisLabelGap = 6;
// How far a focused panel's frame, and a selected calendar cell's, lie
// outside it: the texts around keep clear of them.
constexpr int FrameOut = 3;
// Between a panel and the one placed beside it.
constexpr int BesideGap = 24;

void Frame(TCanvas& Canvas, const TViewRect& R, int Thickness, TColor Colour);
void Text(TCanvas& Canvas, int X, int Y, const std::string& Shown, TColor Colour);
void Line(TCanvas& Canvas, int X0, int Y0, int X1, int Y1, TColor Colour);
// The focused panel's frame around its box.
void PaintFocus(TCanvas& Canvas, const THistoryViewState& State, THistoryPanel Panel,
                const TViewRect& R);

// The y of a value on a plot whose top stands for Scale.
int PlotY(const TViewRect& Plot, int64_t Value, int64_t Scale);
// A plot's title line above it, and its labels below. A scale's top value
// stands half a line above its plot: the title stays clear of it.
int PlotHead(int LineHeight);
int PlotFoot(int LineHeight);
// Grid lines at half and full scale, with their values in the gutter: a
// speed scale's in the unit shown.
void ScaleLines(TCanvas& Canvas, const TViewRect& Plot, int64_t Scale, int LineHeight,
                TSpeedUnit Unit = TSpeedUnit::Chars);
// A legend of coloured squares with their names, right-aligned on a title line.
void Legend(TCanvas& Canvas, const TViewRect& Title,
            std::initializer_list<std::pair<TColor, const char*>> Items, int LineHeight);
// A tick at X under a plot with its label below, where the label clears the
// one before it (Free: the first column it may use, moved past this one);
// neither where it does not.
void PaintAxisLabel(TCanvas& Canvas, const TCanvasFont& Font, const TViewRect& Plot, int X,
                    const std::string& Label, int& Free);
// The range's days under a plot: weeks, months or years, as they fit.
void PaintRangeAxis(TCanvas& Canvas, const THistoryViewState& State, const TViewRect& Plot);

// A heatmap's legend: "weniger", an empty cell and the five heats, "mehr",
// then the scale, from X on the box's first line; the scale on the second
// where it does not fit beside. It returns where the legend ends; nothing
// is drawn where the steps do not fit.
int HeatLegendWidth(const TCanvasFont& Font);
int PaintHeatLegend(TCanvas& Canvas, const TCanvasFont& Font, int LineHeight, const TViewRect& Box,
                    int X, const std::string& Scale);

// "30 Korrekturen (10 je 100 Zeichen)"; "0 Korrekturen" without characters.
std::string CorrectionsText(int64_t Corrections, int64_t Chars);
// Of two German texts, the one that names the unit shown (both marked for
// the catalogues where they are written, shown through Tr).
const char* ByUnit(TSpeedUnit Unit, const char* InChars, const char* InWords);
// "230 Zeichen/min" or "46 Wörter/min"
std::string Speed(TSpeedUnit Unit, double CharsPerMinute);
// "1 / 2 / 3 Zeichen/min"
std::string Rates(TSpeedUnit Unit, int32_t R01, int32_t R10, int32_t R60);

}  // namespace clackwise
