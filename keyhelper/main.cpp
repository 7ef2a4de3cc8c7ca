// clackwise-keyhelper: passes the keyboards' key events on to the user of the
// active session as counts, never as keys. Started by systemd through its
// socket, or by hand with a socket of its own (--socket PATH).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "keyhelper/KeyHelper.h"
#include "keyhelper/KeyHelperProtocol.h"
#include "keyhelper/OwnSocket.h"
#include "keyhelper/SdLoginSession.h"

namespace {

void Usage(FILE* To) {
    std::fprintf(To,
                 "usage: clackwise-keyhelper [--socket PATH]\n"
                 "Without a socket from systemd, listens on PATH, on $%s when set, or on %s.\n",
                 KEYHELPER_SOCKET_ENV, KEYHELPER_SOCKET_PATH);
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
        ListenFd = clackwise::keyhelper::ListenOn(Path);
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
