#include "history/HistorySchema.h"

#include <array>
#include <string_view>

#include "history/HistoryRecord.h"

namespace clackwise::history {

const char* const PreviousSchemaSql = R"(
CREATE TABLE minute (
  start INTEGER PRIMARY KEY,
  day INTEGER NOT NULL,
  utc_offset INTEGER NOT NULL,
  span INTEGER NOT NULL DEFAULT 1,
  chars INTEGER NOT NULL,
  active_seconds INTEGER NOT NULL,
  peak01 INTEGER NOT NULL,
  peak10 INTEGER NOT NULL,
  peak60 INTEGER NOT NULL,
  CHECK (start % 60 = 0 AND span IN (1, 60) AND chars >= 0
         AND active_seconds BETWEEN 0 AND span * 60
         AND peak01 >= 0 AND peak10 >= 0 AND peak60 >= 0
         AND utc_offset BETWEEN -1440 AND 1440)
) STRICT;
CREATE TABLE day (
  day INTEGER PRIMARY KEY,
  chars INTEGER NOT NULL,
  active_seconds INTEGER NOT NULL,
  peak01 INTEGER NOT NULL,
  peak01_at INTEGER NOT NULL,
  peak10 INTEGER NOT NULL,
  peak10_at INTEGER NOT NULL,
  peak60 INTEGER NOT NULL,
  peak60_at INTEGER NOT NULL,
  CHECK (chars >= 0 AND active_seconds >= 0 AND peak01 >= 0 AND peak10 >= 0 AND peak60 >= 0)
) STRICT;
PRAGMA user_version = 1;
)";

// Version 2's additions to the previous tables: the erase presses of each
// minute and day (0 for the minutes the previous version recorded).
const char* const CorrectionsColumnsSql = R"(
ALTER TABLE minute ADD COLUMN corrections INTEGER NOT NULL DEFAULT 0 CHECK (corrections >= 0);
ALTER TABLE day ADD COLUMN corrections INTEGER NOT NULL DEFAULT 0 CHECK (corrections >= 0);
)";

// Characters, active seconds and corrections by local day and local hour,
// for the weekday-by-hour sums: a range is a read of its days' hour rows. A
// local hour that passes twice (the day the clocks go back) is one row.
const char* const HourTableSql = R"(
CREATE TABLE hour (
  day INTEGER NOT NULL,
  hour INTEGER NOT NULL,
  chars INTEGER NOT NULL,
  active_seconds INTEGER NOT NULL,
  corrections INTEGER NOT NULL,
  PRIMARY KEY (day, hour),
  CHECK (hour BETWEEN 0 AND 23 AND chars >= 0 AND active_seconds >= 0 AND corrections >= 0)
) STRICT, WITHOUT ROWID;
)";

const char* const LocalHourOfMinute = "((start + utc_offset * 60) % 86400 + 86400) % 86400 / 3600";

const char* const MinutesOfDays =
    "start >= (?1 - 1) * 86400 AND start < (?2 + 2) * 86400 AND day BETWEEN ?1 AND ?2";

// The numbers are those of history/HistoryRecord.h (checked below). The
// unary + keeps SQLite from taking these wide bounds of the primary key for
// those of a query's day range (a scan of the whole table instead).
const char* const PlausibleMinute =
    "+start BETWEEN 0 AND 32503679940 AND start % 60 = 0 AND span IN (1, 60) "
    "AND utc_offset BETWEEN -1440 AND 1440 "
    "AND day = (start + utc_offset * 60 + 86400) / 86400 - 1 "
    "AND chars BETWEEN 0 AND 1000000 * span AND active_seconds BETWEEN 0 AND span * 60 "
    "AND peak01 BETWEEN 0 AND 1000000 AND peak10 BETWEEN 0 AND 1000000 "
    "AND peak60 BETWEEN 0 AND 1000000";

// Every correction is one of the row's characters too.
const char* const PlausibleCorrections = "corrections BETWEEN 0 AND chars";

// A local day lasts up to 25 hours, and a traveller may type it twice.
const char* const PlausibleDay =
    "day BETWEEN 0 AND 376199 AND chars BETWEEN 0 AND 1000000 * 3000 "
    "AND active_seconds BETWEEN 0 AND 3 * 86400 "
    "AND peak01 BETWEEN 0 AND 1000000 AND peak10 BETWEEN 0 AND 1000000 "
    "AND peak60 BETWEEN 0 AND 1000000 "
    "AND peak01_at BETWEEN 0 AND 32503679940 AND peak10_at BETWEEN 0 AND 32503679940 "
    "AND peak60_at BETWEEN 0 AND 32503679940";

// As the day rows: an hour passes at most twice a local day, and a
// traveller may type it a third time. The + as in PlausibleMinute.
const char* const PlausibleHour =
    "+day BETWEEN 0 AND 376199 AND hour BETWEEN 0 AND 23 "
    "AND chars BETWEEN 0 AND 1000000 * 180 AND active_seconds BETWEEN 0 AND 3 * 3600";

void RebuildHours(TDatabase& Db, int64_t FirstDay, int64_t LastDay) {
    TStatement Forget(Db, "DELETE FROM hour WHERE day BETWEEN ?1 AND ?2");
    Forget.Bind(1, FirstDay).Bind(2, LastDay).Run();
    TStatement Sum(Db, std::string("INSERT INTO hour SELECT day, ") + LocalHourOfMinute +
                           ", sum(chars), sum(active_seconds), sum(corrections) FROM minute "
                           "WHERE (" +
                           MinutesOfDays + ") AND (" + PlausibleMinute + ") AND (" +
                           PlausibleCorrections + ") GROUP BY 1, 2");
    Sum.Bind(1, FirstDay).Bind(2, LastDay).Run();
}

static_assert(FirstHistorySecond == 0 && EndHistorySecond - 60 == 32503679940 &&
              LastHistoryDay == 376199 && MaxHistoryRate == 1000000);

namespace {

struct TColumn {
    std::string_view Name;
    int64_t Since = 1;  // the schema version that added it
};

struct TTable {
    const char* Name;
    int64_t Since;  // the schema version that added it
    std::array<TColumn, 10> Columns;
    size_t Count;
};

// Columns a version added come last: ALTER TABLE appends them.
constexpr TTable Tables[] = {
    {"minute",
     1,
     {{{"start"},
       {"day"},
       {"utc_offset"},
       {"span"},
       {"chars"},
       {"active_seconds"},
       {"peak01"},
       {"peak10"},
       {"peak60"},
       {"corrections", 2}}},
     10},
    {"day",
     1,
     {{{"day"},
       {"chars"},
       {"active_seconds"},
       {"peak01"},
       {"peak01_at"},
       {"peak10"},
       {"peak10_at"},
       {"peak60"},
       {"peak60_at"},
       {"corrections", 2}}},
     10},
    {"hour", 2, {{{"day"}, {"hour"}, {"chars"}, {"active_seconds"}, {"corrections", 2}}}, 5},
};

}  // namespace

void MigrateHistorySchema(TDatabase& Db, int64_t FromVersion) {
    if (FromVersion == 0) Db.Exec(PreviousSchemaSql);
    if (FromVersion <= PreviousSchemaVersion) {
        Db.Exec(CorrectionsColumnsSql);
        Db.Exec(HourTableSql);
        RebuildHours(Db, FirstHistoryDay, LastHistoryDay);
        Db.Exec("PRAGMA user_version = " + std::to_string(SchemaVersion));
    }
}

void CheckHistorySchema(TDatabase& Db, int64_t Version) {
    for (const TTable& Table : Tables) {
        if (Table.Since > Version) continue;
        const std::string Name = Table.Name;
        TStatement Entry(Db, "SELECT type, sql FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE");
        Entry.Bind(1, Name);
        if (!Entry.Step())
            throw ESqliteError::NotAHistory("not a Clackwise history: no table " + Name);
        const std::string Type = Entry.Text(0);
        const std::string Sql = Entry.Text(1);
        if (Type != "table" || Sql.rfind("CREATE TABLE", 0) != 0 || Entry.Step())
            throw ESqliteError::NotAHistory("not a Clackwise history: " + Name + " is a " + Type +
                                            ", not the table Clackwise writes");
        // The columns: name, type, hidden (generated), in order.
        TStatement Columns(Db, "SELECT name, type, hidden FROM pragma_table_xinfo(?1)");
        Columns.Bind(1, Name);
        size_t Expected = 0;
        while (Expected < Table.Count && Table.Columns[Expected].Since <= Version) ++Expected;
        size_t Count = 0;
        while (Columns.Step()) {
            if (Count == Expected || Columns.Text(0) != Table.Columns[Count].Name ||
                Columns.Text(1) != "INTEGER" || Columns.Int(2) != 0)
                throw ESqliteError::NotAHistory("not a Clackwise history: the columns of " + Name +
                                                " are not those Clackwise writes");
            ++Count;
        }
        if (Count != Expected)
            throw ESqliteError::NotAHistory("not a Clackwise history: " + Name + " lacks a column");
    }
}

}  // namespace clackwise::history
