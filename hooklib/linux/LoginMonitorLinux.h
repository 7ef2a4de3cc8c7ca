// Logind's view of this process's own session, watched without waking:
// whether it is the active one now. A session that becomes active again is
// the moment to ask the key helper once more, as the helper refuses clients
// of inactive sessions.
#pragma once

#include <string>

struct sd_login_monitor;

namespace clackwise::hook {

class TLoginMonitor {
  public:
    // Watches the sessions; Fd() is -1 when logind cannot be watched here.
    TLoginMonitor();
    ~TLoginMonitor();
    TLoginMonitor(const TLoginMonitor&) = delete;
    TLoginMonitor& operator=(const TLoginMonitor&) = delete;

    int Fd() const { return Fd_; }

    // After Fd() was readable: takes what changed; true when our session is
    // active now (or, for a process outside any session, when anything
    // changed, as it cannot tell which session is its own).
    bool Changed();

  private:
    sd_login_monitor* Monitor_ = nullptr;
    int Fd_ = -1;
    std::string Session_;
};

}  // namespace clackwise::hook
