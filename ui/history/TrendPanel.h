// The history window's speed over weeks or months: per period the median
// of its active days' characters per active minute as a bar, the rolling
// mean as a line, and below it this week against the last and this month
// against the last, in words, where both had enough typing. The period
// follows the range (HistoryLayout.h); the status line names a period's
// numbers with its corrections.
#pragma once

#include <vector>

#include "ui/history/PlotPanel.h"

namespace clackwise {

class TTrendPanel final : public TPlotPanel {
  public:
    explicit TTrendPanel(THistoryViewState& State) : TPlotPanel(THistoryPanel::Trend, State) {}

    // Pointed at, never a stop of Tab: its keys would be the range's.
    bool Focusable() const override { return false; }
    TPanelHeight Height(const TPanelMetrics& Metrics) const override;
    int Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) override;
    void Paint(TCanvas& Canvas) const override;
    std::optional<int64_t> HitAt(int X, int Y) const override;
    std::string ItemText(int64_t Item) const override;

    // The two sentences under the plot.
    std::string WeekText() const;
    std::string MonthText() const;

  private:
    std::vector<TTrendPoint> Points() const;
    int Sentences_ = 0;  // the top of the two sentences
};

}  // namespace clackwise
