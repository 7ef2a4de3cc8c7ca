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

int TBestsPanel::Layout(const TPanelMetrics& Metrics, const TPanelRoom& Room) {
    Line_ = Metrics.Line;
    Box_ = {Room.X, Room.Y, std::max(Room.W, 0), Metrics.Line * 8 + 4};
    return Box_.H;
}

void TBestsPanel::Paint(TCanvas& Canvas) const {
    const TPersonalBests& Bests = S_.Bests;
    const int X = Box_.X, Step = Line_ + 1;
    int Y = Box_.Y;
    Text(Canvas, X, Y, Tr("Persönliche Bestwerte"), palette::Text);
    Y += Step + 2;
    Text(Canvas, X, Y, "1 s: " + PeakText(Bests.Best01, Bests.Best01Day, S_.Unit), palette::Text);
    Y += Step;
    Text(Canvas, X, Y, "10 s: " + PeakText(Bests.Best10, Bests.Best10Day, S_.Unit), palette::Text);
    Y += Step;
    Text(Canvas, X, Y, "1 min: " + PeakText(Bests.Best60, Bests.Best60Day, S_.Unit), palette::Text);
    Y += Step;
    Text(Canvas, X, Y,
         TrFormat("Meiste Zeichen: %s am %s",
                  {FormatCount(Bests.MostChars), FormatDate(Bests.MostCharsDay)}),
         palette::Text);
    Y += Step;
    const TStreak& Streak = Bests.Longest;
    const std::string Length = std::to_string(Streak.Length);
    Text(Canvas, X, Y,
         Streak.Length > 1 ? TrFormat("Längste Serie: %s Tage (%s bis %s)",
                                      {Length, FormatDate(Streak.First), FormatDate(Streak.Last)})
         : Streak.Length == 1
             ? TrFormat("Längste Serie: %s Tag (%s)", {Length, FormatDate(Streak.First)})
             : TrFormat("Längste Serie: %s Tage", Length),
         palette::Text);
    Y += Step;
    Text(Canvas, X, Y,
         TrFormat("Heute: %s Zeichen, 30-Tage-Mittel: %s",
                  {FormatCount(Bests.TodayChars), FormatCount(Bests.Last30Average)}),
         palette::Text);
    Y += Step;
    Text(Canvas, X, Y,
         TrFormat("Heute: %s", CorrectionsText(Bests.TodayCorrections, Bests.TodayChars)),
         palette::Text);
}

}  // namespace clackwise
