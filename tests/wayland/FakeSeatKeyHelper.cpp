// The key helper's core for tests on a machine without a seat0 session: it
// serves on --socket PATH as the installed daemon does, but its session check
// is the tests' fake, open for the user who runs it. Built for the tests only
// and never installed; the installed daemon always asks sd-login.
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "keyhelper/KeyHelper.h"
#include "tests/keyhelper/KeyHelperTestSupport.h"

int main(int Argc, char** Argv) {
    if (Argc != 3 || std::strcmp(Argv[1], "--socket") != 0) {
        std::fprintf(stderr, "usage: %s --socket PATH\n", Argv[0]);
        return 2;
    }
    const std::string Path = Argv[2];

    sigset_t Stop;
    sigemptyset(&Stop);
    sigaddset(&Stop, SIGTERM);
    sigaddset(&Stop, SIGINT);
    sigprocmask(SIG_BLOCK, &Stop, nullptr);
    const int StopFd = signalfd(-1, &Stop, SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);

    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    if (StopFd < 0 || Path.size() >= sizeof Address.sun_path) return 1;
    Path.copy(Address.sun_path, Path.size());
    const int Listen = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    unlink(Path.c_str());
    // The mode is set once it listens: a client watching the folder tries
    // again on that change and finds it listening.
    if (Listen < 0 || bind(Listen, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) ||
        listen(Listen, 16) || chmod(Path.c_str(), 0600)) {
        std::perror("fake-seat key helper: cannot listen");
        return 1;
    }

    int Rc;
    {
        clackwise::keyhelper::test::TFakeSession Session({getuid(), true});
        clackwise::keyhelper::TKeyHelper Helper(Listen, Session);
        Rc = Helper.Run(StopFd);
    }
    unlink(Path.c_str());
    close(Listen);
    return Rc;
}
