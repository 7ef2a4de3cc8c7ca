// Start-up on an X server that resets whenever its last client leaves (Xvfb
// without -noreset, as a display manager's server may be): the program's
// check of the display must not leave the server to reset just as Qt
// connects, and must not take a reset for a missing display.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/x11/X11Platform.h"

extern char** environ;

namespace {

// Xvfb as a display manager would start it: it resets when its last client
// leaves.
class TResettingXvfb {
  public:
    TResettingXvfb() {
        int Fds[2];
        if (pipe(Fds) != 0) return;
        Pid_ = fork();
        if (Pid_ == 0) {
            close(Fds[0]);
            setpgid(0, 0);
            const std::string Fd = std::to_string(Fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "640x480x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Fds[1]);
        std::string Number;
        pollfd Wait{Fds[0], POLLIN, 0};
        while (Number.find('\n') == std::string::npos && poll(&Wait, 1, 20000) > 0) {
            char Buffer[32];
            const ssize_t Got = read(Fds[0], Buffer, sizeof Buffer);
            if (Got <= 0) break;
            Number.append(Buffer, static_cast<std::size_t>(Got));
        }
        close(Fds[0]);
        if (Number.find('\n') != std::string::npos)
            Display_ = ":" + Number.substr(0, Number.find('\n'));
    }
    ~TResettingXvfb() {
        if (Pid_ <= 0) return;
        kill(Pid_, SIGTERM);
        waitpid(Pid_, nullptr, 0);
    }
    const std::string& Display() const { return Display_; }

  private:
    pid_t Pid_ = -1;
    std::string Display_;
};

// Runs the start-up probe once; its wait status.
int RunProbe(const std::string& Probe) {
    const char* const Argv[] = {Probe.c_str(), nullptr};
    pid_t Child = -1;
    if (posix_spawn(&Child, Probe.c_str(), nullptr, nullptr, const_cast<char* const*>(Argv),
                    environ) != 0)
        return -1;
    int Status = 0;
    waitpid(Child, &Status, 0);
    return Status;
}

class StartupRace : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Server.Display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", Server.Display().c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
    }
    TResettingXvfb Server;
};

// The check, then at once the connection Qt makes first, then the end of both:
// the server resets each time, just before the next check. Without the check
// holding its connection, about one start in ten lost Qt's connection here.
TEST_F(StartupRace, TheDisplayCheckKeepsTheServerUpUntilQtIsConnected) {
    const int Starts = 150;
    int CheckFailed = 0, ConnectFailed = 0;
    for (int Start = 0; Start < Starts; ++Start) {
        if (!clackwise::PrepareX11Platform().empty()) ++CheckFailed;
        xcb_connection_t* Qt = xcb_connect(nullptr, nullptr);
        xcb_generic_error_t* Error = nullptr;
        free(xcb_get_input_focus_reply(Qt, xcb_get_input_focus(Qt), &Error));
        free(Error);
        if (xcb_connection_has_error(Qt)) ++ConnectFailed;
        clackwise::ReleaseX11Probe();
        xcb_disconnect(Qt);
    }
    EXPECT_EQ(CheckFailed, 0) << "of " << Starts << " checks";
    EXPECT_EQ(ConnectFailed, 0) << "of " << Starts << " connections";
}

// The program's own start, Qt and all, a few times over.
TEST_F(StartupRace, TheProgramsStartConnectsEachTime) {
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const std::string Probe = std::string(CLACKWISE_BIN_DIR) + "/clackwise_x11_startup_probe";
    const int Starts = 30;
    int Failed = 0, LastStatus = 0;
    const auto Began = std::chrono::steady_clock::now();
    for (int Start = 0; Start < Starts; ++Start) {
        const int Status = RunProbe(Probe);
        if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
            ++Failed;
            LastStatus = Status;
        }
    }
    std::printf("%d starts in %.1f s\n", Starts,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count());
    EXPECT_EQ(Failed, 0) << "last failure: "
                         << (WIFSIGNALED(LastStatus)
                                 ? "signal " + std::to_string(WTERMSIG(LastStatus))
                                 : "exit " + std::to_string(WEXITSTATUS(LastStatus)));
}

}  // namespace
