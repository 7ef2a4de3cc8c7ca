// The history window's calendar: the 12 months ending today, or a calendar
// year, as heat cells, weeks as columns, with the span's total above and
// the legend below. Its selection is a day up to today; the arrows step by
// days and weeks, Page Up/Down and the wheel from the 12 months to the
// calendar years and by years, Enter opens the day.
#pragma once

#include "ui/history/HistoryPanel.h"

namespace clackwise {

class TCalendarPanel final : public THistoryPanelView {
  public:
    explicit TCalendarPanel(THistoryViewState& State)
        : THistoryPanelView(THistoryPanel::Calendar, State) {}

    int Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) override;
    TViewRect Rect() const override { return Box_; }
    void Paint(TCanvas& Canvas) const override;
    std::optional<int64_t> HitAt(int X, int Y) const override;
    int64_t Selected() const override { return S_.SelectedDay; }
    std::string ItemText(int64_t Item) const override;
    std::span<const TPanelKey> Keys() const override;
    TPanelMove Act(TPanelAction Action, int Amount) override;
    TPanelMove Choose(int64_t Item) override;

    // Steps > 0: the wheel turned away from the user, the year before.
    bool Wheel(int Steps);
    TViewRect CellRect(TDayNumber Day) const;

  private:
    int Line_ = 0;
    TViewRect Header_, Box_, Legend_;
    int Left_ = 0, Top_ = 0, Pitch_ = 13, Cell_ = 11;
};

}  // namespace clackwise
