// clackwise-keyhelper: passes the keyboards' key events on to the user of the
// active session as counts, never as keys. Started by systemd through its
// socket, or by hand with a socket of its own (--socket PATH).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "keyhelper/KeyHelper.h"
#include "keyhelper/KeyHelperProtocol.h"
#include "keyhelper/SdLoginSession.h"

namespace {

void Usage(FILE* To) {
    std::fprintf(To,
                 "usage: clackwise-keyhelper [--socket PATH]\n"
                 "Without a socket from systemd, listens on PATH, on $%s when set, or on %s.\n",
                 KEYHELPER_SOCKET_ENV, KEYHELPER_SOCKET_PATH);
}

// A listening socket of our own at Path; -1 with a message when that fails.
int Listen(const std::string& Path) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    if (Path.empty() || Path.size() >= sizeof Address.sun_path) {
        std::fprintf(stderr, "clackwise-keyhelper: the socket path is empty or too long\n");
        return -1;
    }
    Path.copy(Address.sun_path, Path.size());
    const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd < 0) {
        std::perror("clackwise-keyhelper: socket");
        return -1;
    }
    // A socket left behind by an earlier run is replaced; anything else at the path is not.
    struct stat Old;
    if (lstat(Path.c_str(), &Old) == 0 && S_ISSOCK(Old.st_mode)) unlink(Path.c_str());
    if (bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) < 0 ||
        chmod(Path.c_str(), 0666) < 0 || listen(Fd, 16) < 0) {
        std::fprintf(stderr, "clackwise-keyhelper: cannot listen on %s: %s\n", Path.c_str(),
                     std::strerror(errno));
        close(Fd);
        return -1;
    }
    return Fd;
}

}  // namespace

int main(int Argc, char** Argv) {
    std::string Path = std::getenv(KEYHELPER_SOCKET_ENV) ? std::getenv(KEYHELPER_SOCKET_ENV) : "";
    for (int I = 1; I < Argc; ++I) {
        const std::string_view Arg = Argv[I];
        if (Arg == "--socket" && I + 1 < Argc) {
            Path = Argv[++I];
        } else if (Arg == "--help") {
            Usage(stdout);
            return 0;
        } else {
            Usage(stderr);
            return 2;
        }
    }

    // SIGTERM and SIGINT end the loop through a descriptor it polls.
    sigset_t Stop;
    sigemptyset(&Stop);
    sigaddset(&Stop, SIGTERM);
    sigaddset(&Stop, SIGINT);
    sigprocmask(SIG_BLOCK, &Stop, nullptr);
    const int StopFd = signalfd(-1, &Stop, SFD_NONBLOCK | SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    if (StopFd < 0) {
        std::perror("clackwise-keyhelper: signalfd");
        return 1;
    }

    int ListenFd = -1;
    bool Own = false;
    const int Passed = sd_listen_fds(1);
    if (Passed > 1) {
        std::fprintf(stderr, "clackwise-keyhelper: expected one socket from systemd, got %d\n",
                     Passed);
        return 1;
    }
    if (Passed == 1) {
        ListenFd = SD_LISTEN_FDS_START;
        if (sd_is_socket_unix(ListenFd, SOCK_STREAM, 1, nullptr, 0) <= 0) {
            std::fprintf(
                stderr,
                "clackwise-keyhelper: systemd's socket is no listening Unix stream socket\n");
            return 1;
        }
    } else {
        if (Path.empty()) Path = KEYHELPER_SOCKET_PATH;
        ListenFd = Listen(Path);
        if (ListenFd < 0) return 1;
        Own = true;
    }

    int Rc;
    {
        clackwise::keyhelper::TSdLoginSession Session;
        clackwise::keyhelper::TKeyHelper Helper(ListenFd, Session);
        sd_notify(0, "READY=1");
        Rc = Helper.Run(StopFd);
    }
    if (Own) unlink(Path.c_str());
    return Rc;
}
