// Start-up on an X server that resets whenever its last client leaves (Xvfb
// without -noreset, as a display manager's server may be): the program's
// check of the display must not leave the server to reset just as Qt
// connects, and must not take a reset for a missing display.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/x11/QtPlatformX11.h"
#include "tests/support/Child.h"
#include "tests/support/XvfbServer.h"

namespace clackwise::test {
namespace {

using namespace std::chrono_literals;

class StartupRace : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("DISPLAY", Server.Display().c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
    }
    XvfbServer Server{"640x480x24", true};
};

// The check, then at once the connection Qt makes first, then the end of both:
// the server resets each time, just before the next check. Without the check
// holding its connection, about one start in eight lost Qt's connection here.
TEST_F(StartupRace, TheDisplayCheckKeepsTheServerUpUntilQtIsConnected) {
    const int Starts = 150;
    int CheckFailed = 0, ConnectFailed = 0;
    for (int Start = 0; Start < Starts; ++Start) {
        if (!PrepareX11Platform().empty()) ++CheckFailed;
        xcb_connection_t* Qt = xcb_connect(nullptr, nullptr);
        xcb_generic_error_t* Error = nullptr;
        free(xcb_get_input_focus_reply(Qt, xcb_get_input_focus(Qt), &Error));
        free(Error);
        if (xcb_connection_has_error(Qt)) ++ConnectFailed;
        ReleaseX11Probe();
        xcb_disconnect(Qt);
    }
    EXPECT_EQ(CheckFailed, 0) << "of " << Starts << " checks";
    EXPECT_EQ(ConnectFailed, 0) << "of " << Starts << " connections";
}

// The program's own start, Qt and all, a few times over.
TEST_F(StartupRace, TheProgramsStartConnectsEachTime) {
    const std::string Probe = std::string(CLACKWISE_BIN_DIR) + "/clackwise_x11_startup_probe";
    const int Starts = 30;
    int Failed = 0;
    std::string LastError;
    const auto Began = std::chrono::steady_clock::now();
    for (int Start = 0; Start < Starts; ++Start) {
        TChild Program({Probe},
                       {.Env = {{"ASAN_OPTIONS", "detect_leaks=0"}}, .CaptureStderr = true});
        if (Program.Wait(20s) != std::optional<int>(0)) {
            ++Failed;
            LastError = Program.Stderr();
        }
    }
    std::printf("%d starts in %.1f s\n", Starts,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count());
    EXPECT_EQ(Failed, 0) << "last failure: " << LastError;
}

}  // namespace
}  // namespace clackwise::test
