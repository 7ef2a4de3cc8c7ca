// The key helper's core with a session the test steers instead of logind's,
// for end-to-end tests on machines without a seat. Run it under umockdev-run
// with the keyboards of the test:
//   clackwise_keyhelper_test_daemon --socket PATH [--user UID]
// It serves UID (default: its own user), whose session starts open. SIGUSR1
// locks the session, SIGUSR2 opens it again, SIGTERM ends the daemon. Prints
// "ready <pid>" once it listens (signal that pid, not umockdev-run).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "keyhelper/KeyHelper.h"
#include "keyhelper/OwnSocket.h"
#include "keyhelper/SessionCheck.h"

namespace {

using namespace clackwise::keyhelper;

class TSignalledSession final : public TSessionCheck {
  public:
    TSignalledSession(uid_t User, int SignalFd) : State_{User, true}, Fd_(SignalFd) {}
    TSeatState State() const override { return State_; }
    void Watches(TWatches& Out) override {
        Out.push_back({Fd_, POLLIN, [this](short) {
                           signalfd_siginfo Info;
                           while (read(Fd_, &Info, sizeof Info) == sizeof Info)
                               State_.Open = Info.ssi_signo == SIGUSR2;
                       }});
    }

  private:
    TSeatState State_;
    int Fd_;
};

int SignalFd(std::initializer_list<int> Signals) {
    sigset_t Set;
    sigemptyset(&Set);
    for (const int Signal : Signals) sigaddset(&Set, Signal);
    sigprocmask(SIG_BLOCK, &Set, nullptr);
    return signalfd(-1, &Set, SFD_NONBLOCK | SFD_CLOEXEC);
}

}  // namespace

int main(int Argc, char** Argv) {
    std::string Path;
    uid_t User = getuid();
    for (int I = 1; I + 1 < Argc; I += 2) {
        const std::string_view Arg = Argv[I];
        if (Arg == "--socket") {
            Path = Argv[I + 1];
        } else if (Arg == "--user") {
            User = static_cast<uid_t>(std::strtoul(Argv[I + 1], nullptr, 10));
        } else {
            Path.clear();
            break;
        }
    }
    if (Path.empty() || Argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s --socket PATH [--user UID]\n", Argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const int StopFd = SignalFd({SIGTERM, SIGINT});
    const int SessionFd = SignalFd({SIGUSR1, SIGUSR2});
    const int ListenFd = ListenOn(Path);
    if (StopFd < 0 || SessionFd < 0 || ListenFd < 0) return 1;
    int Rc;
    {
        TSignalledSession Session(User, SessionFd);
        TKeyHelper Helper(ListenFd, Session);
        std::printf("ready %d\n", static_cast<int>(getpid()));
        std::fflush(stdout);
        Rc = Helper.Run(StopFd);
    }
    unlink(Path.c_str());
    return Rc;
}
