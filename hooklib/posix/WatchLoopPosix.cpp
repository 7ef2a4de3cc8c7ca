#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "hooklib/posix/WatchLoop.h"

namespace clackwise::hook {

void TWatchLoop::Run(const std::function<bool(TTimePoint Now, TTurn& Turn)>& Prepare) {
    TTurn turn;
    std::vector<pollfd> fds;
    TTimePoint now = TClock::now();
    for (;;) {
        turn.Watches.clear();
        turn.Due.reset();
        if (!Prepare(now, turn)) return;
        fds.clear();
        for (const TWatch& watch : turn.Watches) fds.push_back({watch.Fd, watch.Events, 0});
        int timeout = -1;
        if (turn.Due) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*turn.Due - now).count();
            timeout = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60000));
        }
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) return;
        now = TClock::now();
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents != 0) turn.Watches[i].Ready(fds[i].revents, now);
        }
    }
}

}  // namespace clackwise::hook
