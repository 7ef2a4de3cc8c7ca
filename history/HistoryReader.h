// The reading side: every machine's history in one folder, combined.
//
// Open() reads the folder once and opens every "history-*.sqlite" in it
// read-only (a file being written by another Clackwise is read as of its
// last committed minute; a file synced from another machine is read as it
// lies). A file that cannot be read, is corrupt or is from a newer Clackwise
// is left out and named in Problems(); the others still count. Nothing is
// ever written, and no call throws.
//
// Combining: the same day or minute in several files (several machines, the
// same person) adds its counts and active seconds, and takes the highest
// peak with the time it was seen at (the earlier time on a tie).
//
// Days are local days (the date where and when the typing happened) as
// numbers of days since 1970-01-01: see history/HistoryRecord.h for the
// conversions. Ranges are inclusive at both ends. Every result is in
// ascending time order and holds only days, minutes or hours with typing.
//
// The reader keeps its connections open until it is destroyed; open a new
// one to see what was written since. Not for use by two threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "history/HistoryRecord.h"

namespace clackwise::history {

// One cell of the week-by-hour table.
struct THourSum {
    int64_t Chars = 0;
    int64_t ActiveSeconds = 0;
};
// [weekday 0 Sunday .. 6 Saturday][local hour 0 .. 23]
using TWeekByHour = std::array<std::array<THourSum, 24>, 7>;

// The highest of one rate ever, with when it was seen (UTC Unix seconds of
// the start of its minute) and on which local day. Rate 0: never typed.
struct TBest {
    int32_t Rate = 0;
    int64_t At = 0;
    int32_t Day = 0;
};
struct TPersonalBests {
    TBest Peak01, Peak10, Peak60;
    // The local day with the most characters, and how many.
    int32_t BusiestDay = 0;
    int64_t BusiestDayChars = 0;
};

class THistoryReader {
  public:
    // Reads Folder; a missing folder is an empty history. With OnlyMachine,
    // that machine's file alone.
    static THistoryReader Open(const std::filesystem::path& Folder,
                               const std::string& OnlyMachine = {});

    THistoryReader(THistoryReader&&) noexcept;
    THistoryReader& operator=(THistoryReader&&) noexcept;
    ~THistoryReader();

    // The machines whose files were read, by name ("history-<name>.sqlite"),
    // sorted.
    std::vector<std::string> Machines() const;
    // Files left out, one line each ("<file>: <why>").
    const std::vector<std::string>& Problems() const;

    // The first and last local day with typing; false when there is none.
    bool Span(int32_t& FirstDay, int32_t& LastDay) const;

    // The day rows from FirstDay to LastDay.
    std::vector<TDayRecord> Days(int32_t FirstDay, int32_t LastDay) const;
    // Characters and active seconds by local weekday and local hour, over
    // the minutes of the days FirstDay to LastDay. A folded hour counts in
    // the hour it covers.
    TWeekByHour WeekByHour(int32_t FirstDay, int32_t LastDay) const;
    // The minute rows of one local day (folded hours have Span 60).
    std::vector<TMinuteRecord> Minutes(int32_t Day) const;
    // Every minute row from FirstDay to LastDay, for export.
    std::vector<TMinuteRecord> Minutes(int32_t FirstDay, int32_t LastDay) const;
    // The highest rates ever and the busiest day.
    TPersonalBests Bests() const;

  private:
    struct TFiles;
    explicit THistoryReader(std::unique_ptr<TFiles> Files);
    std::unique_ptr<TFiles> Files_;
};

}  // namespace clackwise::history
