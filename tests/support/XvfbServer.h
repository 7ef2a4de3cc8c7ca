// A private Xvfb server for one test process: started on a free display
// (chosen by the server through -displayfd), stopped on destruction, and
// gone with the test process if that dies first.
#pragma once

#include <sys/types.h>
#include <memory>
#include <string>

#include "tests/support/Child.h"

namespace clackwise::test {

class XvfbServer {
  public:
    // Starts the server; throws std::runtime_error when it does not come up.
    // With Resetting, it resets whenever its last client leaves, as servers
    // that a display manager starts may do.
    explicit XvfbServer(const std::string& Screen = "1280x1024x24", bool Resetting = false);

    const std::string& Display() const { return Display_; }  // ":N"
    pid_t Pid() const { return Server_.Pid(); }
    // Kills the server at once (SIGKILL), as a crash would.
    void Kill();

  private:
    TChild Server_;
    std::string Display_;
};

// Removes this user's X sockets in /tmp/.X11-unix that no server listens on
// any more (left by a server that was killed), with their lock files. Xvfb
// steps over such a socket, but the X server that weston starts gives up on
// the first one it meets.
void RemoveStaleXSockets();

// For a test's main(): starts a server and points DISPLAY and Qt's platform
// at it; on failure says why on standard error and returns null.
std::unique_ptr<XvfbServer> StartPrivateDisplay();

}  // namespace clackwise::test
