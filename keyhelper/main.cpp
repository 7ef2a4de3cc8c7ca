// clackwise-keyhelper: passes the keyboards' key events on to the user of the
// active session as counts, never as keys. Started by systemd through its
// socket, or by hand with a socket of its own (--socket PATH).
#include <signal.h>
#include <systemd/sd-daemon.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "keyhelper/KeyHelper.h"
#include "keyhelper/KeyHelperProtocol.h"
#include "keyhelper/Log.h"
#include "keyhelper/OwnSocket.h"
#include "keyhelper/SdLoginSession.h"

namespace {

using namespace clackwise::keyhelper;

void Usage(FILE* To) {
    std::fprintf(To,
                 "usage: clackwise-keyhelper [--socket PATH]\n"
                 "Without a socket from systemd, listens on PATH, on $%s when set, or on %s.\n",
                 KEYHELPER_SOCKET_ENV, KEYHELPER_SOCKET_PATH);
}

// The socket systemd handed over, or one of our own at Path.
int ListenFd(std::string Path, TOwnSocket& Own) {
    const int Passed = sd_listen_fds(1);
    if (Passed < 0) return LogErrorErrno(Passed, "cannot take systemd's sockets: %m");
    if (Passed > 1) return LogError("expected one socket from systemd, got %d", Passed);
    if (Passed == 1) {
        if (sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_STREAM, 1, nullptr, 0) <= 0)
            return LogError("systemd's socket is no listening Unix stream socket");
        return SD_LISTEN_FDS_START;
    }
    if (Path.empty()) Path = KEYHELPER_SOCKET_PATH;
    if (const int Rc = Own.Listen(Path); Rc < 0) return Rc;
    return Own.Fd();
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

    // SIGTERM and SIGINT end the loop as its first concern; sd-event takes
    // them once they are blocked.
    sigset_t Stop;
    sigemptyset(&Stop);
    sigaddset(&Stop, SIGTERM);
    sigaddset(&Stop, SIGINT);
    sigprocmask(SIG_BLOCK, &Stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    TOwnSocket Own;
    const int Fd = ListenFd(Path, Own);
    if (Fd < 0) return 1;
    TSdLoginSession Session;
    TKeyHelper Helper(Fd, Session);
    sd_notify(0, "READY=1");
    return Helper.Run(-1, {SIGTERM, SIGINT});
}
