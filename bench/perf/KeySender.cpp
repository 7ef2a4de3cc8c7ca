// Types letters on the display through XTEST for the keystroke benchmark, and
// reads nothing: the readers being measured are other processes.
//
//   key_sender flood <presses>          as fast as the server takes them
//   key_sender paced <presses> <rate>   <rate> presses a second, each
//                                       released half-way to the next
// Each press is followed by its release. Prints "seconds S" when the server
// has taken every event.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "bench/support/Flood.h"
#include "tests/support/XTestKeyboard.h"

namespace {

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void SleepUntil(double When) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(When);
    t.tv_nsec = static_cast<long>((When - static_cast<double>(t.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

void Paced(clackwise::test::TXTestKeyboard& Keyboard, long Presses, double Rate) {
    constexpr uint8_t letters[] = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44};
    const double start = Now() + 0.05;
    for (long i = 0; i < Presses; ++i) {
        const uint8_t key = letters[i % sizeof letters];
        const double at = start + static_cast<double>(i) / Rate;
        SleepUntil(at);
        Keyboard.Press(key);
        SleepUntil(at + 0.5 / Rate);
        Keyboard.Release(key);
    }
    Keyboard.Sync();
}

}  // namespace

int main(int argc, char** argv) {
    const bool flood = argc == 3 && std::strcmp(argv[1], "flood") == 0;
    const bool paced = argc == 4 && std::strcmp(argv[1], "paced") == 0;
    if (!flood && !paced) {
        std::fputs("usage: key_sender flood <presses> | paced <presses> <rate>\n", stderr);
        return 2;
    }
    const long presses = std::atol(argv[2]);
    try {
        clackwise::test::TXTestKeyboard keyboard;
        const double start = Now();
        if (flood)
            clackwise::bench::FloodLetters(keyboard, presses);
        else
            Paced(keyboard, presses, std::atof(argv[3]));
        std::printf("seconds %.3f\n", Now() - start);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "key_sender: %s\n", e.what());
        return 1;
    }
    return 0;
}
