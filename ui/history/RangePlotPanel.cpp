#include "ui/history/RangePlotPanel.h"

#include <algorithm>

#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {
namespace {

constexpr TPanelKey RangeKeys[] = {
    {THistoryKey::Left, TPanelAction::Step, -1},   {THistoryKey::Right, TPanelAction::Step, 1},
    {THistoryKey::PageUp, TPanelAction::Step, -7}, {THistoryKey::PageDown, TPanelAction::Step, 7},
    {THistoryKey::Home, TPanelAction::First},      {THistoryKey::End, TPanelAction::Last},
    {THistoryKey::Enter, TPanelAction::Open},
};

}  // namespace

std::optional<int64_t> TRangePlotPanel::HitAt(int X, int Y) const {
    if (!Plot_.Contains(X, Y)) return std::nullopt;
    const int Index = SpreadIndexAt(X - Plot_.X, S_.RangeDays.Count(), Plot_.W);
    if (Index < 0) return std::nullopt;
    return S_.RangeDays.From + Index;
}

std::span<const TPanelKey> TRangePlotPanel::Keys() const {
    return RangeKeys;
}

TPanelMove TRangePlotPanel::Act(TPanelAction Action, int Amount) {
    TDayNumber Chosen = S_.RangeDay;
    switch (Action) {
        case TPanelAction::Step:
            Chosen += Amount;
            break;
        case TPanelAction::First:
            Chosen = S_.RangeDays.From;
            break;
        case TPanelAction::Last:
            Chosen = S_.RangeDays.To;
            break;
        case TPanelAction::Open:
            return {true, Chosen};
        case TPanelAction::StepRow:
        case TPanelAction::StepYear:
            return {};
    }
    S_.RangeDay = std::clamp(Chosen, S_.RangeDays.From, S_.RangeDays.To);
    return {true, std::nullopt};
}

TPanelMove TRangePlotPanel::Choose(int64_t Item) {
    S_.RangeDay = static_cast<TDayNumber>(Item);
    return {true, S_.RangeDay};
}

void TRangePlotPanel::PaintSelection(TCanvas& Canvas) const {
    if (!S_.Focused(Id_)) return;
    const int N = S_.RangeDays.Count();
    const int Index = S_.RangeDay - S_.RangeDays.From;
    const int X0 = Plot_.X + SpreadStart(Index, N, Plot_.W),
              X1 = Plot_.X + SpreadStart(Index + 1, N, Plot_.W);
    Frame(Canvas, {X0 - 1, Plot_.Y, std::max(X1 - X0, 1) + 2, Plot_.H}, 1, palette::Selection);
}

}  // namespace clackwise
