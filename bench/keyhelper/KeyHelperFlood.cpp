// The key helper under a flood of scripted key events from an umockdev
// keyboard: the daemon's CPU per 1,000 events, and its wake-ups while nobody
// types. With --with-library the hook library reads the daemon as it does in
// a Wayland session, into a keyboard component as the program's, and the
// daemon's and the library's CPU are shown together. Prints figures, judges
// none. Runs under umockdev-wrapper (with --with-library on an X display too):
//   umockdev-wrapper keyhelper_flood [events] [idle seconds]
//   with-xvfb.sh umockdev-wrapper keyhelper_flood --with-library [events]
#include <unistd.h>
#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "capture/PlonqKbdNtfy.h"
#include "capture/plonqkhlib.h"
#include "platform/MessageWindow.h"
#include "tests/keyhelper/KeyHelperTestSupport.h"

using namespace clackwise::keyhelper;
using namespace clackwise::keyhelper::test;

namespace {

// Wake-ups (context switches) of this process's thread named Name.
long ThreadSwitches(const char* Name) {
    for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string Comm;
        std::getline(std::ifstream(Task.path() / "comm"), Comm);
        if (Comm != Name) continue;
        std::ifstream Status(Task.path() / "status");
        long Total = 0;
        for (std::string Line; std::getline(Status, Line);)
            if (Line.find("ctxt_switches:") != std::string::npos)
                Total += std::atol(Line.substr(Line.find(':') + 1).c_str());
        return Total;
    }
    return 0;
}

// CPU time of this process's thread named Name (the scheduler's count), 0
// when there is none.
double ThreadCpuMs(const char* Name) {
    for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string Comm;
        std::getline(std::ifstream(Task.path() / "comm"), Comm);
        if (Comm != Name) continue;
        unsigned long long Ns = 0;
        std::ifstream(Task.path() / "schedstat") >> Ns;
        return double(Ns) / 1e6;
    }
    return 0;
}

// The same flood through the hook library in a Wayland session: what the
// daemon and the library spend together on each event.
int WithLibrary(int Argc, char** Argv, long Events) {
    QGuiApplication App(Argc, Argv);
    TTestbed Testbed;
    Testbed.Add(0);
    TFakeSession Session({getuid(), true});
    TDaemon Daemon(Session);
    setenv("WAYLAND_DISPLAY", "keyhelper-flood", 1);
    setenv(KEYHELPER_SOCKET_ENV, Daemon.Socket().c_str(), 1);
    clackwise::plonqkhlib::LoadHookLibrary();
    if (clackwise::plonqkhlib::HookLibraryLoadFailed()) return 1;
    long Delivered = 0;
    std::optional<clackwise::TPlonqKeyboardNotify> Notify;
    Notify.emplace();
    Notify->OnKeyboardMessage = [&](clackwise::TPlonqKeyboardNotify*, int32_t, int32_t, bool&) {
        ++Delivered;
    };
    Notify->SetEnabled(true);
    if (Notify->Coverage() != 0) {
        std::fprintf(stderr, "keyhelper_flood: the library does not read the daemon\n");
        return 1;
    }
    std::vector<std::pair<unsigned, int>> Burst;
    for (int I = 0; I < 20; ++I) {
        Burst.emplace_back(KEY_A, 1);
        Burst.emplace_back(KEY_A, 0);
    }
    const auto DaemonCpu0 = Daemon.Cpu();
    const double LibraryCpu0 = ThreadCpuMs("plonqkhlib");
    long Sent = 0;
    while (Sent < Events) {
        Testbed.Type(0, Burst);
        Sent += static_cast<long>(Burst.size());
        // Worked off before the next burst, as a typist's keys would be.
        const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Delivered < Sent && std::chrono::steady_clock::now() < Until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clackwise::DispatchPostedMessages();
        }
    }
    const double DaemonMs =
        std::chrono::duration<double, std::milli>(Daemon.Cpu() - DaemonCpu0).count();
    const double LibraryMs = ThreadCpuMs("plonqkhlib") - LibraryCpu0;
    std::printf("key helper + hook library: %ld key events, %ld delivered to the window\n", Sent,
                Delivered);
    std::printf("daemon and library CPU per 1,000 events %8.3f ms (daemon %.3f, library %.3f)\n",
                (DaemonMs + LibraryMs) * 1000.0 / double(Sent), DaemonMs * 1000.0 / double(Sent),
                LibraryMs * 1000.0 / double(Sent));

    // Ten seconds at a typist's pace (50 presses a second, each released
    // half-way to the next), as keyhelper_floor types for its floor.
    const auto Pause = std::chrono::milliseconds(20);
    const auto PacedCpu0 = Daemon.Cpu();
    const double PacedLibrary0 = ThreadCpuMs("plonqkhlib");
    const long LibrarySwitches0 = ThreadSwitches("plonqkhlib");
    const uint64_t DaemonTurns0 = Daemon.Turns();
    const long Paced0 = Delivered;
    long PacedSent = 0;
    auto Next = std::chrono::steady_clock::now();
    while (PacedSent < 1000) {
        Testbed.Type(0, {{KEY_A, 1}});
        const auto Half = Next + Pause / 2;
        while (std::chrono::steady_clock::now() < Half)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        Testbed.Type(0, {{KEY_A, 0}});
        PacedSent += 2;
        Next += Pause;
        while (std::chrono::steady_clock::now() < Next)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    const auto PacedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Delivered - Paced0 < PacedSent && std::chrono::steady_clock::now() < PacedUntil) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clackwise::DispatchPostedMessages();
    }
    const double PacedDaemonMs =
        std::chrono::duration<double, std::milli>(Daemon.Cpu() - PacedCpu0).count();
    const double PacedLibraryMs = ThreadCpuMs("plonqkhlib") - PacedLibrary0;
    std::printf(
        "paced: daemon and library CPU per 1,000 events %8.3f ms (daemon %.3f, library "
        "%.3f); wake-ups per event: daemon %.2f, library %.2f (%ld of %ld)\n",
        (PacedDaemonMs + PacedLibraryMs) * 1000.0 / double(PacedSent),
        PacedDaemonMs * 1000.0 / double(PacedSent), PacedLibraryMs * 1000.0 / double(PacedSent),
        double(Daemon.Turns() - DaemonTurns0) / double(PacedSent),
        double(ThreadSwitches("plonqkhlib") - LibrarySwitches0) / double(PacedSent),
        Delivered - Paced0, PacedSent);
    Notify.reset();
    clackwise::plonqkhlib::FreeHookLibrary();
    return Delivered == Sent + PacedSent ? 0 : 1;
}

}  // namespace

int main(int Argc, char** Argv) {
    if (Argc > 1 && std::strcmp(Argv[1], "--with-library") == 0) {
        try {
            return WithLibrary(Argc, Argv, Argc > 2 ? std::atol(Argv[2]) : 20000);
        } catch (const std::exception& Error) {
            std::fprintf(stderr, "keyhelper_flood: %s\n", Error.what());
            return 1;
        }
    }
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
