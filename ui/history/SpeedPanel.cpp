#include "ui/history/SpeedPanel.h"

#include <algorithm>
#include <utility>

#include "i18n/Translate.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {

void TSpeedPanel::Paint(TCanvas& Canvas) const {
    const TViewRect& Plot = Plot_;
    Text(Canvas, Title_.X, Title_.Y, Tr("Tempo: die besten Werte jedes Tages"), palette::Text);
    Legend(Canvas, Title_, {{palette::Rate10, "10 s"}, {palette::Rate60, "1 min"}}, Line_);
    const int N = S_.RangeDays.Count();
    int64_t Highest = 0;
    for (const TDayRecord* Row : S_.Series.Day)
        if (Row) Highest = std::max<int64_t>({Highest, Row->Peak10, Row->Peak60});
    const int64_t Scale = RateCeiling(Highest);
    ScaleLines(Canvas, Plot, Scale, Line_, S_.Unit);
    const bool Dots = N * 3 <= Plot.W;
    for (auto [Colour, Field] : {std::pair{palette::Rate60, &TDayRecord::Peak60},
                                 std::pair{palette::Rate10, &TDayRecord::Peak10}}) {
        Canvas.SetPenColor(static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8),
                           static_cast<uint8_t>(Colour));
        bool Drawing = false;
        for (int I = 0; I < N; ++I) {
            const TDayRecord* Row = S_.Series.Day[static_cast<size_t>(I)];
            if (!Row || Row->Chars <= 0) {
                Drawing = false;
                continue;
            }
            const int X = Plot.X + (SpreadStart(I, N, Plot.W) + SpreadStart(I + 1, N, Plot.W)) / 2;
            const int Y = PlotY(Plot, Row->*Field, Scale);
            if (Drawing)
                Canvas.LineTo(X, Y);
            else
                Canvas.MoveTo(X, Y);
            if (Dots || !Drawing) Canvas.FillRect(X - 1, Y - 1, 3, 3, Colour);
            Canvas.MoveTo(X, Y);
            Drawing = true;
        }
    }
    PaintSelection(Canvas);
    PaintRangeAxis(Canvas, S_, Plot);
    PaintFocus(Canvas, S_, Id_, Plot);
}

std::string TSpeedPanel::ItemText(int64_t Item) const {
    const TDayNumber Day = static_cast<TDayNumber>(Item);
    const TDayRecord* Row = S_.DayRow(Day);
    const std::string Date = FormatLongDate(Day);
    if (!Row || Row->Chars <= 0) return TrFormat("%s: nichts getippt", Date);
    return TrFormat(ByUnit(S_.Unit, TrNoop("%s: beste Minute %s, beste 10 s %s Zeichen/min"),
                           TrNoop("%s: beste Minute %s, beste 10 s %s Wörter/min")),
                    {Date, std::to_string(InUnit(Row->Peak60, S_.Unit)),
                     std::to_string(InUnit(Row->Peak10, S_.Unit))});
}

}  // namespace clackwise
