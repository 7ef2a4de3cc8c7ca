#include "ui/history/TotalsPanel.h"

#include <algorithm>

#include "i18n/Translate.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {

void TTotalsPanel::Paint(TCanvas& C) const {
    const TViewRect& P = Plot_;
    Text(C, Title_.X, Title_.Y, TrFormat("Zeichen pro Tag (%s)", RangeName(S_.Range)),
         palette::Text);
    Legend(C, Title_, {{palette::Bars, Tr("Tag")}, {palette::Average, Tr("Mittel über 7 Tage")}},
           Line_);
    const int N = S_.RangeDays.Count();
    int64_t Highest = 0;
    for (int I = 0; I < N; ++I)
        Highest = std::max({Highest, S_.Series.Chars[static_cast<size_t>(I)],
                            S_.Series.Average7[static_cast<size_t>(I)]});
    const int64_t Scale = NiceCeiling(std::max<int64_t>(Highest, 10));
    ScaleLines(C, P, Scale, Line_);
    for (int I = 0; I < N; ++I) {
        const int64_t V = S_.Series.Chars[static_cast<size_t>(I)];
        if (V <= 0) continue;
        const int X0 = P.X + SpreadStart(I, N, P.W), X1 = P.X + SpreadStart(I + 1, N, P.W);
        const int W = X1 - X0 >= 3 ? X1 - X0 - 1 : std::max(X1 - X0, 1);
        const int Y = PlotY(P, V, Scale);
        C.FillRect(X0, Y, W, P.Y + P.H - Y, palette::Bars);
    }
    for (int I = 0; I < N; ++I) {
        const int X = P.X + (SpreadStart(I, N, P.W) + SpreadStart(I + 1, N, P.W)) / 2;
        const int Y = PlotY(P, S_.Series.Average7[static_cast<size_t>(I)], Scale);
        if (I == 0) C.MoveTo(X, Y);
        C.SetPenColor(240, 228, 66);
        C.LineTo(X, Y);
    }
    if (N == 1) C.FillRect(P.X, PlotY(P, S_.Series.Average7[0], Scale), P.W, 1, palette::Average);
    PaintSelection(C);
    PaintRangeAxis(C, S_, P);
    PaintFocus(C, S_, Id_, P);
}

std::string TTotalsPanel::ItemText(int64_t Item) const {
    const TDayNumber Day = static_cast<TDayNumber>(Item);
    const size_t I = static_cast<size_t>(Day - S_.RangeDays.From);
    if (I >= S_.Series.Chars.size()) return {};
    return TrFormat(
        "%s: %s Zeichen, Mittel über 7 Tage %s",
        {FormatLongDate(Day), FormatCount(S_.Series.Chars[I]), FormatCount(S_.Series.Average7[I])});
}

}  // namespace clackwise
