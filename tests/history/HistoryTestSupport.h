// What the history tests share: a store in a temporary folder, a scripted
// clock for the recorder, and checks read back from the file itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/HistoryRecord.h"
#include "history/HistoryRecorder.h"

namespace clackwise::test {

// Unix seconds of a UTC date and time.
int64_t Utc(int32_t Year, int32_t Month, int32_t Day, int32_t Hour = 0, int32_t Minute = 0,
            int32_t Second = 0);

// A fixed local offset, minutes east of UTC.
history::THistoryRecorder::TOffsetAt FixedOffset(int32_t Minutes);

// Count keystrokes at Start, Start + Step, ... (wall-clock ms), each
// followed by the sampler's tick when a second has passed, as the program
// delivers them.
void Type(history::THistoryRecorder& Recorder, int64_t StartMs, int32_t Count,
          int64_t StepMs = 200);

// Every minute row of the file, by start.
std::vector<history::TMinuteRecord> MinuteRows(const std::string& File);
// Every day row of the file, by day.
std::vector<history::TDayRecord> DayRows(const std::string& File);
// "ok" when PRAGMA integrity_check finds nothing; else what it found.
std::string IntegrityCheck(const std::string& File);
// "" when every day row is the sum (and the highest peaks) of its minutes;
// else the first day that is not.
std::string DaysThatDisagreeWithTheirMinutes(const std::string& File);
// "" when the hour rows are the sums of the minute rows of their local day
// and local hour; else the first "day:hour" that is not.
std::string HoursThatDisagreeWithTheirMinutes(const std::string& File);
// A file as the previous version (schema 1) wrote it, with Minutes typed
// minutes from 2020-01-01 00:00 UTC on (offset 0, minute i with i % 50 + 1
// characters) and their day rows.
void WritePreviousVersionFile(const std::string& File, int64_t Minutes);
// The counts of every minute and day row, in one line: equal before and
// after a migration, which only adds columns and the hour rows.
std::string RowSums(const std::string& File);

// One SQL query's first column of its first row, as text.
std::string Query(const std::string& File, const std::string& Sql);

}  // namespace clackwise::test
