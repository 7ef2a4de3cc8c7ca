// The figures a running Clackwise offers the rest of the desktop (its status
// interface on the session bus, docs/dbus.md, and `clackwise --status`), and
// the pace at which their changes go out.
//
// The figures are what the window shows, as it shows them (whole characters
// per minute), two flags, and today's totals from this machine's history:
// integers and flags only, never a key, a key's class or a key's time.
//
// The gate lets a change out at most once a second and only when a value
// differs from what went out before, so that nothing wakes while nothing
// changes. Times are tick counts, passed in.
#pragma once

#include <cstdint>

namespace clackwise {

struct TStatusFigures {
    int32_t Rate01 = 0;
    int32_t Rate10 = 0;
    int32_t Rate60 = 0;
    int32_t Max01 = 0;
    int32_t Max10 = 0;
    int32_t Max60 = 0;
    bool WindowShown = false;
    bool HistoryRecording = false;
    // This machine's history of today (local day): its characters and its
    // active minutes (active seconds / 60, rounded down), as written so far.
    int64_t TodayCharacters = 0;
    int32_t TodayActiveMinutes = 0;

    bool operator==(const TStatusFigures&) const = default;
};

class TStatusGate {
  public:
    static constexpr uint32_t Interval = 1000;

    enum class TAction {
        Nothing,  // as published: nothing to send, nothing to wait for
        Publish,  // send them now; they count as published from now on
        Wait,     // changed, but too soon after the last: ask again in WaitMs
    };

    // Starts with Start counting as published (nothing goes out for it).
    explicit TStatusGate(const TStatusFigures& Start = {}) : Published_(Start) {}

    // The figures as they are at tick Now.
    TAction Offer(const TStatusFigures& Figures, uint32_t Now, uint32_t& WaitMs);

    const TStatusFigures& Published() const { return Published_; }

  private:
    TStatusFigures Published_;
    bool EverPublished_ = false;
    uint32_t PublishedAt_ = 0;
};

}  // namespace clackwise
