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
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& T) { return T.tv_sec * 1e3 + T.tv_usec / 1e3; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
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
        TCost at{};
        bool measuring = false;
        input_event events[64];
        while (!Stop_) {
            if (!measuring && Measure_) {
                at = ThreadCost();
                measuring = true;
            }
            pollfd fd{Fd_, POLLIN, 0};
            if (poll(&fd, 1, 500) <= 0) continue;
            const ssize_t got = read(Fd_, events, sizeof events);
            for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(input_event)); ++i)
                if (events[i].type == EV_KEY) ++Keys_;
        }
        const TCost now = ThreadCost();
        Cost_ = {now.CpuMs - at.CpuMs, now.WakeUps - at.WakeUps};
    }

    int Fd_;
    std::atomic<bool> Stop_{false}, Measure_{false};
    std::atomic<long> Keys_{0};
    TCost Cost_;
    std::thread Thread_;
};

std::vector<std::pair<unsigned, int>> Taps(int Count) {
    std::vector<std::pair<unsigned, int>> keys;
    for (int i = 0; i < Count; ++i) {
        keys.emplace_back(KEY_A, 1);
        keys.emplace_back(KEY_A, 0);
    }
    return keys;
}

void WaitFor(const TFloorReader& Reader, long Keys) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Reader.Keys() < Keys && std::chrono::steady_clock::now() < until)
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
        input_event pair[2]{};
        pair[0].type = EV_KEY;
        pair[0].code = static_cast<uint16_t>(Code);
        pair[0].value = Value;
        if (write(Fd, pair, sizeof pair) != static_cast<ssize_t>(sizeof pair))
            throw std::runtime_error("cannot write to the pipe");
    }
}

}  // namespace

int main(int Argc, char** Argv) {
    const long Events = Argc > 1 ? std::atol(Argv[1]) : 20000;
    const double Rate = Argc > 2 ? std::atof(Argv[2]) : 50;
    const auto pause = std::chrono::duration<double>(1.0 / Rate);
    const long Paced = static_cast<long>(Rate * 10) * 2;  // ten seconds of typing
    try {
        TTestbed testbed;
        testbed.Add(0);
        const int device = open("/dev/input/event0", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (device < 0) throw std::runtime_error("cannot open the emulated keyboard");
        {
            TFloorReader reader(device);
            reader.Start();
            long sent = 0;
            const auto burst = Taps(20);
            while (sent < Events) {
                testbed.Type(0, burst);
                sent += static_cast<long>(burst.size());
                WaitFor(reader, sent);
            }
            const long counted = reader.Keys();
            Print("evdev floor (umockdev), bursts of 40", sent, reader.Cost(), counted);
        }
        {
            TFloorReader reader(device);
            reader.Start();
            long sent = 0;
            const auto tap = Taps(1);
            auto next = std::chrono::steady_clock::now();
            while (sent < Paced) {
                testbed.Type(0, {tap[0]});
                std::this_thread::sleep_until(next + pause / 2);
                testbed.Type(0, {tap[1]});
                sent += 2;
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(pause);
                std::this_thread::sleep_until(next);
            }
            WaitFor(reader, sent);
            const long counted = reader.Keys();
            Print("evdev floor (umockdev), paced", sent, reader.Cost(), counted);
        }
        close(device);

        int pipeFds[2];
        if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        {
            TFloorReader reader(pipeFds[0]);
            reader.Start();
            long sent = 0;
            const auto tap = Taps(1);
            auto next = std::chrono::steady_clock::now();
            while (sent < Paced) {
                Replay(pipeFds[1], {tap[0]});
                std::this_thread::sleep_until(next + pause / 2);
                Replay(pipeFds[1], {tap[1]});
                sent += 2;
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(pause);
                std::this_thread::sleep_until(next);
            }
            WaitFor(reader, sent);
            const long counted = reader.Keys();
            Print("evdev floor (pipe replay), paced", sent, reader.Cost(), counted);
        }
        close(pipeFds[0]);
        close(pipeFds[1]);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "keyhelper_floor: %s\n", Error.what());
        return 1;
    }
    return 0;
}
