// What the history window reads: day rows, hour sums over a range and one
// day's minute rows, for one machine or all of them combined. The window
// reads aggregates only; a day's minutes only when that day is opened. Every call
// may throw std::runtime_error (a broken or vanished file); the window then
// shows the message instead of the view.
//
// A source that reads on a worker never makes its caller wait: a call whose
// answer it does not have yet starts the read and throws THistoryPending,
// and the source calls its read-end callback (on the worker) when a read has
// ended; the caller then asks again. A source in memory answers at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "history/HistoryRecord.h"

namespace clackwise {

// Local dates are days since 1970-01-01; the axes of the window count UTC
// minutes since then. The records are the store's, in its units.
using TDayNumber = int32_t;
using TUtcMinute = int64_t;

// A day is the store's day row, its peaks with their minutes' offsets; a
// day's minutes are the store's minute rows, each of one minute (a folded
// hour spread over its minutes).
using history::TDayRecord;
using history::TMinuteRecord;

// Characters by local weekday (0 Sunday, as the store's week by hour) and
// local hour.
struct THourSums {
    std::array<int64_t, 7 * 24> Chars{};
    int64_t& At(int Weekday, int Hour) { return Chars[static_cast<size_t>(Weekday * 24 + Hour)]; }
    int64_t At(int Weekday, int Hour) const {
        return Chars[static_cast<size_t>(Weekday * 24 + Hour)];
    }
};

class THistorySource {
  public:
    virtual ~THistorySource() = default;

    // The machines that have a history file, in a stable order. Machine ""
    // below stands for all of them combined: counts add up, peaks take the
    // highest.
    virtual std::vector<std::string> Machines() = 0;
    // Every day with something counted, oldest first.
    virtual std::vector<TDayRecord> Days(const std::string& Machine) = 0;
    // The characters typed on the local days From to To, both included.
    virtual THourSums HourSums(TDayNumber From, TDayNumber To, const std::string& Machine) = 0;
    // The minutes of one local day, oldest first.
    virtual std::vector<TMinuteRecord> Minutes(TDayNumber Day, const std::string& Machine) = 0;
    // The window has closed: let go of open files until the next call.
    virtual void Release() {}
    // Called, on whatever thread ends a read, each time one has ended (also
    // when it was abandoned); null to stop. Hosts post it to their GUI thread.
    virtual void SetReadEnd(std::function<void()> /*ReadEnd*/) {}
    // Counts the times answers given before were taken back (a file left
    // out since): whoever holds them asks for everything again.
    virtual uint64_t Revision() { return 0; }
    // The files may have changed (written, synced, replaced, broken): every
    // answer is taken back, which Revision() counts, and read afresh.
    virtual void Changed() {}
    // The files left out, one line each ("<file>: <why>"), as far as known.
    virtual std::vector<std::string> Problems() const { return {}; }
};

// Thrown by a source that is still reading the answer.
class THistoryPending : public std::runtime_error {
  public:
    THistoryPending() : std::runtime_error("still reading") {}
};

}  // namespace clackwise
