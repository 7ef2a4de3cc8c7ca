// Shared by the key-flood benchmarks: typing letters through XTEST as fast
// as the server takes them, and running the event loop while the readers
// catch up.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>

#include "tests/support/XTestKeyboard.h"

namespace clackwise::bench {

// Runs the event loop until IsDone() holds or Count() has not moved for Quiet.
template <typename Done, typename Counter>
void RunUntil(Done IsDone, Counter Count, std::chrono::milliseconds Quiet) {
    using Clock = std::chrono::steady_clock;
    QEventLoop Loop;
    QTimer Check;
    long Last = -1;
    auto LastChange = Clock::now();
    QObject::connect(&Check, &QTimer::timeout, [&] {
        const long Now = Count();
        if (Now != Last) {
            Last = Now;
            LastChange = Clock::now();
        }
        if (IsDone() || Clock::now() - LastChange > Quiet) Loop.quit();
    });
    Check.start(5);
    Loop.exec();
}

// Presses and releases letters (only letters, so every reader sees ordinary
// typing), Presses times, and waits until the server has taken them all.
inline void FloodLetters(test::TXTestKeyboard& Keyboard, long Presses) {
    constexpr uint8_t Letters[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 38, 39, 40,
                                   41, 42, 43, 44, 45, 46, 52, 53, 54, 55, 56, 57, 58};
    for (long i = 0; i < Presses; ++i) {
        const uint8_t Key = Letters[i % sizeof Letters];
        Keyboard.Press(Key);
        Keyboard.Release(Key);
        if (i % 500 == 499) Keyboard.Sync();  // keep the request queue short
    }
    Keyboard.Sync();
}

}  // namespace clackwise::bench
