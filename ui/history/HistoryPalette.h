// The history window's colours on the black graph background. The heat
// steps run from dark blue to yellow with lightness rising at every step
// (as the viridis scale does), so they read in order without telling red
// from green; the series use the Okabe-Ito colours, which stay apart under
// the common colour-vision deficiencies.
#pragma once

#include "platform/Canvas.h"

namespace clackwise::palette {

constexpr TColor Background = Rgb(0, 0, 0);
constexpr TColor Text = Rgb(220, 220, 220);
constexpr TColor DimText = Rgb(150, 150, 150);
constexpr TColor Axis = Rgb(90, 90, 90);
constexpr TColor Grid = Rgb(0, 128, 0);  // the main graph's grid
constexpr TColor EmptyCell = Rgb(52, 52, 52);
constexpr TColor Today = Rgb(255, 255, 255);
constexpr TColor Selection = Rgb(204, 121, 167);
constexpr TColor FocusFrame = Rgb(70, 70, 70);

// Heat steps 1..5; index 0 is unused (nothing typed draws an empty cell).
constexpr TColor Heat[6] = {Background,        Rgb(59, 82, 139),  Rgb(33, 145, 140),
                            Rgb(53, 183, 121), Rgb(144, 215, 67), Rgb(253, 231, 37)};

constexpr TColor Bars = Rgb(0, 114, 178);
constexpr TColor Average = Rgb(240, 228, 66);
constexpr TColor Rate01 = Rgb(204, 121, 167);
constexpr TColor Rate10 = Rgb(86, 180, 233);
constexpr TColor Rate60 = Rgb(230, 159, 0);

}  // namespace clackwise::palette
