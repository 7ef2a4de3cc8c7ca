#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <thread>

namespace clackwise::test {

namespace {

using namespace std::chrono_literals;

// The interval between two looks at a condition, never a wait for one.
void Pause() {
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending.
        std::this_thread::sleep_for(5ms);
    } else {
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace

bool WaitUntil(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (!Condition()) {
        if (std::chrono::steady_clock::now() >= Deadline) return false;
        Pause();
    }
    return true;
}

bool HoldsFor(const std::function<bool()>& Condition, std::chrono::milliseconds Duration) {
    const auto Deadline = std::chrono::steady_clock::now() + Duration;
    while (Condition()) {
        if (std::chrono::steady_clock::now() >= Deadline) return true;
        Pause();
    }
    return false;
}

void Pump(std::chrono::milliseconds Duration) {
    const auto Deadline = std::chrono::steady_clock::now() + Duration;
    while (std::chrono::steady_clock::now() < Deadline) Pause();
}

}  // namespace clackwise::test
