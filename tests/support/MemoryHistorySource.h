// A history held in memory, machine by machine: the tests' fixture and the
// generator's output. It answers as a store does, from minute rows alone, so
// a test states only minutes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/history/HistorySource.h"

namespace clackwise {

class TMemoryHistorySource final : public THistorySource {
  public:
    // Adds a minute row of Machine. Rows may come in any order; a minute
    // added twice adds up.
    void Add(const std::string& Machine, const TMinuteRecord& Minute);
    // How many queries of each kind were answered, for tests that check
    // what the window reads.
    int DayQueries = 0, HourQueries = 0, MinuteQueries = 0, Releases = 0;

    std::vector<std::string> Machines() override;
    std::vector<TDayRecord> Days(const std::string& Machine) override;
    THourSums HourSums(TDayNumber From, TDayNumber To, const std::string& Machine) override;
    std::vector<TMinuteRecord> Minutes(TDayNumber Day, const std::string& Machine) override;
    void Release() override { ++Releases; }

  private:
    std::vector<TMinuteRecord> MinutesOf(const std::string& Machine) const;
    std::map<std::string, std::map<int64_t, TMinuteRecord>> Rows_;  // by start
};

// Combining machines by the store's AddInto. Inputs and result are sorted by
// day or minute.
std::vector<TDayRecord> MergeDays(const std::vector<std::vector<TDayRecord>>& Machines);
std::vector<TMinuteRecord> MergeMinutes(const std::vector<std::vector<TMinuteRecord>>& Machines);
// A minute row as a day row of its own, its peaks at its start.
TDayRecord DayRecordOf(const TMinuteRecord& Minute);

// The local day and hour of a minute row.
TDayNumber LocalDayOf(const TMinuteRecord& Minute);
int LocalHourOf(const TMinuteRecord& Minute);

}  // namespace clackwise
