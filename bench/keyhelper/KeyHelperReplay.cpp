// The key helper against honest floors, without umockdev: a typed script, as
// a keyboard's evdev events (scan code, key, report for each key), replayed
// at a typist's pace through pipes, one for each reader, all fed at the same
// moments. The readers:
//   - the floor: a bare evdev reader that reads on every wake-up, the least a
//     reader that may lose nothing can do;
//   - the same reader holding 50 ms after a wake-up that found events, as the
//     daemon did before it read every keyboard at once;
//   - the daemon's core reading its pipe as a keyboard, with the hook library
//     as its client as in a Wayland session, delivering to a keyboard
//     component as the program's.
// Each run prints every reader's CPU and wake-ups per key event; then min /
// median / max of the ratios over the runs, beside the target. Judges
// nothing. Needs an X display for the library (tests/support/with-xvfb.sh):
//   keyhelper_replay [runs] [presses a run] [presses a second]
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/PlonqKbdNtfy.h"
#include "capture/plonqkhlib.h"
#include "platform/MessageWindow.h"
#include "tests/keyhelper/KeyHelperTestSupport.h"

using namespace clackwise::keyhelper;
using namespace clackwise::keyhelper::test;

namespace {

double ThreadCpuNowMs() {
    timespec Now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return double(Now.tv_sec) * 1e3 + double(Now.tv_nsec) / 1e6;
}

// CPU (the scheduler's count) and wake-ups of this process's thread named Name.
struct TThreadCost {
    double CpuMs = 0;
    long Switches = 0;
};
TThreadCost ThreadCost(const char* Name) {
    TThreadCost Cost;
    for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string Comm;
        std::getline(std::ifstream(Task.path() / "comm"), Comm);
        if (Comm != Name) continue;
        unsigned long long Ns = 0;
        std::ifstream(Task.path() / "schedstat") >> Ns;
        Cost.CpuMs += double(Ns) / 1e6;
        std::ifstream Status(Task.path() / "status");
        for (std::string Line; std::getline(Status, Line);)
            if (Line.find("ctxt_switches:") != std::string::npos)
                Cost.Switches += std::atol(Line.substr(Line.find(':') + 1).c_str());
    }
    return Cost;
}

// A bare evdev reader on Fd: counts key events; with a hold, waits that long
// after a wake-up that found events before it reads again.
class TFloorReader {
  public:
    TFloorReader(int Fd, std::chrono::milliseconds Hold)
        : Fd_(Fd), Hold_(Hold), Thread_([this] { Run(); }) {}
    ~TFloorReader() { Stop(); }
    long Keys() const { return Keys_.load(); }
    void Stop() {
        Stop_ = true;
        if (Thread_.joinable()) Thread_.join();
    }
    double CpuMs() const { return CpuMs_; }
    long WakeUps() const { return WakeUps_; }

  private:
    void Run() {
        const double Cpu0 = ThreadCpuNowMs();
        input_event Events[64];
        while (!Stop_) {
            pollfd Fd{Fd_, POLLIN, 0};
            if (poll(&Fd, 1, 100) <= 0) continue;
            ++WakeUps_;
            bool Found = false;
            for (;;) {
                const ssize_t Got = read(Fd_, Events, sizeof Events);
                if (Got <= 0) break;
                Found = true;
                for (ssize_t i = 0; i < Got / static_cast<ssize_t>(sizeof(input_event)); ++i)
                    if (Events[i].type == EV_KEY) ++Keys_;
                if (static_cast<size_t>(Got) < sizeof Events) break;
            }
            if (Found && Hold_.count() > 0) std::this_thread::sleep_for(Hold_);
        }
        CpuMs_ = ThreadCpuNowMs() - Cpu0;
    }

    int Fd_;
    std::chrono::milliseconds Hold_;
    std::atomic<bool> Stop_{false};
    std::atomic<long> Keys_{0};
    double CpuMs_ = 0;
    long WakeUps_ = 0;
    std::thread Thread_;
};

// One key going down or up as a keyboard reports it, stamped now.
void Report(const std::vector<int>& Fds, unsigned Code, int Value) {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    input_event Events[3]{};
    for (input_event& Event : Events) {
        Event.input_event_sec = Now.tv_sec;
        Event.input_event_usec = Now.tv_nsec / 1000;
    }
    Events[0].type = EV_MSC;
    Events[0].code = MSC_SCAN;
    Events[0].value = static_cast<int>(Code) + 0x70000;
    Events[1].type = EV_KEY;
    Events[1].code = static_cast<uint16_t>(Code);
    Events[1].value = Value;
    Events[2].type = EV_SYN;
    Events[2].code = SYN_REPORT;
    for (const int Fd : Fds)
        if (write(Fd, Events, sizeof Events) != static_cast<ssize_t>(sizeof Events))
            throw std::runtime_error("cannot write to a pipe");
}

struct TPipe {
    int Read = -1, Write = -1;
    TPipe() {
        int Fds[2];
        if (pipe2(Fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        Read = Fds[0];
        Write = Fds[1];
    }
    ~TPipe() {
        close(Read);
        close(Write);
    }
};

struct TRun {
    double Floor = 0, Holding = 0, Daemon = 0, Library = 0;  // µs CPU per key event
    double FloorWake = 0, HoldingWake = 0, DaemonWake = 0, LibraryWake = 0;  // per key event
    long Sent = 0, FloorGot = 0, HoldingGot = 0, Delivered = 0;
};

void Pump(std::chrono::steady_clock::time_point Until) {
    while (std::chrono::steady_clock::now() < Until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        clackwise::DispatchPostedMessages();
    }
}

TRun OneRun(long Presses, double Rate) {
    TPipe FloorPipe, HoldingPipe, DaemonPipe;
    TFakeSession Session({getuid(), true});
    TKeyboards::TWays Ways;
    Ways.Udev = false;
    Ways.Descriptors = {DaemonPipe.Read};
    TDaemon Daemon(Session, Ways);
    setenv(KEYHELPER_SOCKET_ENV, Daemon.Socket().c_str(), 1);
    long Delivered = 0;
    std::optional<clackwise::TPlonqKeyboardNotify> Notify;
    Notify.emplace();
    Notify->OnKeyboardMessage = [&](clackwise::TPlonqKeyboardNotify*, int32_t, int32_t, bool&) {
        ++Delivered;
    };
    Notify->SetEnabled(true);
    if (Notify->Coverage() != 0) throw std::runtime_error("the library does not read the daemon");
    Pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));

    TFloorReader Floor(FloorPipe.Read, std::chrono::milliseconds(0));
    TFloorReader Holding(HoldingPipe.Read, std::chrono::milliseconds(KEYHELPER_TICK_MS));
    const std::vector<int> Fds{FloorPipe.Write, HoldingPipe.Write, DaemonPipe.Write};
    const auto DaemonCpu0 = Daemon.Cpu();
    const uint64_t Turns0 = Daemon.Turns();
    const TThreadCost Library0 = ThreadCost("plonqkhlib");

    // Presses at Rate, each released half-way to the next; now and then a Shift around one.
    static constexpr unsigned Letters[] = {KEY_T, KEY_H, KEY_E, KEY_Q, KEY_U, KEY_I, KEY_C, KEY_K};
    const auto Pause = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / Rate));
    auto Next = std::chrono::steady_clock::now();
    long Sent = 0;
    for (long i = 0; i < Presses; ++i) {
        const unsigned Code = i % 25 == 0 ? KEY_LEFTSHIFT : Letters[i % 8];
        Report(Fds, Code, 1);
        Pump(Next + Pause / 2);
        Report(Fds, Code, 0);
        Sent += 2;
        Next += Pause;
        Pump(Next);
    }
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((Delivered < Sent || Floor.Keys() < Sent || Holding.Keys() < Sent) &&
           std::chrono::steady_clock::now() < Until)
        Pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    Floor.Stop();
    Holding.Stop();
    const TThreadCost Library = ThreadCost("plonqkhlib");
    const double DaemonMs =
        std::chrono::duration<double, std::milli>(Daemon.Cpu() - DaemonCpu0).count();
    TRun Run;
    const double Events = double(Sent);
    Run.Sent = Sent;
    Run.FloorGot = Floor.Keys();
    Run.HoldingGot = Holding.Keys();
    Run.Delivered = Delivered;
    Run.Floor = Floor.CpuMs() * 1000 / Events;
    Run.Holding = Holding.CpuMs() * 1000 / Events;
    Run.Daemon = DaemonMs * 1000 / Events;
    Run.Library = (Library.CpuMs - Library0.CpuMs) * 1000 / Events;
    Run.FloorWake = double(Floor.WakeUps()) / Events;
    Run.HoldingWake = double(Holding.WakeUps()) / Events;
    Run.DaemonWake = double(Daemon.Turns() - Turns0) / Events;
    Run.LibraryWake = double(Library.Switches - Library0.Switches) / Events;
    Notify.reset();
    return Run;
}

std::string Spread(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.2f / %.2f / %.2f", Values.front(),
                  Values[Values.size() / 2], Values.back());
    return Text;
}

}  // namespace

int main(int Argc, char** Argv) {
    const int Runs = Argc > 1 ? std::atoi(Argv[1]) : 5;
    const long Presses = Argc > 2 ? std::atol(Argv[2]) : 500;
    const double Rate = Argc > 3 ? std::atof(Argv[3]) : 50;
    try {
        QGuiApplication App(Argc, Argv);
        setenv("WAYLAND_DISPLAY", "keyhelper-replay", 1);
        clackwise::plonqkhlib::LoadHookLibrary();
        if (clackwise::plonqkhlib::HookLibraryLoadFailed()) return 1;
        std::printf(
            "Key helper, replay: %ld presses a run at %g a second, each released half-way, as a "
            "keyboard's evdev events (scan code, key, report) through a pipe for each reader; "
            "µs CPU per key event (wake-ups per key event):\n\n",
            Presses, Rate);
        std::printf(
            "| run | floor | holding floor | daemon | library | daemon + library | "
            "received (floor, holding, library) |\n|---|---|---|---|---|---|---|\n");
        std::vector<TRun> All;
        for (int i = 0; i < Runs; ++i) {
            const TRun R = OneRun(Presses, Rate);
            All.push_back(R);
            std::printf(
                "| %d | %.2f (%.2f) | %.2f (%.2f) | %.2f (%.2f) | %.2f (%.2f) | %.2f | %ld, %ld, "
                "%ld "
                "of %ld |\n",
                i + 1, R.Floor, R.FloorWake, R.Holding, R.HoldingWake, R.Daemon, R.DaemonWake,
                R.Library, R.LibraryWake, R.Daemon + R.Library, R.FloorGot, R.HoldingGot,
                R.Delivered, R.Sent);
            std::fflush(stdout);
        }
        std::vector<double> Both, DaemonOnly, Held;
        for (const TRun& R : All) {
            Both.push_back((R.Daemon + R.Library) / R.Floor);
            DaemonOnly.push_back(R.Daemon / R.Floor);
            Held.push_back(R.Holding / R.Floor);
        }
        std::printf(
            "\n| ratio to the floor (min / median / max) | this run | target |\n"
            "|---|---|---|\n");
        std::printf("| daemon and library | %s | <= 1.2 |\n", Spread(Both).c_str());
        std::printf("| daemon alone | %s | |\n", Spread(DaemonOnly).c_str());
        std::printf("| holding floor (50 ms) | %s | |\n", Spread(Held).c_str());
        clackwise::plonqkhlib::FreeHookLibrary();
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "keyhelper_replay: %s\n", Error.what());
        return 1;
    }
    return 0;
}
