// Work that may hang on a file (a FIFO that appeared after the check, a
// stalled network share, a statement that runs long) on a thread of its
// own, so that the caller waits only as long as it chooses and can walk
// away: the thread then ends, or hangs, on its own, with whatever it holds
// (the work owns its state; the caller shares nothing it will destroy).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace clackwise::history {

enum class TWorkEnd {
    Done,      // the work returned (or threw: rethrown to the caller)
    Stopped,   // *Stop turned true first
    TimedOut,  // Limit passed first
};

// Runs Work on a new thread and waits until it ends, *Stop turns true
// (looked at every 20 ms; Stop may be null) or Limit passes.
TWorkEnd RunWork(std::function<void()> Work, std::chrono::milliseconds Limit,
                 const std::atomic<bool>* Stop = nullptr);

}  // namespace clackwise::history
