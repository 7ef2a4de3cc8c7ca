// The history window's opened day: every minute's characters as bars and
// its three peak rates as lines, on an axis of the day's elapsed hours (23
// or 25 on a day the clocks change, both passes of the repeated hour told
// apart). Until a day is opened its line says how to open one, and Tab
// passes it. Its selection is a minute.
#pragma once

#include "ui/history/PlotPanel.h"

namespace clackwise {

class TDayPanel final : public TPlotPanel {
  public:
    explicit TDayPanel(THistoryViewState& State) : TPlotPanel(THistoryPanel::Day, State) {}

    bool Focusable() const override { return S_.OpenDay.has_value(); }
    // Until a day with typing is opened, one line that says how to open one,
    // and the plots above take its room.
    TPanelHeight Height(const TPanelMetrics& Metrics) const override;
    int Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) override;
    void Paint(TCanvas& Canvas) const override;
    std::optional<int64_t> HitAt(int X, int Y) const override;
    int64_t Selected() const override { return S_.MinuteIndex; }
    std::string ItemText(int64_t Item) const override;
    std::span<const TPanelKey> Keys() const override;
    TPanelMove Act(TPanelAction Action, int Amount) override;
    TPanelMove Choose(int64_t Item) override;

  private:
    // Whether the opened day's clock shows that hour twice (the day the
    // clocks go back).
    bool HourRepeats(int LocalHour) const;
    // Where a minute of the opened day starts on the plot.
    int MinuteX(TUtcMinute Minute) const;
    // The three peak rates as lines, each unbroken over minutes in a row.
    void PaintPeaks(TCanvas& Canvas, int64_t Scale) const;
    // Hour ticks under the plot, with the clock's hour at each.
    void PaintHourAxis(TCanvas& Canvas) const;
};

}  // namespace clackwise
