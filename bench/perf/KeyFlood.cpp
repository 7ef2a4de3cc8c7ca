// The flood of the side-by-side capture benchmark. It counts what the hook
// library delivers to a window of its own, so lost events are counted the same
// way whatever else is reading the keyboard, while the driver script measures
// the CPU of the other readers during the flood.
//
//   key_flood <presses>
// Prints "ready" once its window receives keys, waits for a line on standard
// input, floods, and prints "sent N delivered N seconds S".
#include <unistd.h>
#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/support/Flood.h"
#include "capture/PlonqKbdNtfy.h"
#include "capture/plonqkhlib.h"
#include "tests/support/XTestKeyboard.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    using namespace clackwise;
    const long presses = argc > 1 ? std::atol(argv[1]) : 25000;
    QApplication app(argc, argv);
    plonqkhlib::LoadHookLibrary();
    TPlonqKeyboardNotify notify;
    long delivered = 0;
    Clock::time_point lastDelivery;
    notify.OnKeyboardMessage = [&](TPlonqKeyboardNotify*, int32_t, int32_t, bool&) {
        ++delivered;
        lastDelivery = Clock::now();
    };
    try {
        notify.SetEnabled(true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "key_flood: %s\n", e.what());
        return 1;
    }
    test::TXTestKeyboard keyboard;
    for (int attempt = 0; attempt < 20 && delivered == 0; ++attempt) {
        keyboard.Tap({test::keys::kB});
        bench::RunUntil([&] { return delivered > 0; }, [&] { return delivered; },
                        std::chrono::milliseconds(500));
    }
    if (delivered == 0) {
        std::fprintf(stderr, "key_flood: no keys reach the window\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return 1;
    bench::RunUntil([] { return false; }, [&] { return delivered; },
                    std::chrono::milliseconds(300));

    delivered = 0;
    const long sent = 2 * presses;
    const Clock::time_point start = Clock::now();
    std::thread flood([&] { bench::FloodLetters(keyboard, presses); });
    bench::RunUntil([&] { return delivered >= sent; }, [&] { return delivered; },
                    std::chrono::milliseconds(3000));
    flood.join();
    const double seconds = std::chrono::duration<double>(lastDelivery - start).count();
    std::printf("sent %ld delivered %ld seconds %.3f\n", sent, delivered, seconds);
    std::fflush(stdout);
    notify.SetEnabled(false);
    return 0;
}
