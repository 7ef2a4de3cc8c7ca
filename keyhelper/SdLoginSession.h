// The session check of the program: seat0's active session and its user from
// sd-login, and whether it is locked from logind over the system bus: its
// LockedHint, and its Lock and Unlock signals (not every screen locker sets
// the hint). It fails closed: while the lock cannot be known (no bus, a
// subscription or a query that failed) the session is not open, and the bus
// is tried again every RetryInterval.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <systemd/sd-login.h>

#include <chrono>
#include <memory>
#include <string>

#include "keyhelper/EventSource.h"
#include "keyhelper/SessionCheck.h"

namespace clackwise::keyhelper {

class TSdLoginSession final : public TSessionCheck {
  public:
    static constexpr std::chrono::milliseconds RetryInterval{1000};
    // How long a question to logind may take before the lock counts as unknown.
    static constexpr std::chrono::milliseconds QueryTimeout{1000};

    TSdLoginSession() = default;
    ~TSdLoginSession() override;
    TSdLoginSession(const TSdLoginSession&) = delete;
    TSdLoginSession& operator=(const TSdLoginSession&) = delete;

    TSeatState State() const override { return State_; }
    int Attach(sd_event* Event, std::function<void()> OnChange) override;

  private:
    // Reads the seat, asks logind about the lock, and tells OnChange_ when the state changed.
    void Refresh();
    // The lock of the active session: 1 locked, 0 not, a negative errno when unknown.
    int Locked();
    int ConnectBus();
    void DropBus();
    void ArmRetry();
    static int OnLockSignal(sd_bus_message* Message, void* Self, sd_bus_error* Error);
    static int OnPropertiesChanged(sd_bus_message* Message, void* Self, sd_bus_error* Error);
    static int OnDisconnected(sd_bus_message* Message, void* Self, sd_bus_error* Error);

    struct TLoginMonitorRelease {
        void operator()(sd_login_monitor* Monitor) const { sd_login_monitor_unref(Monitor); }
    };

    // In the order they are built; they go in the reverse one, each watch
    // before what it watches. The bus goes first, by hand (DropBus), as it
    // also goes and comes back while the daemon runs.
    TEventLoop Event_;
    std::function<void()> OnChange_;
    std::unique_ptr<sd_login_monitor, TLoginMonitorRelease> Monitor_;
    TEventSource MonitorSource_;
    TEventSource RetrySource_;
    sd_bus* Bus_ = nullptr;
    bool BusLost_ = false;  // disconnected; dropped outside the bus's own callbacks
    std::string Session_;   // seat0's active session
    std::string SessionPath_;
    bool LockSignalled_ = false;  // logind said Lock, and nothing has undone it
    bool LastHint_ = false;
    int LastError_ = 0;  // of the last failed query, so a lasting failure is logged once
    TSeatState State_;
};

}  // namespace clackwise::keyhelper
