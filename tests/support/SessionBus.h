// A private session bus for a test: a dbus-daemon of its own with a
// configuration of its own (listening in a test's folder, no service
// activation, nothing of the developer's desktop), ended with the object.
#pragma once

#include <optional>
#include <string>

#include "tests/support/Child.h"

namespace clackwise::test {

class TSessionBus {
  public:
    // Its socket and configuration go into Dir, which must outlive it.
    explicit TSessionBus(const std::string& Dir);
    // The daemon answered with its address.
    bool Ready() const { return !Address_.empty(); }
    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const { return Address_; }

  private:
    std::optional<TChild> Bus_;
    std::string Address_;
};

}  // namespace clackwise::test
