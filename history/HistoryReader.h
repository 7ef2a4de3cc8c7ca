// The reading side: every machine's history in one folder, combined.
//
// Open() reads the folder once and opens every history file in it
// (history/HistoryFiles.h names them) as a file someone else may have made:
//   - only a regular file owned by this user, never through a link, and
//     never a FIFO or a device (checked before anything opens it);
//   - read-only, with SQLite's defensive settings, no views, triggers or
//     extensions, and a budget of work for every statement;
//   - its tables checked before any query: "minute", "day" and "hour" as
//     this version writes them (a file of the previous version: "minute"
//     and "day" as that one did, read with 0 corrections), or it is "not a
//     Clackwise history";
//   - rows outside the days a person can type in (HistoryRecord.h) left
//     out and counted as a problem.
// A file being written by another Clackwise is read as of its last
// committed minute; one synced from another machine as it lies. A file that
// is refused, cannot be read, is corrupt, from a newer Clackwise, or fails
// in the middle of a read is left out (all of it, from that read on) and
// named in Problems() with its cause; the others still count. A copy a sync
// tool made of a file changed on two computers is never counted: its
// minutes are in the other copy too. Nothing is ever written, and no call
// throws.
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
// one to see what was written since. Not for use by two threads at once;
// Stop (see TReadOptions) may be set from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/HistoryRecord.h"

namespace clackwise::history {

// One cell of the week-by-hour table.
struct THourSum {
    int64_t Chars = 0;
    int64_t ActiveSeconds = 0;
    int64_t Corrections = 0;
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

// Steps of SQLite's machine one statement may take: ten times what the
// heaviest read of ten years of typing needs (the minutes' export, 50 to 100
// million), a few seconds of work where a query would never end.
inline constexpr int64_t DefaultWorkBudget = 1'000'000'000;

struct TReadOptions {
    // That machine's file alone (a name from Machines()); "" for all.
    std::string OnlyMachine;
    // The file of that name alone (this machine's own, as its writer names
    // it); empty for all.
    std::filesystem::path OnlyFile;
    // Files not to open at all (ones that hung a reader before).
    std::vector<std::filesystem::path> LeaveOut;
    int64_t WorkBudget = DefaultWorkBudget;
    // Turned true (from any thread), every statement ends at once.
    const std::atomic<bool>* Stop = nullptr;
    // Told each file's path as it is opened, on the reading thread, so that
    // whoever waits can name one that hangs before the reader exists.
    std::function<void(const std::string&)> Opening;
};

class THistoryReader {
  public:
    // Reads Folder; a missing folder is an empty history.
    static THistoryReader Open(const std::filesystem::path& Folder, const TReadOptions& Options);
    static THistoryReader Open(const std::filesystem::path& Folder,
                               const std::string& OnlyMachine = {});

    THistoryReader(THistoryReader&&) noexcept;
    THistoryReader& operator=(THistoryReader&&) noexcept;
    ~THistoryReader();

    // The machines whose files are read, by label (the host name), sorted;
    // a label that two files share is told apart by the start of its id.
    std::vector<std::string> Machines() const;
    // Files left out, one line each ("<file>: <why>"), so far.
    const std::vector<std::string>& Problems() const;
    // The file being read now ("" between reads), for whoever waits on the
    // reader from another thread to name it.
    std::string Reading() const;

    // The first and last local day with typing; false when there is none.
    bool Span(int32_t& FirstDay, int32_t& LastDay) const;

    // The day rows from FirstDay to LastDay.
    std::vector<TDayRecord> Days(int32_t FirstDay, int32_t LastDay) const;
    // Characters and active seconds by local weekday and local hour, over
    // the minutes of the days FirstDay to LastDay. A folded hour counts in
    // the hour it covers. One read of the days' hour rows; a file of the
    // previous version (read-only here, so never migrated by a reader) is
    // summed from its minutes instead.
    TWeekByHour WeekByHour(int32_t FirstDay, int32_t LastDay) const;
    // The minute rows of one local day (folded hours have Span 60).
    std::vector<TMinuteRecord> Minutes(int32_t Day) const;
    // Every minute row from FirstDay to LastDay, for export.
    std::vector<TMinuteRecord> Minutes(int32_t FirstDay, int32_t LastDay) const;
    // The highest rates ever and the busiest day.
    TPersonalBests Bests() const;

    struct TFiles;

  private:
    explicit THistoryReader(std::unique_ptr<TFiles> Files);
    std::unique_ptr<TFiles> Files_;
};

}  // namespace clackwise::history
