// A made-up typing history for the demo, the screenshots and the benchmarks:
// working days with about six typing hours, quieter weekends, days off, a
// slowly rising speed, and Central European summer time. The same seed gives
// the same rows everywhere.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/history/HistorySource.h"

namespace clackwise {

// Calls Row for every minute with typing on the local days From to To, in
// order of time. MinutesPerDay is the mean for a working day.
void GenerateHistory(TDayNumber From, TDayNumber To, uint32_t Seed, int MinutesPerDay,
                     const std::function<void(const TMinuteRecord&)>& Row);

// Central European Time's offset at a UTC minute (summer time from the last
// Sunday of March to the last Sunday of October, 01:00 UTC).
int32_t CentralEuropeanOffset(TUtcMinute Minute);

}  // namespace clackwise
