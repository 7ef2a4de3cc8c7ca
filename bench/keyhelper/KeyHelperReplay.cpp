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
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU (the scheduler's count) and wake-ups of this process's thread named Name.
struct TThreadCost {
    double CpuMs = 0;
    long Switches = 0;
};
TThreadCost ThreadCost(const char* Name) {
    TThreadCost cost;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != Name) continue;
        unsigned long long ns = 0;
        std::ifstream(task.path() / "schedstat") >> ns;
        cost.CpuMs += double(ns) / 1e6;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                cost.Switches += std::atol(line.substr(line.find(':') + 1).c_str());
    }
    return cost;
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
        const double cpu0 = ThreadCpuNowMs();
        input_event events[64];
        while (!Stop_) {
            pollfd fd{Fd_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            ++WakeUps_;
            bool found = false;
            for (;;) {
                const ssize_t got = read(Fd_, events, sizeof events);
                if (got <= 0) break;
                found = true;
                for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(input_event)); ++i)
                    if (events[i].type == EV_KEY) ++Keys_;
                if (static_cast<size_t>(got) < sizeof events) break;
            }
            if (found && Hold_.count() > 0) std::this_thread::sleep_for(Hold_);
        }
        CpuMs_ = ThreadCpuNowMs() - cpu0;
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
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    input_event events[3]{};
    for (input_event& event : events) {
        event.input_event_sec = now.tv_sec;
        event.input_event_usec = now.tv_nsec / 1000;
    }
    events[0].type = EV_MSC;
    events[0].code = MSC_SCAN;
    events[0].value = static_cast<int>(Code) + 0x70000;
    events[1].type = EV_KEY;
    events[1].code = static_cast<uint16_t>(Code);
    events[1].value = Value;
    events[2].type = EV_SYN;
    events[2].code = SYN_REPORT;
    for (const int fd : Fds)
        if (write(fd, events, sizeof events) != static_cast<ssize_t>(sizeof events))
            throw std::runtime_error("cannot write to a pipe");
}

struct TPipe {
    int Read = -1, Write = -1;
    TPipe() {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        Read = fds[0];
        Write = fds[1];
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
    TPipe floorPipe, holdingPipe, daemonPipe;
    TFakeSession session({getuid(), true});
    TKeyboards::TWays ways;
    ways.Udev = false;
    ways.Descriptors = {daemonPipe.Read};
    TDaemon daemon(session, ways);
    setenv(KEYHELPER_SOCKET_ENV, daemon.Socket().c_str(), 1);
    long delivered = 0;
    std::optional<clackwise::TPlonqKeyboardNotify> notify;
    notify.emplace();
    notify->OnKeyboardMessage = [&](clackwise::TPlonqKeyboardNotify*, int32_t, int32_t, bool&) {
        ++delivered;
    };
    notify->SetEnabled(true);
    if (notify->Coverage() != 0) throw std::runtime_error("the library does not read the daemon");
    Pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));

    TFloorReader floor(floorPipe.Read, std::chrono::milliseconds(0));
    TFloorReader holding(holdingPipe.Read, std::chrono::milliseconds(KEYHELPER_TICK_MS));
    const std::vector<int> fds{floorPipe.Write, holdingPipe.Write, daemonPipe.Write};
    const auto daemonCpu0 = daemon.Cpu();
    const uint64_t turns0 = daemon.Turns();
    const TThreadCost library0 = ThreadCost("plonqkhlib");

    // Presses at Rate, each released half-way to the next; now and then a Shift around one.
    static constexpr unsigned letters[] = {KEY_T, KEY_H, KEY_E, KEY_Q, KEY_U, KEY_I, KEY_C, KEY_K};
    const auto pause = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / Rate));
    auto next = std::chrono::steady_clock::now();
    long sent = 0;
    for (long i = 0; i < Presses; ++i) {
        const unsigned code = i % 25 == 0 ? KEY_LEFTSHIFT : letters[i % 8];
        Report(fds, code, 1);
        Pump(next + pause / 2);
        Report(fds, code, 0);
        sent += 2;
        next += pause;
        Pump(next);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((delivered < sent || floor.Keys() < sent || holding.Keys() < sent) &&
           std::chrono::steady_clock::now() < until)
        Pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    floor.Stop();
    holding.Stop();
    const TThreadCost library = ThreadCost("plonqkhlib");
    const double daemonMs =
        std::chrono::duration<double, std::milli>(daemon.Cpu() - daemonCpu0).count();
    TRun run;
    const double events = double(sent);
    run.Sent = sent;
    run.FloorGot = floor.Keys();
    run.HoldingGot = holding.Keys();
    run.Delivered = delivered;
    run.Floor = floor.CpuMs() * 1000 / events;
    run.Holding = holding.CpuMs() * 1000 / events;
    run.Daemon = daemonMs * 1000 / events;
    run.Library = (library.CpuMs - library0.CpuMs) * 1000 / events;
    run.FloorWake = double(floor.WakeUps()) / events;
    run.HoldingWake = double(holding.WakeUps()) / events;
    run.DaemonWake = double(daemon.Turns() - turns0) / events;
    run.LibraryWake = double(library.Switches - library0.Switches) / events;
    notify.reset();
    return run;
}

std::string Spread(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", Values.front(),
                  Values[Values.size() / 2], Values.back());
    return text;
}

}  // namespace

int main(int Argc, char** Argv) {
    const int runs = Argc > 1 ? std::atoi(Argv[1]) : 5;
    const long presses = Argc > 2 ? std::atol(Argv[2]) : 500;
    const double rate = Argc > 3 ? std::atof(Argv[3]) : 50;
    try {
        QGuiApplication app(Argc, Argv);
        setenv("WAYLAND_DISPLAY", "keyhelper-replay", 1);
        clackwise::plonqkhlib::LoadHookLibrary();
        if (clackwise::plonqkhlib::HookLibraryLoadFailed()) return 1;
        std::printf(
            "Key helper, replay: %ld presses a run at %g a second, each released half-way, as a "
            "keyboard's evdev events (scan code, key, report) through a pipe for each reader; "
            "µs CPU per key event (wake-ups per key event):\n\n",
            presses, rate);
        std::printf(
            "| run | floor | holding floor | daemon | library | daemon + library | "
            "received (floor, holding, library) |\n|---|---|---|---|---|---|---|\n");
        std::vector<TRun> all;
        for (int i = 0; i < runs; ++i) {
            const TRun r = OneRun(presses, rate);
            all.push_back(r);
            std::printf(
                "| %d | %.2f (%.2f) | %.2f (%.2f) | %.2f (%.2f) | %.2f (%.2f) | %.2f | %ld, %ld, "
                "%ld "
                "of %ld |\n",
                i + 1, r.Floor, r.FloorWake, r.Holding, r.HoldingWake, r.Daemon, r.DaemonWake,
                r.Library, r.LibraryWake, r.Daemon + r.Library, r.FloorGot, r.HoldingGot,
                r.Delivered, r.Sent);
            std::fflush(stdout);
        }
        std::vector<double> both, daemonOnly, held;
        for (const TRun& r : all) {
            both.push_back((r.Daemon + r.Library) / r.Floor);
            daemonOnly.push_back(r.Daemon / r.Floor);
            held.push_back(r.Holding / r.Floor);
        }
        std::printf(
            "\n| ratio to the floor (min / median / max) | this run | target |\n"
            "|---|---|---|\n");
        std::printf("| daemon and library | %s | <= 1.2 |\n", Spread(both).c_str());
        std::printf("| daemon alone | %s | |\n", Spread(daemonOnly).c_str());
        std::printf("| holding floor (50 ms) | %s | |\n", Spread(held).c_str());
        clackwise::plonqkhlib::FreeHookLibrary();
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "keyhelper_replay: %s\n", Error.what());
        return 1;
    }
    return 0;
}
