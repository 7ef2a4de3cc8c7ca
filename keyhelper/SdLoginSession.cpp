#include "keyhelper/SdLoginSession.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace clackwise::keyhelper {

namespace {

constexpr const char* Seat = "seat0";
constexpr const char* Logind = "org.freedesktop.login1";

}  // namespace

TSdLoginSession::TSdLoginSession() {
    if (const int Rc = sd_login_monitor_new(nullptr, &Monitor_); Rc < 0) {
        std::fprintf(stderr, "clackwise-keyhelper: cannot watch logins: %s\n", std::strerror(-Rc));
        Monitor_ = nullptr;
    }
    if (const int Rc = sd_bus_open_system(&Bus_); Rc < 0) {
        std::fprintf(stderr,
                     "clackwise-keyhelper: no system bus (%s); a locked screen is not seen\n",
                     std::strerror(-Rc));
        Bus_ = nullptr;
    } else {
        // logind announces LockedHint (and the rest) as property changes of the
        // session objects; any of them is a reason to look again.
        const int Rc2 =
            sd_bus_match_signal(Bus_, &Match_, Logind, nullptr, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", nullptr, nullptr);
        if (Rc2 < 0) DropBus();
    }
    Refresh();
}

TSdLoginSession::~TSdLoginSession() {
    DropBus();
    if (Monitor_) sd_login_monitor_unref(Monitor_);
}

void TSdLoginSession::DropBus() {
    if (Match_) Match_ = sd_bus_slot_unref(Match_);
    if (Bus_) Bus_ = sd_bus_flush_close_unref(Bus_);
}

bool TSdLoginSession::Locked(const char* Session) {
    if (!Bus_) return false;
    char* Path = nullptr;
    if (sd_bus_path_encode("/org/freedesktop/login1/session", Session, &Path) < 0) return false;
    sd_bus_error Error = SD_BUS_ERROR_NULL;
    int Value = 0;
    const int Rc = sd_bus_get_property_trivial(Bus_, Logind, Path, "org.freedesktop.login1.Session",
                                               "LockedHint", &Error, 'b', &Value);
    sd_bus_error_free(&Error);
    std::free(Path);
    return Rc >= 0 && Value != 0;
}

void TSdLoginSession::Refresh() {
    TSeatState Next;
    char* Session = nullptr;
    uid_t User = 0;
    if (sd_seat_get_active(Seat, &Session, &User) >= 0 && Session) {
        Next.User = User;
        Next.Open = sd_session_is_active(Session) > 0 && !Locked(Session);
    }
    std::free(Session);
    State_ = Next;
}

void TSdLoginSession::Watches(TWatches& Out) {
    if (Monitor_) {
        Out.push_back({sd_login_monitor_get_fd(Monitor_),
                       static_cast<short>(sd_login_monitor_get_events(Monitor_)), [this](short) {
                           sd_login_monitor_flush(Monitor_);
                           Refresh();
                       }});
    }
    if (Bus_) {
        Out.push_back(
            {sd_bus_get_fd(Bus_), static_cast<short>(sd_bus_get_events(Bus_)), [this](short) {
                 // A property read waits for its answer and may queue
                 // signals meanwhile: read on until nothing new came.
                 for (int Round = 0; Round < 4 && Bus_; ++Round) {
                     bool Any = false;
                     int Rc;
                     while ((Rc = sd_bus_process(Bus_, nullptr)) > 0) Any = true;
                     if (Rc < 0) {
                         std::fprintf(stderr,
                                      "clackwise-keyhelper: lost the system bus (%s); a "
                                      "locked screen is not seen\n",
                                      std::strerror(-Rc));
                         DropBus();
                     }
                     if (Round > 0 && !Any) break;
                     Refresh();
                 }
                 if (!Bus_) Refresh();
             }});
    }
}

}  // namespace clackwise::keyhelper
