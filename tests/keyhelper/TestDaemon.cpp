// The key helper's core with a session the test steers instead of logind's,
// for end-to-end tests on machines without a seat. Run it under umockdev-run
// with the keyboards of the test:
//   clackwise_keyhelper_test_daemon --socket PATH [--user UID]
// It serves UID (default: its own user), whose session starts open. SIGUSR1
// locks the session, SIGUSR2 opens it again, SIGTERM ends the daemon. Prints
// "ready <pid>" once it listens (signal that pid, not umockdev-run).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "keyhelper/EventPriority.h"
#include "keyhelper/KeyHelper.h"
#include "keyhelper/OwnSocket.h"
#include "keyhelper/SessionCheck.h"

namespace {

using namespace clackwise::keyhelper;

class TSignalledSession final : public TSessionCheck {
  public:
    explicit TSignalledSession(uid_t User) : State_{User, true} {}
    ~TSignalledSession() override {
        for (sd_event_source* Source : Sources_) sd_event_source_disable_unref(Source);
    }
    TSeatState State() const override { return State_; }
    int Attach(sd_event* Event, std::function<void()> OnChange) override {
        OnChange_ = std::move(OnChange);
        for (const int Signal : {SIGUSR1, SIGUSR2}) {
            sd_event_source* Source = nullptr;
            const auto OnSignal = [](sd_event_source*, const signalfd_siginfo* Info, void* Data) {
                auto* Self = static_cast<TSignalledSession*>(Data);
                Self->State_.Open = Info->ssi_signo == SIGUSR2;
                Self->OnChange_();
                return 0;
            };
            if (const int Rc = sd_event_add_signal(Event, &Source, Signal, OnSignal, this); Rc < 0)
                return Rc;
            sd_event_source_set_priority(Source, Priority::Session);
            Sources_.push_back(Source);
        }
        return 0;
    }

  private:
    TSeatState State_;
    std::function<void()> OnChange_;
    std::vector<sd_event_source*> Sources_;
};

void Block(std::initializer_list<int> Signals) {
    sigset_t Set;
    sigemptyset(&Set);
    for (const int Signal : Signals) sigaddset(&Set, Signal);
    sigprocmask(SIG_BLOCK, &Set, nullptr);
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
    Block({SIGTERM, SIGINT, SIGUSR1, SIGUSR2});
    TOwnSocket Socket;
    if (Socket.Listen(Path) < 0) return 1;
    TSignalledSession Session(User);
    TKeyHelper Helper(Socket.Fd(), Session);
    std::printf("ready %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    return Helper.Run(-1, {SIGTERM, SIGINT});
}
