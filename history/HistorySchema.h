// The file's tables as this version writes them, and the SQL that the
// writer and the reader share: the schema to make, the check that a file
// holds just these tables before any query reads them, which rows are
// plausible, and which minutes belong to a local day.
#pragma once

#include <cstdint>
#include <string>

#include "history/Sqlite.h"

namespace clackwise::history {

// The tables of the previous version (1): "minute" and "day". A file may
// still hold just these; it is migrated by its writer.
extern const char* const PreviousSchemaSql;

// Brings a file of version 0 (empty) or PreviousSchemaVersion to this one,
// in the caller's write transaction: the previous tables first if missing,
// then the "corrections" columns of "minute" and "day" (0 in the rows
// already there), then the "hour" table, filled once from the minutes. Does
// nothing to a file of this version. A new file takes the same steps, so
// its tables are exactly those of a migrated one.
void MigrateHistorySchema(TDatabase& Db, int64_t FromVersion);

// Throws ESqliteError::NotAHistory unless the tables of schema Version
// ("minute" and "day"; from version 2 "hour" too, and "corrections" last in
// each) are tables (no view, no virtual table) with exactly that version's
// columns, in order, all INTEGER, none generated.
void CheckHistorySchema(TDatabase& Db, int64_t Version);

// The hour rows of the local days FirstDay to LastDay made again from their
// minutes (in the caller's transaction): one row per local day and local
// hour, the sums of its plausible minute rows, folded hours included.
void RebuildHours(TDatabase& Db, int64_t FirstDay, int64_t LastDay);

// "WHERE"-clause parts. The minutes of the local days ?1 to ?2, found by
// their start (a local day's minutes start within a day of it, since
// offsets are at most a day), so the primary key finds them.
extern const char* const MinutesOfDays;
// A minute row the history could have written (see IsPlausible).
extern const char* const PlausibleMinute;
// A day row in range, with plausible counts.
extern const char* const PlausibleDay;
// An hour row in range, with plausible counts.
extern const char* const PlausibleHour;
// A row's corrections (version 2 on; any of the three tables) are plausible.
extern const char* const PlausibleCorrections;
// The local hour (0 .. 23) of a minute row.
extern const char* const LocalHourOfMinute;

}  // namespace clackwise::history
