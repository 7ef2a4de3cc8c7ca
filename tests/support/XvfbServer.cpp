#include "tests/support/XvfbServer.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace clackwise::test {

XvfbServer::XvfbServer(const std::string& Screen) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    Pid_ = fork();
    if (Pid_ < 0) throw std::runtime_error("fork failed");
    if (Pid_ == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // Own process group, so a killed test does not leave it on the terminal's.
        setpgid(0, 0);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", Screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 20000) <= 0) break;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        Kill();
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    number.erase(number.find('\n'));
    Display_ = ":" + number;
}

void XvfbServer::Kill() {
    if (Pid_ <= 0) return;
    kill(Pid_, SIGKILL);
    int status = 0;
    waitpid(Pid_, &status, 0);
    Pid_ = -1;
}

XvfbServer::~XvfbServer() {
    if (Pid_ <= 0) return;
    kill(Pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(Pid_, &status, WNOHANG) == Pid_) {
            Pid_ = -1;
            return;
        }
        usleep(20000);
    }
    Kill();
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
