#include "ui/history/SpeedPanel.h"

#include <algorithm>
#include <utility>

#include "i18n/Translate.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {

void TSpeedPanel::Paint(TCanvas& C) const {
    const TViewRect& P = Plot_;
    Text(C, Title_.X, Title_.Y, Tr("Tempo: die besten Werte jedes Tages"), palette::Text);
    Legend(C, Title_, {{palette::Rate10, "10 s"}, {palette::Rate60, "1 min"}}, Line_);
    const int N = S_.RangeDays.Count();
    int64_t Highest = 0;
    for (const TDayRecord* D : S_.Series.Day)
        if (D) Highest = std::max<int64_t>({Highest, D->Peak10, D->Peak60});
    const int64_t Scale = RateCeiling(Highest);
    ScaleLines(C, P, Scale, Line_, S_.Unit);
    const bool Dots = N * 3 <= P.W;
    for (auto [Colour, Field] : {std::pair{palette::Rate60, &TDayRecord::Peak60},
                                 std::pair{palette::Rate10, &TDayRecord::Peak10}}) {
        C.SetPenColor(static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8),
                      static_cast<uint8_t>(Colour));
        bool Drawing = false;
        for (int I = 0; I < N; ++I) {
            const TDayRecord* D = S_.Series.Day[static_cast<size_t>(I)];
            if (!D || D->Chars <= 0) {
                Drawing = false;
                continue;
            }
            const int X = P.X + (SpreadStart(I, N, P.W) + SpreadStart(I + 1, N, P.W)) / 2;
            const int Y = PlotY(P, D->*Field, Scale);
            if (Drawing)
                C.LineTo(X, Y);
            else
                C.MoveTo(X, Y);
            if (Dots || !Drawing) C.FillRect(X - 1, Y - 1, 3, 3, Colour);
            C.MoveTo(X, Y);
            Drawing = true;
        }
    }
    PaintSelection(C);
    PaintRangeAxis(C, S_, P);
    PaintFocus(C, S_, Id_, P);
}

std::string TSpeedPanel::ItemText(int64_t Item) const {
    const TDayNumber Day = static_cast<TDayNumber>(Item);
    const TDayRecord* D = S_.DayRow(Day);
    const std::string Date = FormatLongDate(Day);
    if (!D || D->Chars <= 0) return TrFormat("%s: nichts getippt", Date);
    return TrFormat(ByUnit(S_.Unit, TrNoop("%s: beste Minute %s, beste 10 s %s Zeichen/min"),
                           TrNoop("%s: beste Minute %s, beste 10 s %s Wörter/min")),
                    {Date, std::to_string(InUnit(D->Peak60, S_.Unit)),
                     std::to_string(InUnit(D->Peak10, S_.Unit))});
}

}  // namespace clackwise
