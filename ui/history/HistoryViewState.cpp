#include "ui/history/HistoryViewState.h"

#include <algorithm>

#include "i18n/Translate.h"
#include "ui/history/HistoryDates.h"

namespace clackwise {

std::string RangeName(THistoryRange Range) {
    switch (Range) {
        case THistoryRange::FourWeeks:
            return Tr("letzte 4 Wochen");
        case THistoryRange::ThreeMonths:
            return Tr("letzte 3 Monate");
        case THistoryRange::Year:
            return Tr("letztes Jahr");
        case THistoryRange::Everything:
            return Tr("alles");
    }
    return {};
}

std::string THistoryViewState::HoursRangeName() const {
    if (!ReadsPending()) return RangeName(Range);
    if (HoursFrom > RangeDays.To) return TrFormat("%s, wird gelesen …", {RangeName(Range)});
    return TrFormat("%s, ab %s gezählt …", {RangeName(Range), FormatDate(HoursFrom)});
}

const THistoryDay* THistoryViewState::DayRow(TDayNumber Day) const {
    auto It = std::lower_bound(Days.begin(), Days.end(), Day,
                               [](const THistoryDay& D, TDayNumber V) { return D.Day < V; });
    return It != Days.end() && It->Day == Day ? &*It : nullptr;
}

void THistoryViewState::ShowYear(int NewYear) {
    Year = std::clamp(NewYear, 1971, 9998);
    Calendar = MakeCalendarYear(Year);
}

void THistoryViewState::Select(TDayNumber Day) {
    SelectedDay = Day;
    const int DayYear = CivilDate(Day).Year;
    if (DayYear != Year) ShowYear(DayYear);
}

}  // namespace clackwise
