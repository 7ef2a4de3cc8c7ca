// Who may be served: the user of seat0's active session, and whether keys may
// pass to that user now (the session is active, and known not to be locked).
// The program asks sd-login and logind; the tests use a fake they steer.
#pragma once

#include <sys/types.h>
#include <systemd/sd-event.h>

#include <functional>
#include <optional>

namespace clackwise::keyhelper {

struct TSeatState {
    std::optional<uid_t> User;  // of seat0's active session; nullopt when it has none
    bool Open = false;          // the session is active and known not to be locked
    // The session is active, but whether it is locked cannot be known (no
    // system bus, or logind did not answer): not open, and the clients are told why.
    bool LockUnknown = false;
    bool operator==(const TSeatState&) const = default;
};

class TSessionCheck {
  public:
    virtual ~TSessionCheck() = default;
    // The state as last seen.
    virtual TSeatState State() const = 0;
    // Follows changes on Event; after each one OnChange is called and State()
    // is current. A negative errno, logged, when it cannot follow them at all.
    virtual int Attach(sd_event* Event, std::function<void()> OnChange) = 0;
};

}  // namespace clackwise::keyhelper
