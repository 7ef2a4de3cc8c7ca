// The file's tables as this version writes them, and the SQL that the
// writer and the reader share: the schema to make, the check that a file
// holds just these tables before any query reads them, which rows are
// plausible, and which minutes belong to a local day.
#pragma once

#include <string>

#include "history/Sqlite.h"

namespace clackwise::history {

// Makes the tables and sets user_version (in the caller's transaction).
extern const char* const HistorySchemaSql;

// Throws ESqliteError::NotAHistory unless "minute" and "day" are tables
// (no view, no virtual table) with exactly this version's columns, in
// order, all INTEGER, none generated.
void CheckHistorySchema(TDatabase& Db);

// "WHERE"-clause parts. The minutes of the local days ?1 to ?2, found by
// their start (a local day's minutes start within a day of it, since
// offsets are at most a day), so the primary key finds them.
extern const char* const MinutesOfDays;
// A minute row the history could have written (see IsPlausible).
extern const char* const PlausibleMinute;
// A day row in range, with plausible counts.
extern const char* const PlausibleDay;

}  // namespace clackwise::history
