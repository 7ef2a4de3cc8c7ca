#include "tests/support/XvfbServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace clackwise::test {

using namespace std::chrono_literals;

// The server writes the number of the display it took to its standard output
// once it accepts clients.
XvfbServer::XvfbServer(const std::string& Screen, bool Resetting)
    : Server_(Resetting ? std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                                   Screen, "-nolisten", "tcp"}
                        : std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                                   Screen, "-nolisten", "tcp", "-noreset"},
              {.CaptureStdout = true}) {
    std::optional<std::string> Number;
    if (Server_.Started()) Number = Server_.ReadLine(20s);
    if (!Number || Number->empty())
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    Display_ = ":" + *Number;
}

void XvfbServer::Kill() {
    Server_.Signal(SIGKILL);
    Server_.Wait(5s);
    // A killed server leaves its lock file and socket behind. In the shared
    // /tmp only their owner may remove them, so another user's servers (a
    // later run of the tests as someone else, XWayland in the Wayland tests)
    // would find this display number taken for good.
    const std::string Number = Display_.substr(1);
    std::remove(("/tmp/.X11-unix/X" + Number).c_str());
    std::remove(("/tmp/.X" + Number + "-lock").c_str());
}

std::unique_ptr<XvfbServer> StartPrivateDisplay() {
    std::unique_ptr<XvfbServer> server;
    try {
        server = std::make_unique<XvfbServer>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return nullptr;
    }
    setenv("DISPLAY", server->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return server;
}

}  // namespace clackwise::test
