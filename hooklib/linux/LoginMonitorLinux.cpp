#include "hooklib/linux/LoginMonitorLinux.h"

#include <systemd/sd-login.h>
#include <unistd.h>

#include <cstdlib>

namespace clackwise::hook {

TLoginMonitor::TLoginMonitor() {
    char* Session = nullptr;
    if (sd_pid_get_session(0, &Session) >= 0 && Session) {
        Session_ = Session;
    } else if (const char* Id = std::getenv("XDG_SESSION_ID"); Id && *Id) {
        Session_ = Id;
    }
    std::free(Session);
    if (sd_login_monitor_new("session", &Monitor_) < 0) {
        Monitor_ = nullptr;
        return;
    }
    Fd_ = sd_login_monitor_get_fd(Monitor_);
}

TLoginMonitor::~TLoginMonitor() {
    if (Monitor_) sd_login_monitor_unref(Monitor_);
}

bool TLoginMonitor::Changed() {
    if (!Monitor_) return false;
    sd_login_monitor_flush(Monitor_);
    if (Session_.empty()) return true;
    return sd_session_is_active(Session_.c_str()) > 0;
}

}  // namespace clackwise::hook
