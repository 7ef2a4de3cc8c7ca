// The X server's event times (its own milliseconds, 32 bits that wrap) on
// the hook thread's clock. An event is never placed later than it was read,
// and every event read early corrects the mapping towards earlier, so it
// settles on the quickest arrival seen. An event that woke the thread has
// just come in: it may move the mapping later too, but only as fast as two
// clocks can drift apart (a millisecond a second), so one slow wake-up
// cannot shift the times that follow. An event that the mapping puts
// implausibly far back (the server's clock jumped) is taken as just read.
#pragma once

#include <chrono>
#include <cstdint>

namespace clackwise::hook {

class TServerClock {
  public:
    using TClock = std::chrono::steady_clock;
    using TTimePoint = TClock::time_point;

    static constexpr std::chrono::seconds Implausible{5};
    static constexpr int DriftPerMs = 1000;  // at most 1 ms per 1000 ms

    // The time of an event of server time ServerMs, read at Now; Fresh when
    // it is the first event read at a wake-up that it caused.
    TTimePoint Place(uint32_t ServerMs, TTimePoint Now, bool Fresh) {
        TTimePoint At = Now;
        if (Anchored_) {
            // Server times compare by their signed difference across the wrap.
            At = Local_ + std::chrono::milliseconds(static_cast<int32_t>(ServerMs - Server_));
            if (Fresh) {
                At += std::chrono::duration_cast<std::chrono::milliseconds>(Now - LastFresh_) /
                      DriftPerMs;
            }
            if (At > Now || Now - At > Implausible) At = Now;
        }
        if (Fresh || !Anchored_) LastFresh_ = Now;
        // Anchored at the latest event, so differences stay small.
        Anchored_ = true;
        Local_ = At;
        Server_ = ServerMs;
        return At;
    }

  private:
    bool Anchored_ = false;
    TTimePoint Local_{};
    TTimePoint LastFresh_{};
    uint32_t Server_ = 0;
};

}  // namespace clackwise::hook
