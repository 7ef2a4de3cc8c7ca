// Waiting in tests for something that happens elsewhere: in an X server, in a
// child process, or in this process's own event loop. While waiting, Qt's
// events are processed when a QCoreApplication exists (so windows, timers and
// D-Bus calls in this process go on); otherwise the thread just sleeps.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace clackwise::test {

// Checks Condition every few milliseconds until it holds; false when Timeout
// passed first.
bool WaitUntil(const std::function<bool()>& Condition,
               std::chrono::milliseconds Timeout = std::chrono::seconds(10));

// Checks Condition every few milliseconds for Duration: true when it held
// throughout, false as soon as it fails. For "nothing more happens": what
// must not happen fails the test the moment it does.
bool HoldsFor(const std::function<bool()>& Condition, std::chrono::milliseconds Duration);

// Waits until Value() has stayed the same for Quiet (a tray that re-creates
// the icon's window, say): that value, or nullopt when it was still changing
// at Timeout.
template <typename F>
auto Settled(F Value, std::chrono::milliseconds Quiet,
             std::chrono::milliseconds Timeout = std::chrono::seconds(10))
    -> std::optional<decltype(Value())> {
    std::optional<decltype(Value())> Last;
    if (!WaitUntil(
            [&] {
                Last = Value();
                return HoldsFor([&] { return Value() == *Last; }, Quiet);
            },
            Timeout))
        return std::nullopt;
    return Last;
}

// Waits Duration, processing events as WaitUntil does: only where the time
// itself is what a test is about (a key held for so long).
void Pump(std::chrono::milliseconds Duration);

}  // namespace clackwise::test
