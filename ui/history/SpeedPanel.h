// The history window's best rates of each day over the range: the best
// 10 seconds and the best minute, as lines with a dot per day where they fit.
#pragma once

#include "ui/history/RangePlotPanel.h"

namespace clackwise {

class TSpeedPanel final : public TRangePlotPanel {
  public:
    explicit TSpeedPanel(THistoryViewState& State) : TRangePlotPanel(THistoryPanel::Speed, State) {}

    void Paint(TCanvas& Canvas) const override;
    std::string ItemText(int64_t Item) const override;
};

}  // namespace clackwise
