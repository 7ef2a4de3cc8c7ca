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

#include "PlonqKbdNtfy.h"
#include "XTestKeyboard.h"
#include "plonqkhlib.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until Done() holds or Count() has not moved for Quiet.
template <typename Done, typename Count>
void RunUntil(Done IsDone, Count Counter, std::chrono::milliseconds Quiet) {
    QEventLoop loop;
    QTimer check;
    long last = -1;
    auto lastChange = Clock::now();
    QObject::connect(&check, &QTimer::timeout, [&] {
        const long now = Counter();
        if (now != last) {
            last = now;
            lastChange = Clock::now();
        }
        if (IsDone() || Clock::now() - lastChange > Quiet) loop.quit();
    });
    check.start(5);
    loop.exec();
}

}  // namespace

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
        RunUntil([&] { return delivered > 0; }, [&] { return delivered; },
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
    RunUntil([] { return false; }, [&] { return delivered; }, std::chrono::milliseconds(300));

    delivered = 0;
    const long sent = 2 * presses;
    const Clock::time_point start = Clock::now();
    std::thread flood([&] {
        // Letters only, so every reader sees ordinary typing.
        constexpr uint8_t letters[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 38, 39, 40,
                                       41, 42, 43, 44, 45, 46, 52, 53, 54, 55, 56, 57, 58};
        for (long i = 0; i < presses; ++i) {
            const uint8_t key = letters[i % sizeof letters];
            keyboard.Press(key);
            keyboard.Release(key);
            if (i % 500 == 499) keyboard.Sync();  // keep the request queue short
        }
        keyboard.Sync();
    });
    RunUntil([&] { return delivered >= sent; }, [&] { return delivered; },
             std::chrono::milliseconds(3000));
    flood.join();
    const double seconds = std::chrono::duration<double>(lastDelivery - start).count();
    std::printf("sent %ld delivered %ld seconds %.3f\n", sent, delivered, seconds);
    std::fflush(stdout);
    notify.SetEnabled(false);
    return 0;
}
