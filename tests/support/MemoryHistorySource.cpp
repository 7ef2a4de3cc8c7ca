#include "tests/support/MemoryHistorySource.h"

#include <algorithm>

#include "ui/history/HistoryDates.h"

namespace clackwise {
namespace {

void TakeHigher(THistoryPeak& Peak, int32_t Rate, TUtcMinute At, int32_t UtcOffset) {
    if (Rate > Peak.Rate ||
        (Rate == Peak.Rate && Rate > 0 && At >= 0 && (Peak.At < 0 || At < Peak.At)))
        Peak = {Rate, At, UtcOffset};
}

void TakeHigher(THistoryPeak& Peak, const THistoryPeak& Other) {
    TakeHigher(Peak, Other.Rate, Other.At, Other.UtcOffset);
}

}  // namespace

std::vector<THistoryDay> MergeDays(const std::vector<std::vector<THistoryDay>>& Machines) {
    std::vector<THistoryDay> All;
    for (const auto& Days : Machines) All.insert(All.end(), Days.begin(), Days.end());
    std::stable_sort(All.begin(), All.end(),
                     [](const THistoryDay& A, const THistoryDay& B) { return A.Day < B.Day; });
    std::vector<THistoryDay> Merged;
    for (const THistoryDay& D : All) {
        if (Merged.empty() || Merged.back().Day != D.Day) {
            Merged.push_back(D);
            continue;
        }
        THistoryDay& M = Merged.back();
        M.Chars += D.Chars;
        M.ActiveSeconds += D.ActiveSeconds;
        TakeHigher(M.Best01, D.Best01);
        TakeHigher(M.Best10, D.Best10);
        TakeHigher(M.Best60, D.Best60);
    }
    return Merged;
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

std::vector<THistoryDay> TMemoryHistorySource::Days(const std::string& Machine) {
    ++DayQueries;
    // Each machine's day rows from its own minutes, then merged, as a store
    // that keeps day rows per file answers.
    std::vector<std::vector<THistoryDay>> Each;
    for (const auto& [Name, Rows] : Rows_) {
        if (!Machine.empty() && Name != Machine) continue;
        auto& Days = Each.emplace_back();
        for (const auto& [At, M] : Rows) {
            const TDayNumber Day = LocalDayOf(M);
            if (Days.empty() || Days.back().Day != Day) Days.push_back({Day, 0, 0, {}, {}, {}});
            THistoryDay& D = Days.back();
            D.Chars += M.Chars;
            D.ActiveSeconds += M.ActiveSeconds;
            TakeHigher(D.Best01, M.Peak01, M.Start / 60, M.UtcOffset);
            TakeHigher(D.Best10, M.Peak10, M.Start / 60, M.UtcOffset);
            TakeHigher(D.Best60, M.Peak60, M.Start / 60, M.UtcOffset);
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
