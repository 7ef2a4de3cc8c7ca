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
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

void SleepUntil(double When) {
    timespec T{};
    T.tv_sec = static_cast<time_t>(When);
    T.tv_nsec = static_cast<long>((When - static_cast<double>(T.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &T, nullptr) != 0) {
    }
}

void Paced(clackwise::test::TXTestKeyboard& Keyboard, long Presses, double Rate) {
    constexpr uint8_t Letters[] = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44};
    const double Start = Now() + 0.05;
    for (long i = 0; i < Presses; ++i) {
        const uint8_t Key = Letters[i % sizeof Letters];
        const double At = Start + static_cast<double>(i) / Rate;
        SleepUntil(At);
        Keyboard.Press(Key);
        SleepUntil(At + 0.5 / Rate);
        Keyboard.Release(Key);
    }
    Keyboard.Sync();
}

}  // namespace

int main(int argc, char** argv) {
    const bool IsFlood = argc == 3 && std::strcmp(argv[1], "flood") == 0;
    const bool IsPaced = argc == 4 && std::strcmp(argv[1], "paced") == 0;
    if (!IsFlood && !IsPaced) {
        std::fputs("usage: key_sender flood <presses> | paced <presses> <rate>\n", stderr);
        return 2;
    }
    const long Presses = std::atol(argv[2]);
    try {
        clackwise::test::TXTestKeyboard Keyboard;
        const double Start = Now();
        if (IsFlood)
            clackwise::bench::FloodLetters(Keyboard, Presses);
        else
            Paced(Keyboard, Presses, std::atof(argv[3]));
        std::printf("seconds %.3f\n", Now() - Start);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "key_sender: %s\n", E.what());
        return 1;
    }
    return 0;
}
