// A synthetic history (SyntheticHistory.h) written into a real history file
// through the store, for the demo, the screenshots, the end-to-end test and
// the benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "history/HistoryRecord.h"
#include "ui/history/HistorySource.h"

namespace clackwise {

// Writes the local days From to To into Machine's file in Folder; returns
// the number of minute rows, or -1 when the store refused (its notice then
// goes to Error).
int64_t WriteSyntheticHistory(const std::filesystem::path& Folder, const std::string& Machine,
                              TDayNumber From, TDayNumber To, uint32_t Seed, int MinutesPerDay,
                              std::string& Error);

}  // namespace clackwise
