// One file descriptor the event loop polls, and what to do when it is ready.
// Parts of the daemon hand their watches to the loop afresh on every turn.
#pragma once

#include <functional>
#include <vector>

namespace clackwise::keyhelper {

struct TWatch {
    int Fd = -1;
    short Events = 0;
    std::function<void(short Revents)> Ready;
};

using TWatches = std::vector<TWatch>;

}  // namespace clackwise::keyhelper
