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

    TPanelHeight Height(const TPanelMetrics& M) const override {
        return {PlotHead(M.Line) + PlotFoot(M.Line), true};
    }
    int Layout(const TPanelMetrics& M, const TPanelRoom& Room) override {
        Line_ = M.Line;
        Title_ = {Room.X, Room.Y, Room.W, M.Line};
        Plot_ = {Room.X + M.Gutter, Room.Y + PlotHead(M.Line), std::max(Room.W - M.Gutter, 1),
                 Room.Share};
        return PlotHead(M.Line) + Room.Share + PlotFoot(M.Line);
    }
    TViewRect Rect() const override { return Plot_; }

  protected:
    int Line_ = 0;
    TViewRect Title_, Plot_;
};

}  // namespace clackwise
