// The hook thread's one poll loop. Every input mechanism of a session hands
// it the descriptors it wants watched and the time it next has work due;
// the loop sleeps until one of them and reads the clock once per wake-up.
// It has no descriptor of its own: a source that is asked to stop says so
// from its own watch (the X11 source gets a message on its connection).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace clackwise::hook {

// A descriptor to wait on, and what to do when it is ready: Ready gets its
// events and the time of the wake-up.
struct TWatch {
    int Fd = -1;
    short Events = 0;
    std::function<void(short Revents, std::chrono::steady_clock::time_point Now)> Ready;
};

using TWatches = std::vector<TWatch>;

class TWatchLoop {
  public:
    using TClock = std::chrono::steady_clock;
    using TTimePoint = TClock::time_point;

    // What one turn asks for: the watches to wait on and the earliest time
    // that work is due (none: wait for a watch alone).
    struct TTurn {
        TWatches Watches;
        std::optional<TTimePoint> Due;
        void DueBy(TTimePoint Time) {
            if (!Due || Time < *Due) Due = Time;
        }
    };

    // Runs on the calling thread. Each turn calls Prepare with the time of
    // this wake-up and an emptied TTurn to fill; Prepare returns false to end
    // the loop. Then the loop waits and hands each ready watch its events.
    // Returns when Prepare says so, or when waiting fails.
    static void Run(const std::function<bool(TTimePoint Now, TTurn& Turn)>& Prepare);
};

}  // namespace clackwise::hook
