#include "ui/history/BestsPanel.h"

#include <algorithm>

#include "i18n/Translate.h"
#include "ui/history/HistoryDates.h"
#include "ui/history/HistoryPalette.h"
#include "ui/history/HistoryPanelPaint.h"

namespace clackwise {
namespace {

std::string PeakText(const THistoryPeak& Peak, TDayNumber Day, TSpeedUnit Unit) {
    if (Peak.Rate <= 0) return Tr("noch keiner");
    const std::string Rate = std::to_string(InUnit(Peak.Rate, Unit));
    if (!Peak.UtcOffset)
        return TrFormat(ByUnit(Unit, TrNoop("%s Zeichen/min am %s"), TrNoop("%s Wörter/min am %s")),
                        {Rate, FormatDate(Day)});
    return TrFormat(
        ByUnit(Unit, TrNoop("%s Zeichen/min am %s um %s"), TrNoop("%s Wörter/min am %s um %s")),
        {Rate, FormatDate(Day), FormatClock(Peak.At / 60, *Peak.UtcOffset)});
}

}  // namespace

int TBestsPanel::Layout(const TPanelMetrics& M, const TPanelRoom& Room) {
    Line_ = M.Line;
    Box_ = {Room.X, Room.Y, std::max(Room.W, 0), M.Line * 8 + 4};
    return Box_.H;
}

void TBestsPanel::Paint(TCanvas& C) const {
    const TPersonalBests& B = S_.Bests;
    const int X = Box_.X, Step = Line_ + 1;
    int Y = Box_.Y;
    Text(C, X, Y, Tr("Persönliche Bestwerte"), palette::Text);
    Y += Step + 2;
    Text(C, X, Y, "1 s: " + PeakText(B.Best01, B.Best01Day, S_.Unit), palette::Text);
    Y += Step;
    Text(C, X, Y, "10 s: " + PeakText(B.Best10, B.Best10Day, S_.Unit), palette::Text);
    Y += Step;
    Text(C, X, Y, "1 min: " + PeakText(B.Best60, B.Best60Day, S_.Unit), palette::Text);
    Y += Step;
    Text(C, X, Y,
         TrFormat("Meiste Zeichen: %s am %s",
                  {FormatCount(B.MostChars), FormatDate(B.MostCharsDay)}),
         palette::Text);
    Y += Step;
    const TStreak& Streak = B.Longest;
    const std::string Length = std::to_string(Streak.Length);
    Text(C, X, Y,
         Streak.Length > 1 ? TrFormat("Längste Serie: %s Tage (%s bis %s)",
                                      {Length, FormatDate(Streak.First), FormatDate(Streak.Last)})
         : Streak.Length == 1
             ? TrFormat("Längste Serie: %s Tag (%s)", {Length, FormatDate(Streak.First)})
             : TrFormat("Längste Serie: %s Tage", Length),
         palette::Text);
    Y += Step;
    Text(C, X, Y,
         TrFormat("Heute: %s Zeichen, 30-Tage-Mittel: %s",
                  {FormatCount(B.TodayChars), FormatCount(B.Last30Average)}),
         palette::Text);
    Y += Step;
    Text(C, X, Y, TrFormat("Heute: %s", CorrectionsText(B.TodayCorrections, B.TodayChars)),
         palette::Text);
}

}  // namespace clackwise
