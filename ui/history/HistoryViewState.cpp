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

const TDayRecord* THistoryViewState::DayRow(TDayNumber Day) const {
    auto It =
        std::lower_bound(Days.begin(), Days.end(), Day,
                         [](const TDayRecord& Row, TDayNumber Wanted) { return Row.Day < Wanted; });
    return It != Days.end() && It->Day == Day ? &*It : nullptr;
}

void THistoryViewState::ShowYear(int NewYear) {
    YearMode = true;
    Year = std::clamp(NewYear, 1971, 9998);
    Calendar = MakeCalendarYear(Year);
}

void THistoryViewState::ShowLast12Months() {
    YearMode = false;
    Year = CivilDate(Today).Year;
    Calendar = MakeLast12Months(Today);
    SelectedDay = std::clamp(SelectedDay, Calendar.FirstDay, Today);
}

void THistoryViewState::Select(TDayNumber Day) {
    // Nothing after today can be chosen; a day before the 12 months shows
    // its calendar year.
    SelectedDay = std::min(Day, Today);
    if (!YearMode && SelectedDay >= Calendar.FirstDay) return;
    const int DayYear = CivilDate(SelectedDay).Year;
    if (!YearMode || DayYear != Year) ShowYear(DayYear);
}

bool THistoryViewState::StepYear(int Direction) {
    const int ThisYear = CivilDate(Today).Year;
    if (!YearMode) {
        if (Direction > 0) return false;
        ShowYear(CivilDate(SelectedDay).Year);
        return true;
    }
    if (Direction > 0 && Year >= ThisYear) {
        ShowLast12Months();
        return true;
    }
    const int NewYear = Year + Direction;
    if (NewYear < 1971) return false;
    SelectedDay = std::min(SameDayIn(SelectedDay, NewYear), Today);
    ShowYear(NewYear);
    return true;
}

}  // namespace clackwise
