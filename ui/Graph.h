// The rate graph: three rate lines scrolling in from the right over black,
// a grid every 100 chars/min and a mark every tenth sample.
#pragma once

#include <cstdint>

#include "meter/RateMeter.h"
#include "platform/Canvas.h"

namespace clackwise {

struct TGraphSeries {
    bool C01 = false;
    bool C10 = true;
    bool C60 = true;
};

// Draws the whole graph onto a canvas already reset to the paint box's size.
void DrawGraph(TCanvas& Canvas, const TRateMeter& Meter, const TGraphSeries& Series, int32_t Zoom);

}  // namespace clackwise
