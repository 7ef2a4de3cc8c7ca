// The history window's personal bests beside the weekday x hour grid: the
// highest rates with when they happened, the most characters on a day, the
// longest streak, today against the 30-day mean. Text only; Tab passes it.
#pragma once

#include "ui/history/HistoryPanel.h"

namespace clackwise {

class TBestsPanel final : public THistoryPanelView {
  public:
    explicit TBestsPanel(THistoryViewState& State)
        : THistoryPanelView(THistoryPanel::Bests, State) {}

    bool Focusable() const override { return false; }
    int Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) override;
    TViewRect Rect() const override { return Box_; }
    void Paint(TCanvas& Canvas) const override;

  private:
    int Line_ = 0;
    TViewRect Box_;
};

}  // namespace clackwise
