// Waiting in tests for something that happens elsewhere: in an X server, in a
// child process, or in this process's own event loop. While waiting, Qt's
// events are processed when a QCoreApplication exists (so windows, timers and
// D-Bus calls in this process go on); otherwise the thread just sleeps.
#pragma once

#include <chrono>
#include <functional>

namespace clackwise::test {

// Checks Condition every few milliseconds until it holds; false when Timeout
// passed first.
bool WaitUntil(const std::function<bool()>& Condition,
               std::chrono::milliseconds Timeout = std::chrono::seconds(10));

// Waits Duration, processing events as WaitUntil does.
void Pump(std::chrono::milliseconds Duration);

}  // namespace clackwise::test
