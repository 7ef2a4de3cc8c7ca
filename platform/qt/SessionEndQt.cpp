#include "platform/qt/SessionEndQt.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace clackwise {

namespace {

constexpr std::array<int, 3> EndSignals{SIGTERM, SIGINT, SIGHUP};

int PipeFds[2] = {-1, -1};
struct sigaction PreviousActions[EndSignals.size()];

// Only async-signal-safe calls here: the GUI thread reads the pipe.
void OnEndSignal(int Signal) {
    const int SavedErrno = errno;
    const unsigned char Byte = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t Written = write(PipeFds[1], &Byte, 1);
    errno = SavedErrno;
}

}  // namespace

TSessionEnd::TSessionEnd(QObject* Parent) : QObject(Parent) {
    if (PipeFds[0] != -1) throw std::logic_error("TSessionEnd: only one instance at a time");
    if (pipe2(PipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        PipeFds[0] = PipeFds[1] = -1;
        throw std::runtime_error("Cannot create the pipe for termination signals");
    }
    Notifier_ = std::make_unique<QSocketNotifier>(PipeFds[0], QSocketNotifier::Read);
    connect(Notifier_.get(), &QSocketNotifier::activated, this, &TSessionEnd::ReadPipe);

    struct sigaction Action {};
    Action.sa_handler = OnEndSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < EndSignals.size(); ++i)
        sigaction(EndSignals[i], &Action, &PreviousActions[i]);

    // The desktop session ending needs nothing here: the session manager's
    // final "die" makes Qt end the event loop, and the window's normal
    // shut-down follows. Its earlier "commit data" request also comes at mere
    // checkpoints, so closing on it would end the program while the session
    // goes on.
}

TSessionEnd::~TSessionEnd() {
    for (size_t i = 0; i < EndSignals.size(); ++i)
        sigaction(EndSignals[i], &PreviousActions[i], nullptr);
    Notifier_.reset();
    close(PipeFds[0]);
    close(PipeFds[1]);
    PipeFds[0] = PipeFds[1] = -1;
}

void TSessionEnd::ReadPipe() {
    unsigned char Buffer[64];
    bool Any = false;
    while (read(PipeFds[0], Buffer, sizeof Buffer) > 0) Any = true;
    if (Any) emit EndRequested();
}

}  // namespace clackwise
