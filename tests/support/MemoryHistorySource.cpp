#include "tests/support/MemoryHistorySource.h"

#include <algorithm>

#include "ui/history/HistoryDates.h"

namespace clackwise {
std::vector<TDayRecord> MergeDays(const std::vector<std::vector<TDayRecord>>& Machines) {
    std::vector<TDayRecord> All;
    for (const auto& Days : Machines) All.insert(All.end(), Days.begin(), Days.end());
    std::stable_sort(All.begin(), All.end(),
                     [](const TDayRecord& A, const TDayRecord& B) { return A.Day < B.Day; });
    std::vector<TDayRecord> Merged;
    for (const TDayRecord& D : All) {
        if (Merged.empty() || Merged.back().Day != D.Day)
            Merged.push_back(D);
        else
            history::AddInto(Merged.back(), D);
    }
    return Merged;
}

TDayRecord DayRecordOf(const TMinuteRecord& M) {
    return {LocalDayOf(M), M.Chars, M.ActiveSeconds, M.Peak01,    M.Start,     M.Peak10,   M.Start,
            M.Peak60,      M.Start, M.Corrections,   M.UtcOffset, M.UtcOffset, M.UtcOffset};
}

std::vector<TMinuteRecord> MergeMinutes(const std::vector<std::vector<TMinuteRecord>>& Machines) {
    std::vector<TMinuteRecord> All;
    for (const auto& Minutes : Machines) All.insert(All.end(), Minutes.begin(), Minutes.end());
    std::stable_sort(All.begin(), All.end(), [](const TMinuteRecord& A, const TMinuteRecord& B) {
        return A.Start < B.Start;
    });
    std::vector<TMinuteRecord> Merged;
    for (const TMinuteRecord& M : All) {
        if (Merged.empty() || Merged.back().Start != M.Start)
            Merged.push_back(M);
        else
            history::AddInto(Merged.back(), M);
    }
    return Merged;
}

TDayNumber LocalDayOf(const TMinuteRecord& Minute) {
    return history::LocalDay(Minute.Start, Minute.UtcOffset);
}

int LocalHourOf(const TMinuteRecord& Minute) {
    return static_cast<int>(FloorMod(Minute.Start + int64_t{Minute.UtcOffset} * 60, 86400) / 3600);
}

void TMemoryHistorySource::Add(const std::string& Machine, const TMinuteRecord& Minute) {
    auto [It, New] = Rows_[Machine].try_emplace(Minute.Start, Minute);
    if (!New) history::AddInto(It->second, Minute);
}

std::vector<std::string> TMemoryHistorySource::Machines() {
    std::vector<std::string> Names;
    for (const auto& [Name, Rows] : Rows_) Names.push_back(Name);
    return Names;
}

std::vector<TMinuteRecord> TMemoryHistorySource::MinutesOf(const std::string& Machine) const {
    std::vector<std::vector<TMinuteRecord>> Each;
    for (const auto& [Name, Rows] : Rows_) {
        if (!Machine.empty() && Name != Machine) continue;
        auto& Minutes = Each.emplace_back();
        for (const auto& [At, Row] : Rows) Minutes.push_back(Row);
    }
    return MergeMinutes(Each);
}

std::vector<TDayRecord> TMemoryHistorySource::Days(const std::string& Machine) {
    ++DayQueries;
    // Each machine's day rows from its own minutes, then merged, as a store
    // that keeps day rows per file answers.
    std::vector<std::vector<TDayRecord>> Each;
    for (const auto& [Name, Rows] : Rows_) {
        if (!Machine.empty() && Name != Machine) continue;
        auto& Days = Each.emplace_back();
        for (const auto& [At, M] : Rows) {
            if (Days.empty() || Days.back().Day != LocalDayOf(M))
                Days.push_back(DayRecordOf(M));
            else
                history::AddInto(Days.back(), DayRecordOf(M));
        }
    }
    return MergeDays(Each);
}

THourSums TMemoryHistorySource::HourSums(TDayNumber From, TDayNumber To,
                                         const std::string& Machine) {
    ++HourQueries;
    THourSums Sums;
    for (const TMinuteRecord& M : MinutesOf(Machine)) {
        const TDayNumber Day = LocalDayOf(M);
        if (Day >= From && Day <= To) Sums.At(WeekdayOf(Day), LocalHourOf(M)) += M.Chars;
    }
    return Sums;
}

std::vector<TMinuteRecord> TMemoryHistorySource::Minutes(TDayNumber Day,
                                                         const std::string& Machine) {
    ++MinuteQueries;
    std::vector<TMinuteRecord> Minutes;
    for (const TMinuteRecord& M : MinutesOf(Machine))
        if (LocalDayOf(M) == Day) Minutes.push_back(M);
    return Minutes;
}

}  // namespace clackwise
