// The floor of the key helper's figures: a bare evdev reader that only
// counts key events, on the same emulated keyboard and the same events as
// keyhelper_flood, so that umockdev's own relaying (two socket round trips
// per read) is in both figures alike. The same reader on a pipe fed the same
// events takes umockdev out. Bursts are worked off before the next, as
// keyhelper_flood does; the paced run types at a typist's rate. Prints
// figures, judges none. Runs under umockdev-wrapper:
//   umockdev-wrapper keyhelper_floor [events] [presses a second]
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/keyhelper/KeyHelperTestSupport.h"

using namespace clackwise::keyhelper::test;

namespace {

// What the reader's thread spent: CPU and wake-ups (context switches).
struct TCost {
    double CpuMs = 0;
    long WakeUps = 0;
};

TCost ThreadCost() {
    rusage Usage{};
    getrusage(RUSAGE_THREAD, &Usage);
    const auto Ms = [](const timeval& T) { return T.tv_sec * 1e3 + T.tv_usec / 1e3; };
    return {Ms(Usage.ru_utime) + Ms(Usage.ru_stime), Usage.ru_nvcsw + Usage.ru_nivcsw};
}

// Counts key events read from Fd on a thread of its own until Stop; the
// cost of everything after Start.
class TFloorReader {
  public:
    explicit TFloorReader(int Fd) : Fd_(Fd), Thread_([this] { Run(); }) {}
    ~TFloorReader() {
        Stop_ = true;
        Thread_.join();
    }
    long Keys() const { return Keys_.load(); }
    void Start() { Measure_ = true; }
    TCost Cost() {
        Stop_ = true;
        Thread_.join();
        Thread_ = std::thread([] {});
        return Cost_;
    }

  private:
    void Run() {
        TCost At{};
        bool Measuring = false;
        input_event Events[64];
        while (!Stop_) {
            if (!Measuring && Measure_) {
                At = ThreadCost();
                Measuring = true;
            }
            pollfd Fd{Fd_, POLLIN, 0};
            if (poll(&Fd, 1, 500) <= 0) continue;
            const ssize_t Got = read(Fd_, Events, sizeof Events);
            for (ssize_t i = 0; i < Got / static_cast<ssize_t>(sizeof(input_event)); ++i)
                if (Events[i].type == EV_KEY) ++Keys_;
        }
        const TCost Now = ThreadCost();
        Cost_ = {Now.CpuMs - At.CpuMs, Now.WakeUps - At.WakeUps};
    }

    int Fd_;
    std::atomic<bool> Stop_{false}, Measure_{false};
    std::atomic<long> Keys_{0};
    TCost Cost_;
    std::thread Thread_;
};

std::vector<std::pair<unsigned, int>> Taps(int Count) {
    std::vector<std::pair<unsigned, int>> Keys;
    for (int i = 0; i < Count; ++i) {
        Keys.emplace_back(KEY_A, 1);
        Keys.emplace_back(KEY_A, 0);
    }
    return Keys;
}

void WaitFor(const TFloorReader& Reader, long Keys) {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Reader.Keys() < Keys && std::chrono::steady_clock::now() < Until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Print(const char* What, long Events, const TCost& Cost, long Counted) {
    std::printf("%-44s CPU per 1,000 events %8.3f ms, wake-ups per event %.2f (%ld of %ld)\n", What,
                Cost.CpuMs * 1000.0 / double(Events), double(Cost.WakeUps) / double(Events),
                Counted, Events);
}

// Writes the events of Keys to Fd as a keyboard would deliver them: each
// key with its report.
void Replay(int Fd, const std::vector<std::pair<unsigned, int>>& Keys) {
    for (const auto& [Code, Value] : Keys) {
        input_event Pair[2]{};
        Pair[0].type = EV_KEY;
        Pair[0].code = static_cast<uint16_t>(Code);
        Pair[0].value = Value;
        if (write(Fd, Pair, sizeof Pair) != static_cast<ssize_t>(sizeof Pair))
            throw std::runtime_error("cannot write to the pipe");
    }
}

}  // namespace

int main(int Argc, char** Argv) {
    const long Events = Argc > 1 ? std::atol(Argv[1]) : 20000;
    const double Rate = Argc > 2 ? std::atof(Argv[2]) : 50;
    const auto Pause = std::chrono::duration<double>(1.0 / Rate);
    const long Paced = static_cast<long>(Rate * 10) * 2;  // ten seconds of typing
    try {
        TTestbed Testbed;
        Testbed.Add(0);
        const int Device = open("/dev/input/event0", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (Device < 0) throw std::runtime_error("cannot open the emulated keyboard");
        {
            TFloorReader Reader(Device);
            Reader.Start();
            long Sent = 0;
            const auto Burst = Taps(20);
            while (Sent < Events) {
                Testbed.Type(0, Burst);
                Sent += static_cast<long>(Burst.size());
                WaitFor(Reader, Sent);
            }
            const long Counted = Reader.Keys();
            Print("evdev floor (umockdev), bursts of 40", Sent, Reader.Cost(), Counted);
        }
        {
            TFloorReader Reader(Device);
            Reader.Start();
            long Sent = 0;
            const auto Tap = Taps(1);
            auto Next = std::chrono::steady_clock::now();
            while (Sent < Paced) {
                Testbed.Type(0, {Tap[0]});
                std::this_thread::sleep_until(Next + Pause / 2);
                Testbed.Type(0, {Tap[1]});
                Sent += 2;
                Next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(Pause);
                std::this_thread::sleep_until(Next);
            }
            WaitFor(Reader, Sent);
            const long Counted = Reader.Keys();
            Print("evdev floor (umockdev), paced", Sent, Reader.Cost(), Counted);
        }
        close(Device);

        int PipeFds[2];
        if (pipe2(PipeFds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        {
            TFloorReader Reader(PipeFds[0]);
            Reader.Start();
            long Sent = 0;
            const auto Tap = Taps(1);
            auto Next = std::chrono::steady_clock::now();
            while (Sent < Paced) {
                Replay(PipeFds[1], {Tap[0]});
                std::this_thread::sleep_until(Next + Pause / 2);
                Replay(PipeFds[1], {Tap[1]});
                Sent += 2;
                Next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(Pause);
                std::this_thread::sleep_until(Next);
            }
            WaitFor(Reader, Sent);
            const long Counted = Reader.Keys();
            Print("evdev floor (pipe replay), paced", Sent, Reader.Cost(), Counted);
        }
        close(PipeFds[0]);
        close(PipeFds[1]);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "keyhelper_floor: %s\n", Error.what());
        return 1;
    }
    return 0;
}
