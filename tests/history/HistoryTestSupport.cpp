#include "tests/history/HistoryTestSupport.h"

#include <sqlite3.h>

#include "history/HistorySchema.h"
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

// A file of the previous version has no corrections column: 0 there.
std::string CorrectionsOf(TDatabase& Db, const std::string& Table) {
    return Db.QueryInt("SELECT count(*) FROM pragma_table_info('" + Table +
                       "') WHERE name = 'corrections'") > 0
               ? "corrections"
               : "0";
}

}  // namespace

std::vector<TMinuteRecord> MinuteRows(const std::string& File) {
    TDatabase Db = OpenRead(File);
    TStatement Rows(Db,
                    "SELECT start, utc_offset, span, chars, active_seconds, peak01, peak10, "
                    "peak60, " +
                        CorrectionsOf(Db, "minute") + " FROM minute ORDER BY start");
    std::vector<TMinuteRecord> All;
    while (Rows.Step())
        All.push_back({Rows.Int(0), static_cast<int32_t>(Rows.Int(1)),
                       static_cast<int32_t>(Rows.Int(2)), Rows.Int(3), Rows.Int(4),
                       static_cast<int32_t>(Rows.Int(5)), static_cast<int32_t>(Rows.Int(6)),
                       static_cast<int32_t>(Rows.Int(7)), Rows.Int(8)});
    return All;
}

std::vector<TDayRecord> DayRows(const std::string& File) {
    TDatabase Db = OpenRead(File);
    TStatement Rows(Db,
                    "SELECT day, chars, active_seconds, peak01, peak01_at, peak10, peak10_at, "
                    "peak60, peak60_at, " +
                        CorrectionsOf(Db, "day") + " FROM day ORDER BY day");
    std::vector<TDayRecord> All;
    while (Rows.Step())
        All.push_back({static_cast<int32_t>(Rows.Int(0)), Rows.Int(1), Rows.Int(2),
                       static_cast<int32_t>(Rows.Int(3)), Rows.Int(4),
                       static_cast<int32_t>(Rows.Int(5)), Rows.Int(6),
                       static_cast<int32_t>(Rows.Int(7)), Rows.Int(8), Rows.Int(9)});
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
       AND sum(corrections) = d.corrections
       AND max(peak01) = d.peak01 AND max(peak10) = d.peak10 AND max(peak60) = d.peak60)
  UNION
  SELECT DISTINCT day FROM minute WHERE day NOT IN (SELECT day FROM day)))");
}

std::string HoursThatDisagreeWithTheirMinutes(const std::string& File) {
    return Query(File, R"(
WITH sums AS (
  SELECT day, (start + utc_offset * 60) / 3600 % 24 AS hour, sum(chars) AS chars,
         sum(active_seconds) AS active_seconds, sum(corrections) AS corrections
         FROM minute GROUP BY 1, 2),
  rows AS (SELECT day, hour, chars, active_seconds, corrections FROM hour)
SELECT group_concat(day || ':' || hour) FROM (
  SELECT * FROM (SELECT * FROM sums EXCEPT SELECT * FROM rows)
  UNION SELECT * FROM (SELECT * FROM rows EXCEPT SELECT * FROM sums)))");
}

void WritePreviousVersionFile(const std::string& File, int64_t Minutes) {
    TDatabase Db(FileUri(File), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Db.Exec(PreviousSchemaSql);
    Db.Exec("BEGIN");
    TStatement Insert(Db, R"(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?2)
INSERT INTO minute SELECT ?1 + i * 60, (?1 + i * 60) / 86400, 0, 1, i % 50 + 1, 30, 120, 60,
                          i % 50 + 1 FROM n)");
    Insert.Bind(1, Utc(2020, 1, 1)).Bind(2, Minutes).Run();
    Db.Exec(
        "INSERT INTO day SELECT day, sum(chars), sum(active_seconds), max(peak01), min(start), "
        "max(peak10), min(start), max(peak60), min(start) FROM minute GROUP BY day; COMMIT;");
}

std::string RowSums(const std::string& File) {
    return Query(File,
                 "SELECT (SELECT count(*) || ' ' || sum(chars) || ' ' || sum(active_seconds) || "
                 "' ' || sum(start % 977 * chars) || ' ' || sum(peak60) FROM minute) || ' / ' || "
                 "(SELECT count(*) || ' ' || sum(chars) || ' ' || sum(active_seconds) || ' ' || "
                 "sum(day * chars) || ' ' || sum(peak60_at % 977) FROM day)");
}

std::string Query(const std::string& File, const std::string& Sql) {
    TDatabase Db = OpenRead(File);
    return Db.QueryText(Sql);
}

}  // namespace clackwise::test
