// The session check of the program: seat0's active session from sd-login, and
// its LockedHint from logind over the system bus. Without a system bus the lock
// is not seen and an active session counts as open.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

#include "keyhelper/SessionCheck.h"

namespace clackwise::keyhelper {

class TSdLoginSession final : public TSessionCheck {
  public:
    TSdLoginSession();
    ~TSdLoginSession() override;
    TSdLoginSession(const TSdLoginSession&) = delete;
    TSdLoginSession& operator=(const TSdLoginSession&) = delete;

    TSeatState State() const override { return State_; }
    void Watches(TWatches& Out) override;

  private:
    void Refresh();
    bool Locked(const char* Session);
    void DropBus();

    sd_login_monitor* Monitor_ = nullptr;
    sd_bus* Bus_ = nullptr;
    sd_bus_slot* Match_ = nullptr;
    TSeatState State_;
};

}  // namespace clackwise::keyhelper
