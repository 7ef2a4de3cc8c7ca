// The history's command-line options, the same on every platform:
//   --export-history=FILE.csv [--days|--minutes]
//       every machine's history in the folder as CSV (days by default);
//   --fold-history=DAYS
//       this machine's minute rows older than DAYS days folded into hours.
// Both end within a second of SIGINT or SIGTERM, leaving no partial output:
// the export's file as it was, the fold's file unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "history/HistoryFiles.h"

namespace clackwise::history {

// Whether Args (without the program's name) ask for a history command.
bool IsHistoryCommand(const std::vector<std::string>& Args);

// Runs it on the history in Folder (this machine: Machine) at NowSeconds
// (UTC). Returns the exit code: 0 done, 1 failed, 2 a wrong command line,
// 128 + the signal when stopped by one; Message says what happened or went
// wrong, for standard error.
int RunHistoryCommand(const std::vector<std::string>& Args, const std::filesystem::path& Folder,
                      const TMachine& Machine, int64_t NowSeconds, std::string& Message);

}  // namespace clackwise::history
