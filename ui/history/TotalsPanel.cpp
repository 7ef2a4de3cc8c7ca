#include "ui/history/TotalsPanel.h"

#include <algorithm>

#include "i18n/Translate.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {

void TTotalsPanel::Paint(TCanvas& Canvas) const {
    const TViewRect& Plot = Plot_;
    Text(Canvas, Title_.X, Title_.Y, TrFormat("Zeichen pro Tag (%s)", RangeName(S_.Range)),
         palette::Text);
    Legend(Canvas, Title_,
           {{palette::Bars, Tr("Tag")}, {palette::Average, Tr("Mittel über 7 Tage")}}, Line_);
    const int N = S_.RangeDays.Count();
    int64_t Highest = 0;
    for (int I = 0; I < N; ++I)
        Highest = std::max({Highest, S_.Series.Chars[static_cast<size_t>(I)],
                            S_.Series.Average7[static_cast<size_t>(I)]});
    const int64_t Scale = NiceCeiling(std::max<int64_t>(Highest, 10));
    ScaleLines(Canvas, Plot, Scale, Line_);
    for (int I = 0; I < N; ++I) {
        const int64_t Count = S_.Series.Chars[static_cast<size_t>(I)];
        if (Count <= 0) continue;
        const int X0 = Plot.X + SpreadStart(I, N, Plot.W),
                  X1 = Plot.X + SpreadStart(I + 1, N, Plot.W);
        const int W = X1 - X0 >= 3 ? X1 - X0 - 1 : std::max(X1 - X0, 1);
        const int Y = PlotY(Plot, Count, Scale);
        Canvas.FillRect(X0, Y, W, Plot.Y + Plot.H - Y, palette::Bars);
    }
    for (int I = 0; I < N; ++I) {
        const int X = Plot.X + (SpreadStart(I, N, Plot.W) + SpreadStart(I + 1, N, Plot.W)) / 2;
        const int Y = PlotY(Plot, S_.Series.Average7[static_cast<size_t>(I)], Scale);
        if (I == 0) Canvas.MoveTo(X, Y);
        Canvas.SetPenColor(240, 228, 66);
        Canvas.LineTo(X, Y);
    }
    if (N == 1)
        Canvas.FillRect(Plot.X, PlotY(Plot, S_.Series.Average7[0], Scale), Plot.W, 1,
                        palette::Average);
    PaintSelection(Canvas);
    PaintRangeAxis(Canvas, S_, Plot);
    PaintFocus(Canvas, S_, Id_, Plot);
}

std::string TTotalsPanel::ItemText(int64_t Item) const {
    const TDayNumber Day = static_cast<TDayNumber>(Item);
    const size_t Index = static_cast<size_t>(Day - S_.RangeDays.From);
    if (Index >= S_.Series.Chars.size()) return {};
    return TrFormat("%s: %s Zeichen, Mittel über 7 Tage %s",
                    {FormatLongDate(Day), FormatCount(S_.Series.Chars[Index]),
                     FormatCount(S_.Series.Average7[Index])});
}

}  // namespace clackwise
