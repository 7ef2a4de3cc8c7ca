// Runs the Qt event loop until a condition holds, for tests that wait on X
// events or timers. Returns false when TimeoutMs passed first.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace clackwise::test {

template <typename Predicate>
bool PumpUntil(Predicate Done, int TimeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!Done()) {
        if (timer.elapsed() > TimeoutMs) return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

}  // namespace clackwise::test
