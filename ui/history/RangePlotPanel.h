// What the history window's plots over the range (characters per day, the
// best rates per day) have in common: the range's days across, and a
// selected day that the arrows move and Enter opens.
#pragma once

#include "ui/history/PlotPanel.h"

namespace clackwise {

class TRangePlotPanel : public TPlotPanel {
  public:
    using TPlotPanel::TPlotPanel;

    std::optional<int64_t> HitAt(int X, int Y) const override;
    int64_t Selected() const override { return S_.RangeDay; }
    std::span<const TPanelKey> Keys() const override;
    TPanelMove Act(TPanelAction Action, int Amount) override;
    TPanelMove Choose(int64_t Item) override;

  protected:
    // The selected day's frame while the panel has the focus.
    void PaintSelection(TCanvas& Canvas) const;
};

}  // namespace clackwise
