#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "hooklib/posix/WatchLoopPosix.h"

namespace clackwise::hook {

void TWatchLoop::Run(const std::function<bool(TTimePoint Now, TTurn& Turn)>& Prepare) {
    TTurn Turn;
    std::vector<pollfd> Fds;
    TTimePoint Now = TClock::now();
    for (;;) {
        Turn.Watches.clear();
        Turn.Due.reset();
        if (!Prepare(Now, Turn)) return;
        Fds.clear();
        for (const TWatch& Watch : Turn.Watches) Fds.push_back({Watch.Fd, Watch.Events, 0});
        int Timeout = -1;
        if (Turn.Due) {
            const auto Wait = std::chrono::ceil<std::chrono::milliseconds>(*Turn.Due - Now).count();
            Timeout = static_cast<int>(std::clamp<decltype(Wait)>(Wait, 0, 60000));
        }
        const int Ready = poll(Fds.data(), Fds.size(), Timeout);
        if (Ready < 0 && errno != EINTR) return;
        Now = TClock::now();
        for (size_t i = 0; i < Fds.size(); ++i) {
            if (Fds[i].revents != 0) Turn.Watches[i].Ready(Fds[i].revents, Now);
        }
    }
}

}  // namespace clackwise::hook
