// Who may be served: the user of seat0's active session, and whether keys may
// pass to that user now (the session is active and not locked). The program
// asks sd-login; the tests use a fake they steer.
#pragma once

#include <sys/types.h>

#include <optional>

#include "keyhelper/Watch.h"

namespace clackwise::keyhelper {

struct TSeatState {
    std::optional<uid_t> User;  // of seat0's active session; nullopt when it has none
    bool Open = false;          // the session is active and not locked
    bool operator==(const TSeatState&) const = default;
};

class TSessionCheck {
  public:
    virtual ~TSessionCheck() = default;
    // The state as last seen.
    virtual TSeatState State() const = 0;
    // What to poll for changes; after one of them was ready, State() is current.
    virtual void Watches(TWatches& Out) = 0;
};

}  // namespace clackwise::keyhelper
