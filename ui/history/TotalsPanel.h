// The history window's characters per day over the range, as bars, with
// their trailing 7-day mean as a line.
#pragma once

#include "ui/history/RangePlotPanel.h"

namespace clackwise {

class TTotalsPanel final : public TRangePlotPanel {
  public:
    explicit TTotalsPanel(THistoryViewState& State)
        : TRangePlotPanel(THistoryPanel::Totals, State) {}

    void Paint(TCanvas& Canvas) const override;
    std::string ItemText(int64_t Item) const override;
};

}  // namespace clackwise
