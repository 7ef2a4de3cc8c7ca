// A history window's panel that is a plot: a title line, the plot right of
// the scale gutter that the plots share, with a share of the height left
// over, and labels under it.
#pragma once

#include <algorithm>

#include "ui/history/HistoryPanel.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {

class TPlotPanel : public THistoryPanelView {
  public:
    using THistoryPanelView::THistoryPanelView;

    TPanelHeight Height(const TPanelMetrics& Metrics) const override {
        return {PlotHead(Metrics.Line) + PlotFoot(Metrics.Line), true};
    }
    int Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) override {
        Line_ = Metrics.Line;
        Title_ = {Room.X, Room.Y, Room.W, Metrics.Line};
        Plot_ = {Room.X + Metrics.Gutter, Room.Y + PlotHead(Metrics.Line),
                 std::max(Room.W - Metrics.Gutter, 1), Room.Share};
        return PlotHead(Metrics.Line) + Room.Share + PlotFoot(Metrics.Line);
    }
    TViewRect Rect() const override { return Plot_; }

  protected:
    int Line_ = 0;
    TViewRect Title_, Plot_;
};

}  // namespace clackwise
