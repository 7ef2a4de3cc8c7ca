// The key helper under a flood of scripted key events from an umockdev
// keyboard: the daemon's CPU per 1,000 events, and its wake-ups while nobody
// types. Prints figures, judges none. Runs under umockdev-wrapper:
//   umockdev-wrapper keyhelper_flood [events] [idle seconds]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/keyhelper/KeyHelperTestSupport.h"

using namespace clackwise::keyhelper;
using namespace clackwise::keyhelper::test;

int main(int Argc, char** Argv) {
    const long Events = Argc > 1 ? std::atol(Argv[1]) : 100000;
    const long IdleSeconds = Argc > 2 ? std::atol(Argv[2]) : 10;
    try {
        TTestbed Testbed;
        Testbed.Add(0);
        TFakeSession Session({getuid(), true});
        TDaemon Daemon(Session);
        TClient Client(Daemon.Socket());
        if (!Client.Next()) {
            std::fprintf(stderr, "keyhelper_flood: no status from the daemon\n");
            return 1;
        }
        // Bursts of 40 presses and releases, each read before the next: umockdev
        // relays the device in blocks that would split events if much piled up.
        std::vector<std::pair<unsigned, int>> Burst;
        for (int I = 0; I < 20; ++I) {
            Burst.emplace_back(KEY_A, 1);
            Burst.emplace_back(KEY_LEFTSHIFT, 1);
            Burst.emplace_back(KEY_A, 0);
            Burst.emplace_back(KEY_LEFTSHIFT, 0);
        }
        const uint64_t FloodTurns0 = Daemon.Turns();
        const auto Cpu0 = Daemon.Cpu();
        const auto Wall0 = std::chrono::steady_clock::now();
        long Sent = 0, Received = 0;
        while (Sent < Events) {
            Testbed.Type(0, Burst);
            Sent += static_cast<long>(Burst.size());
            for (size_t I = 0; I < Burst.size() && Client.Next(); ++I) ++Received;
        }
        const auto Cpu = Daemon.Cpu() - Cpu0;
        const auto Wall = std::chrono::steady_clock::now() - Wall0;
        const uint64_t FloodTurns = Daemon.Turns() - FloodTurns0;

        const uint64_t Turns0 = Daemon.Turns();
        std::this_thread::sleep_for(std::chrono::seconds(IdleSeconds));
        const uint64_t IdleTurns = Daemon.Turns() - Turns0;

        const double CpuMs = std::chrono::duration<double, std::milli>(Cpu).count();
        std::printf("key helper flood: %ld key events, %ld records received, %.0f ms wall\n", Sent,
                    Received, std::chrono::duration<double, std::milli>(Wall).count());
        std::printf("key helper CPU per 1,000 events   %8.3f ms\n", CpuMs * 1000.0 / double(Sent));
        std::printf("key helper wake-ups per 1,000 events %6.1f\n",
                    double(FloodTurns) * 1000.0 / double(Sent));
        std::printf("key helper idle wake-ups in %ld s  %8llu\n", IdleSeconds,
                    static_cast<unsigned long long>(IdleTurns));
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "keyhelper_flood: %s\n", Error.what());
        return 1;
    }
    return 0;
}
