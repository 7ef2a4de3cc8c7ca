#include "tests/support/XvfbServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

namespace {

// Whether a server answers on the Unix socket at Path, abstract (a leading
// NUL, as Linux X servers also listen) or in the file system.
bool Answers(const std::string& Path) {
    const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0) return true;  // cannot tell: keep the socket
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::memcpy(Address.sun_path, Path.data(), std::min(Path.size(), sizeof Address.sun_path - 1));
    const socklen_t Size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + Path.size());
    const bool Connected = connect(Fd, reinterpret_cast<const sockaddr*>(&Address), Size) == 0;
    const bool Refused = !Connected && (errno == ECONNREFUSED || errno == ENOENT);
    close(Fd);
    return !Refused;
}

}  // namespace

void RemoveStaleXSockets() {
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator("/tmp/.X11-unix", Error)) {
        const std::string Name = Entry.path().filename().string();
        if (Name.size() < 2 || Name[0] != 'X') continue;
        struct stat Info {};
        if (lstat(Entry.path().c_str(), &Info) != 0 || !S_ISSOCK(Info.st_mode) ||
            Info.st_uid != geteuid())
            continue;
        // A server that is still starting holds its lock file already.
        const std::string Lock = "/tmp/.X" + Name.substr(1) + "-lock";
        long Pid = 0;
        if (FILE* File = std::fopen(Lock.c_str(), "r")) {
            if (std::fscanf(File, "%ld", &Pid) != 1) Pid = 0;
            std::fclose(File);
        }
        if (Pid > 0 && (kill(static_cast<pid_t>(Pid), 0) == 0 || errno == EPERM)) continue;
        const std::string Path = Entry.path().string();
        if (Answers(std::string(1, '\0') + Path) || Answers(Path)) continue;
        std::remove(Path.c_str());
        std::remove(Lock.c_str());
    }
}

std::unique_ptr<XvfbServer> StartPrivateDisplay() {
    std::unique_ptr<XvfbServer> Server;
    try {
        Server = std::make_unique<XvfbServer>();
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return nullptr;
    }
    setenv("DISPLAY", Server->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return Server;
}

}  // namespace clackwise::test
