// Floods the X server with XTEST key presses and releases as fast as it takes
// them, and prints how the hook library delivered them to the program's
// notification window (rate, losses, CPU per 1,000 events) beside xinput
// reading the same flood as raw events.
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench/support/Flood.h"
#include "capture/PlonqKbdNtfy.h"
#include "capture/plonqkhlib.h"
#include "tests/support/XTestKeyboard.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration D) {
    return std::chrono::duration<double>(D).count();
}

// CPU time of a clock in milliseconds.
double CpuMs(clockid_t Which) {
    timespec Ts{};
    if (clock_gettime(Which, &Ts) != 0) return 0;
    return Ts.tv_sec * 1e3 + Ts.tv_nsec / 1e6;
}

// The CPU clock of another thread of this process, by its thread id (the
// kernel's encoding of a per-thread scheduler clock).
clockid_t ThreadCpuClock(pid_t Tid) {
    return static_cast<clockid_t>((~Tid) * 8 + 6);
}

std::optional<pid_t> ThreadNamed(const std::string& Name) {
    DIR* Dir = opendir("/proc/self/task");
    if (!Dir) return std::nullopt;
    std::optional<pid_t> Found;
    while (dirent* Entry = readdir(Dir)) {
        if (Entry->d_name[0] == '.') continue;
        std::ifstream Comm(std::string("/proc/self/task/") + Entry->d_name + "/comm");
        std::string TaskName;
        std::getline(Comm, TaskName);
        if (TaskName == Name) Found = static_cast<pid_t>(std::atoi(Entry->d_name));
    }
    closedir(Dir);
    return Found;
}

// `xinput test-xi2 --root`, line-buffered into a pipe, counting its raw key events.
class XinputReader {
  public:
    bool Start() {
        int Out[2];
        if (pipe(Out) != 0) return false;
        Pid_ = fork();
        if (Pid_ == 0) {
            dup2(Out[1], STDOUT_FILENO);
            close(Out[0]);
            close(Out[1]);
            execlp("stdbuf", "stdbuf", "-oL", "xinput", "test-xi2", "--root",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Out[1]);
        if (Pid_ < 0) return false;
        Reader_ = std::thread([this, Fd = Out[0]] { Read(Fd); });
        return true;
    }
    void Stop() {
        if (Pid_ > 0) {
            kill(Pid_, SIGTERM);
            waitpid(Pid_, nullptr, 0);
            Pid_ = -1;
        }
        if (Reader_.joinable()) Reader_.join();
    }
    ~XinputReader() { Stop(); }

    double CpuMs() const {
        clockid_t CpuClock;
        return clock_getcpuclockid(Pid_, &CpuClock) == 0 ? ::CpuMs(CpuClock) : 0;
    }
    // Our own cost of reading its output, which is not the capture's.
    double ReaderCpuMs() {
        clockid_t CpuClock;
        return pthread_getcpuclockid(Reader_.native_handle(), &CpuClock) == 0 ? ::CpuMs(CpuClock)
                                                                              : 0;
    }

    std::atomic<long> Events{0};
    std::atomic<Clock::rep> Last{0};

  private:
    void Read(int Fd) {
        std::string Pending;
        char Buffer[65536];
        ssize_t N;
        while ((N = read(Fd, Buffer, sizeof Buffer)) > 0) {
            Pending.append(Buffer, N);
            size_t Start = 0, End;
            while ((End = Pending.find('\n', Start)) != std::string::npos) {
                const std::string_view Line(Pending.data() + Start, End - Start);
                if (Line.starts_with("EVENT type 13 ") || Line.starts_with("EVENT type 14 ")) {
                    ++Events;
                    Last = Clock::now().time_since_epoch().count();
                }
                Start = End + 1;
            }
            Pending.erase(0, Start);
        }
        close(Fd);
    }

    pid_t Pid_ = -1;
    std::thread Reader_;
};

}  // namespace

int main(int argc, char** argv) {
    const long Presses = argc > 1 ? std::atol(argv[1]) : 20000;
    const long Sent = 2 * Presses;
    QApplication App(argc, argv);

    clackwise::plonqkhlib::LoadHookLibrary();
    if (clackwise::plonqkhlib::HookLibraryLoadFailed()) return 1;
    clackwise::TPlonqKeyboardNotify Notify;
    long Pressed = 0, Released = 0, Repeated = 0;
    Clock::time_point LastDelivery;
    Notify.OnKeyboardMessage = [&](clackwise::TPlonqKeyboardNotify*, int32_t, int32_t lParam,
                                   bool&) {
        if (lParam < 0) {
            ++Released;
        } else if (lParam & (1 << 30)) {
            ++Repeated;
        } else {
            ++Pressed;
        }
        LastDelivery = Clock::now();
    };
    Notify.SetEnabled(true);

    XinputReader Xinput;
    if (!Xinput.Start()) {
        std::fprintf(stderr, "capture_flood: cannot start xinput\n");
        return 1;
    }
    clackwise::test::TXTestKeyboard Keyboard;
    // xinput listens only some time after it starts: tap until both readers see a key.
    for (int Attempt = 0; Attempt < 20 && (Xinput.Events == 0 || Pressed == 0); ++Attempt) {
        Keyboard.Tap({clackwise::test::keys::KeyB});
        clackwise::bench::RunUntil([&] { return Xinput.Events > 0 && Pressed > 0; },
                                   [&] { return Pressed + Xinput.Events; },
                                   std::chrono::seconds(1));
    }
    if (Xinput.Events == 0 || Pressed == 0) {
        std::fprintf(stderr, "capture_flood: the readers do not see keys\n");
        return 1;
    }
    clackwise::bench::RunUntil([] { return false; },
                               [&] { return Pressed + Released + Xinput.Events; },
                               std::chrono::seconds(1));
    Pressed = Released = Repeated = 0;
    Xinput.Events = 0;
    const std::optional<pid_t> HookThread = ThreadNamed("plonqkhlib");
    if (!HookThread)
        std::fprintf(stderr, "capture_flood: the hook library's thread is not found\n");

    const double ProgramCpu0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const double HookCpu0 = HookThread ? CpuMs(ThreadCpuClock(*HookThread)) : 0;
    const double XinputCpu0 = Xinput.CpuMs();
    const double ReaderCpu0 = Xinput.ReaderCpuMs();
    double FloodCpu = 0;
    Clock::duration FloodTime{};
    const Clock::time_point Start = Clock::now();
    std::thread Flood([&] {
        const double Cpu0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        clackwise::bench::FloodLetters(Keyboard, Presses);
        FloodTime = Clock::now() - Start;
        FloodCpu = CpuMs(CLOCK_THREAD_CPUTIME_ID) - Cpu0;
    });
    clackwise::bench::RunUntil(
        [&] { return Pressed + Released + Repeated >= Sent && Xinput.Events >= Sent; },
        [&] { return Pressed + Released + Repeated + Xinput.Events; }, std::chrono::seconds(5));
    Flood.join();
    const double ReaderCpu = Xinput.ReaderCpuMs() - ReaderCpu0;
    const double ProgramCpu = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - ProgramCpu0 - FloodCpu - ReaderCpu;
    const double HookCpu = HookThread ? CpuMs(ThreadCpuClock(*HookThread)) - HookCpu0 : 0;
    const double XinputCpu = Xinput.CpuMs() - XinputCpu0;
    const long XinputEvents = Xinput.Events;
    const Clock::time_point XinputLast{Clock::duration{Xinput.Last.load()}};
    Xinput.Stop();
    Notify.SetEnabled(false);

    const long Delivered = Pressed + Released + Repeated;
    const auto Rate = [&](long Count, Clock::time_point Last) {
        const double S = Seconds(Last - Start);
        return S > 0 ? Count / S : 0.0;
    };
    const auto PerThousand = [](double Ms, long Count) {
        return Count > 0 ? Ms * 1000.0 / Count : 0.0;
    };
    std::printf(
        "Flood: %ld XTEST key events (%ld presses, %ld releases) taken by the server in "
        "%.2f s (%.0f events/s)\n\n",
        Sent, Presses, Presses, Seconds(FloodTime), Sent / Seconds(FloodTime));
    std::printf("%-40s %9s %6s %10s %12s\n", "reader", "received", "lost", "events/s",
                "CPU ms/1000");
    std::printf("%-40s %9ld %6ld %10.0f %12.3f\n", "Clackwise window (library + program)",
                Delivered, Sent - Delivered, Rate(Delivered, LastDelivery),
                PerThousand(ProgramCpu, Delivered));
    std::printf("%-40s %9s %6s %10s %12.3f\n", "  of which the hook library's thread", "", "", "",
                PerThousand(HookCpu, Delivered));
    std::printf("%-40s %9ld %6ld %10.0f %12.3f\n", "xinput test-xi2 --root (raw events)",
                XinputEvents, Sent - XinputEvents, Rate(XinputEvents, XinputLast),
                PerThousand(XinputCpu, XinputEvents));
    std::printf("\nAt the window: %ld presses, %ld releases, %ld repeats.\n", Pressed, Released,
                Repeated);
    return Delivered == Sent ? 0 : 2;
}
