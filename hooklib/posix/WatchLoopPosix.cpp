#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "hooklib/posix/WatchLoop.h"

namespace clackwise::hook {

TWatchLoop::TWatchLoop() : StopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TWatchLoop::~TWatchLoop() {
    if (StopFd_ >= 0) close(StopFd_);
}

void TWatchLoop::Stop() {
    const uint64_t one = 1;
    // An eventfd write only fails when the counter is full, which already
    // wakes the loop.
    [[maybe_unused]] const ssize_t written = write(StopFd_, &one, sizeof one);
}

void TWatchLoop::Run(const std::function<bool(TTimePoint Now, TTurn& Turn)>& Prepare) {
    TTurn turn;
    std::vector<pollfd> fds;
    TTimePoint now = TClock::now();
    for (;;) {
        turn.Watches.clear();
        turn.Due.reset();
        if (!Prepare(now, turn)) return;
        fds.clear();
        fds.push_back({StopFd_, POLLIN, 0});
        for (const TWatch& watch : turn.Watches) fds.push_back({watch.Fd, watch.Events, 0});
        int timeout = -1;
        if (turn.Due) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*turn.Due - now).count();
            timeout = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60000));
        }
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) return;  // asked to stop
        now = TClock::now();
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents != 0) turn.Watches[i - 1].Ready(fds[i].revents, now);
        }
    }
}

}  // namespace clackwise::hook
