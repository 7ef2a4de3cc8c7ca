#include "tests/history/HistoryTestSupport.h"

#include <sqlite3.h>

#include "history/Sqlite.h"

namespace clackwise::test {

using namespace history;

int64_t Utc(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Minute,
            int32_t Second) {
    return int64_t{DaysFromCivil(Year, Month, Day)} * 86400 + Hour * 3600 + Minute * 60 + Second;
}

THistoryRecorder::TOffsetAt FixedOffset(int32_t Minutes) {
    return [Minutes](int64_t) { return Minutes; };
}

void Type(THistoryRecorder& Recorder, int64_t StartMs, int32_t Count, int64_t StepMs) {
    int64_t LastTick = FloorDiv(StartMs, 1000);
    for (int32_t i = 0; i < Count; ++i) {
        const int64_t At = StartMs + i * StepMs;
        for (; LastTick < FloorDiv(At, 1000); ++LastTick)
            Recorder.Sample((LastTick + 1) * 1000, 60, 60, 60);
        Recorder.Keystroke(At);
    }
}

namespace {

TDatabase OpenRead(const std::string& File) {
    return TDatabase(FileUri(File, "mode=ro"), SQLITE_OPEN_READONLY);
}

}  // namespace

std::vector<TMinuteRecord> MinuteRows(const std::string& File) {
    TDatabase Db = OpenRead(File);
    TStatement Rows(Db,
                    "SELECT start, utc_offset, span, chars, active_seconds, peak01, peak10, "
                    "peak60 FROM minute ORDER BY start");
    std::vector<TMinuteRecord> All;
    while (Rows.Step())
        All.push_back({Rows.Int(0), static_cast<int32_t>(Rows.Int(1)),
                       static_cast<int32_t>(Rows.Int(2)), Rows.Int(3), Rows.Int(4),
                       static_cast<int32_t>(Rows.Int(5)), static_cast<int32_t>(Rows.Int(6)),
                       static_cast<int32_t>(Rows.Int(7))});
    return All;
}

std::vector<TDayRecord> DayRows(const std::string& File) {
    TDatabase Db = OpenRead(File);
    TStatement Rows(Db,
                    "SELECT day, chars, active_seconds, peak01, peak01_at, peak10, peak10_at, "
                    "peak60, peak60_at FROM day ORDER BY day");
    std::vector<TDayRecord> All;
    while (Rows.Step())
        All.push_back({static_cast<int32_t>(Rows.Int(0)), Rows.Int(1), Rows.Int(2),
                       static_cast<int32_t>(Rows.Int(3)), Rows.Int(4),
                       static_cast<int32_t>(Rows.Int(5)), Rows.Int(6),
                       static_cast<int32_t>(Rows.Int(7)), Rows.Int(8)});
    return All;
}

std::string IntegrityCheck(const std::string& File) {
    return Query(File, "PRAGMA integrity_check");
}

std::string DaysThatDisagreeWithTheirMinutes(const std::string& File) {
    return Query(File, R"(
SELECT group_concat(day) FROM (
  SELECT day FROM day d WHERE NOT EXISTS (
    SELECT 1 FROM minute m WHERE m.day = d.day GROUP BY m.day
    HAVING sum(chars) = d.chars AND sum(active_seconds) = d.active_seconds
       AND max(peak01) = d.peak01 AND max(peak10) = d.peak10 AND max(peak60) = d.peak60)
  UNION
  SELECT DISTINCT day FROM minute WHERE day NOT IN (SELECT day FROM day)))");
}

std::string HoursThatDisagreeWithTheirMinutes(const std::string& File) {
    return Query(File, R"(
WITH sums AS (
  SELECT day, (start + utc_offset * 60) / 3600 % 24 AS hour, sum(chars) AS chars,
         sum(active_seconds) AS active_seconds FROM minute GROUP BY 1, 2),
  rows AS (SELECT day, hour, chars, active_seconds FROM hour)
SELECT group_concat(day || ':' || hour) FROM (
  SELECT * FROM (SELECT * FROM sums EXCEPT SELECT * FROM rows)
  UNION SELECT * FROM (SELECT * FROM rows EXCEPT SELECT * FROM sums)))");
}

std::string Query(const std::string& File, const std::string& Sql) {
    TDatabase Db = OpenRead(File);
    return Db.QueryText(Sql);
}

}  // namespace clackwise::test
