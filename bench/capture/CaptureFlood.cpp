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
    timespec ts{};
    if (clock_gettime(Which, &ts) != 0) return 0;
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The CPU clock of another thread of this process, by its thread id (the
// kernel's encoding of a per-thread scheduler clock).
clockid_t ThreadCpuClock(pid_t Tid) {
    return static_cast<clockid_t>((~Tid) * 8 + 6);
}

std::optional<pid_t> ThreadNamed(const std::string& Name) {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return std::nullopt;
    std::optional<pid_t> found;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == Name) found = static_cast<pid_t>(std::atoi(entry->d_name));
    }
    closedir(dir);
    return found;
}

// `xinput test-xi2 --root`, line-buffered into a pipe, counting its raw key events.
class XinputReader {
  public:
    bool Start() {
        int out[2];
        if (pipe(out) != 0) return false;
        Pid_ = fork();
        if (Pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("stdbuf", "stdbuf", "-oL", "xinput", "test-xi2", "--root",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        if (Pid_ < 0) return false;
        Reader_ = std::thread([this, fd = out[0]] { Read(fd); });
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
        clockid_t clock;
        return clock_getcpuclockid(Pid_, &clock) == 0 ? ::CpuMs(clock) : 0;
    }
    // Our own cost of reading its output, which is not the capture's.
    double ReaderCpuMs() {
        clockid_t clock;
        return pthread_getcpuclockid(Reader_.native_handle(), &clock) == 0 ? ::CpuMs(clock) : 0;
    }

    std::atomic<long> Events{0};
    std::atomic<Clock::rep> Last{0};

  private:
    void Read(int Fd) {
        std::string pending;
        char buffer[65536];
        ssize_t n;
        while ((n = read(Fd, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, n);
            size_t start = 0, end;
            while ((end = pending.find('\n', start)) != std::string::npos) {
                const std::string_view line(pending.data() + start, end - start);
                if (line.starts_with("EVENT type 13 ") || line.starts_with("EVENT type 14 ")) {
                    ++Events;
                    Last = Clock::now().time_since_epoch().count();
                }
                start = end + 1;
            }
            pending.erase(0, start);
        }
        close(Fd);
    }

    pid_t Pid_ = -1;
    std::thread Reader_;
};

}  // namespace

int main(int argc, char** argv) {
    const long presses = argc > 1 ? std::atol(argv[1]) : 20000;
    const long sent = 2 * presses;
    QApplication app(argc, argv);

    clackwise::plonqkhlib::LoadHookLibrary();
    if (clackwise::plonqkhlib::HookLibraryLoadFailed()) return 1;
    clackwise::TPlonqKeyboardNotify notify;
    long pressed = 0, released = 0, repeated = 0;
    Clock::time_point lastDelivery;
    notify.OnKeyboardMessage = [&](clackwise::TPlonqKeyboardNotify*, int32_t, int32_t lParam,
                                   bool&) {
        if (lParam < 0) {
            ++released;
        } else if (lParam & (1 << 30)) {
            ++repeated;
        } else {
            ++pressed;
        }
        lastDelivery = Clock::now();
    };
    notify.SetEnabled(true);

    XinputReader xinput;
    if (!xinput.Start()) {
        std::fprintf(stderr, "capture_flood: cannot start xinput\n");
        return 1;
    }
    clackwise::test::TXTestKeyboard keyboard;
    // xinput listens only some time after it starts: tap until both readers see a key.
    for (int attempt = 0; attempt < 20 && (xinput.Events == 0 || pressed == 0); ++attempt) {
        keyboard.Tap({clackwise::test::keys::kB});
        clackwise::bench::RunUntil([&] { return xinput.Events > 0 && pressed > 0; },
                                   [&] { return pressed + xinput.Events; },
                                   std::chrono::seconds(1));
    }
    if (xinput.Events == 0 || pressed == 0) {
        std::fprintf(stderr, "capture_flood: the readers do not see keys\n");
        return 1;
    }
    clackwise::bench::RunUntil([] { return false; },
                               [&] { return pressed + released + xinput.Events; },
                               std::chrono::seconds(1));
    pressed = released = repeated = 0;
    xinput.Events = 0;
    const std::optional<pid_t> hookThread = ThreadNamed("plonqkhlib");
    if (!hookThread)
        std::fprintf(stderr, "capture_flood: the hook library's thread is not found\n");

    const double programCpu0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const double hookCpu0 = hookThread ? CpuMs(ThreadCpuClock(*hookThread)) : 0;
    const double xinputCpu0 = xinput.CpuMs();
    const double readerCpu0 = xinput.ReaderCpuMs();
    double floodCpu = 0;
    Clock::duration floodTime{};
    const Clock::time_point start = Clock::now();
    std::thread flood([&] {
        const double cpu0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        clackwise::bench::FloodLetters(keyboard, presses);
        floodTime = Clock::now() - start;
        floodCpu = CpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    });
    clackwise::bench::RunUntil(
        [&] { return pressed + released + repeated >= sent && xinput.Events >= sent; },
        [&] { return pressed + released + repeated + xinput.Events; }, std::chrono::seconds(5));
    flood.join();
    const double readerCpu = xinput.ReaderCpuMs() - readerCpu0;
    const double programCpu = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - programCpu0 - floodCpu - readerCpu;
    const double hookCpu = hookThread ? CpuMs(ThreadCpuClock(*hookThread)) - hookCpu0 : 0;
    const double xinputCpu = xinput.CpuMs() - xinputCpu0;
    const long xinputEvents = xinput.Events;
    const Clock::time_point xinputLast{Clock::duration{xinput.Last.load()}};
    xinput.Stop();
    notify.SetEnabled(false);

    const long delivered = pressed + released + repeated;
    const auto rate = [&](long Count, Clock::time_point Last) {
        const double s = Seconds(Last - start);
        return s > 0 ? Count / s : 0.0;
    };
    const auto perThousand = [](double Ms, long Count) {
        return Count > 0 ? Ms * 1000.0 / Count : 0.0;
    };
    std::printf(
        "Flood: %ld XTEST key events (%ld presses, %ld releases) taken by the server in "
        "%.2f s (%.0f events/s)\n\n",
        sent, presses, presses, Seconds(floodTime), sent / Seconds(floodTime));
    std::printf("%-40s %9s %6s %10s %12s\n", "reader", "received", "lost", "events/s",
                "CPU ms/1000");
    std::printf("%-40s %9ld %6ld %10.0f %12.3f\n", "Clackwise window (library + program)",
                delivered, sent - delivered, rate(delivered, lastDelivery),
                perThousand(programCpu, delivered));
    std::printf("%-40s %9s %6s %10s %12.3f\n", "  of which the hook library's thread", "", "", "",
                perThousand(hookCpu, delivered));
    std::printf("%-40s %9ld %6ld %10.0f %12.3f\n", "xinput test-xi2 --root (raw events)",
                xinputEvents, sent - xinputEvents, rate(xinputEvents, xinputLast),
                perThousand(xinputCpu, xinputEvents));
    std::printf("\nAt the window: %ld presses, %ld releases, %ld repeats.\n", pressed, released,
                repeated);
    return delivered == sent ? 0 : 2;
}
