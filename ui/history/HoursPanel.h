// The history window's weekday x hour heatmap over the range: Monday to
// Sunday down, the hours across, with the range (and how far a long one is
// read) in its title and its legend below. Its selection is a cell, moved by the arrows.
#pragma once

#include "ui/history/HistoryPanel.h"

namespace clackwise {

class THoursPanel final : public THistoryPanelView {
  public:
    explicit THoursPanel(THistoryViewState& State)
        : THistoryPanelView(THistoryPanel::Hours, State) {}

    int Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) override;
    TViewRect Rect() const override { return Box_; }
    void Paint(TCanvas& Canvas) const override;
    std::optional<int64_t> HitAt(int X, int Y) const override;
    int64_t Selected() const override { return S_.HourCell; }
    std::string ItemText(int64_t Item) const override;
    std::span<const TPanelKey> Keys() const override;
    TPanelMove Act(TPanelAction Action, int Amount) override;
    TPanelMove Choose(int64_t Item) override;

    TViewRect CellRect(int Row, int Hour) const;

  private:
    int Line_ = 0;
    TViewRect Title_, Box_, Legend_;
    int Left_ = 0, Top_ = 0, PitchX_ = 14, PitchY_ = 12;
};

}  // namespace clackwise
