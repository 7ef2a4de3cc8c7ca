// The history as CSV (RFC 4180: a header row, CRLF line ends; no field
// needs quotes, since every one is a number or an ISO 8601 time), combined
// from every machine's file as the reader combines them.
//
// Days: date,chars,active_seconds,peak_1s,peak_1s_at,peak_10s,peak_10s_at,
//       peak_1min,peak_1min_at,corrections
//   date is the local date ("2026-12-22"); the *_at times are the start of
//   the minute the peak was seen in, in local time with its offset.
// Minutes: start,minutes,chars,active_seconds,peak_1s,peak_10s,peak_1min,
//          corrections
//   start in local time with its offset ("2026-12-22T14:03:00+01:00");
//   minutes is 1, or 60 for an hour folded from its minutes.
// Rates are characters per minute; corrections are the erase presses
// (Backspace, Delete) among the chars, last so older columns keep their place.
#pragma once

#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>

#include "history/HistoryReader.h"

namespace clackwise::history {

enum class TCsvKind { Days, Minutes };

// Writes until done or *Stop turns true (Stop may be null).
void WriteHistoryCsv(const THistoryReader& Reader, TCsvKind Kind, std::ostream& Out,
                     const std::atomic<bool>* Stop = nullptr);

// The command line's export: reads every file in Folder and writes File,
// into a temporary file beside it that is renamed into place once complete,
// so File is either as it was or whole. The reading runs on a worker; when
// *Stop turns true the export ends at once, File as it was and no
// temporary file left. Returns the process exit code: 0, or 1 (failed or
// stopped) with the reason in Problem; Problem also names the files the
// reader left out, one line each.
int ExportHistory(const std::filesystem::path& Folder, const std::filesystem::path& File,
                  TCsvKind Kind, std::string& Problem, const std::atomic<bool>* Stop = nullptr);

}  // namespace clackwise::history
