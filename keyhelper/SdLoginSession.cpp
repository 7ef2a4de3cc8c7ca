#include "keyhelper/SdLoginSession.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "keyhelper/EventPriority.h"
#include "keyhelper/Log.h"

namespace clackwise::keyhelper {

namespace {

constexpr const char* Seat = "seat0";
constexpr const char* Logind = "org.freedesktop.login1";
constexpr const char* SessionInterface = "org.freedesktop.login1.Session";

uint64_t Microseconds(std::chrono::milliseconds Duration) {
    return static_cast<uint64_t>(std::chrono::microseconds(Duration).count());
}

}  // namespace

TSdLoginSession::~TSdLoginSession() {
    DropBus();
}

int TSdLoginSession::Attach(sd_event* Event, std::function<void()> OnChange) {
    Event_ = ShareEventLoop(Event);
    OnChange_ = std::move(OnChange);
    sd_login_monitor* Monitor = nullptr;
    if (const int Rc = sd_login_monitor_new(nullptr, &Monitor); Rc < 0) {
        // Without logind's folders there is no seat to serve, and so nobody.
        if (Rc != -ENOENT) return LogErrorErrno(Rc, "cannot watch logins: %m");
        LogErrorErrno(Rc, "no logins to watch (%m); every client is refused");
    } else {
        Monitor_.reset(Monitor);
        const auto OnLogins = [](sd_event_source*, int, uint32_t, void* Data) {
            auto* Self = static_cast<TSdLoginSession*>(Data);
            sd_login_monitor_flush(Self->Monitor_.get());
            Self->Refresh();
            return 0;
        };
        sd_event_source* Source = nullptr;
        if (const int Added = sd_event_add_io(
                Event_.get(), &Source, sd_login_monitor_get_fd(Monitor),
                static_cast<uint32_t>(sd_login_monitor_get_events(Monitor)), OnLogins, this);
            Added < 0)
            return LogErrorErrno(Added, "cannot watch logins: %m");
        MonitorSource_.reset(Source);
        sd_event_source_set_priority(Source, Priority::Session);
    }
    if (ConnectBus() < 0) ArmRetry();
    Refresh();
    return 0;
}

int TSdLoginSession::ConnectBus() {
    BusLost_ = false;
    if (const int Rc = sd_bus_open_system(&Bus_); Rc < 0) {
        Bus_ = nullptr;
        return LogErrorErrno(Rc, "no system bus (%m): nothing passes until there is one");
    }
    sd_bus_set_method_call_timeout(Bus_, Microseconds(QueryTimeout));
    // Attached, sd-event handles every message sd-bus has read before it
    // waits again, also those that came in during a call.
    int Rc = sd_bus_attach_event(Bus_, Event_.get(), Priority::Session);
    if (Rc >= 0)
        Rc = sd_bus_match_signal(Bus_, nullptr, "org.freedesktop.DBus.Local", nullptr,
                                 "org.freedesktop.DBus.Local", "Disconnected",
                                 &TSdLoginSession::OnDisconnected, this);
    if (Rc >= 0)
        Rc = sd_bus_match_signal(Bus_, nullptr, Logind, nullptr, "org.freedesktop.DBus.Properties",
                                 "PropertiesChanged", &TSdLoginSession::OnPropertiesChanged, this);
    for (const char* Member : {"Lock", "Unlock"}) {
        if (Rc >= 0)
            Rc = sd_bus_match_signal(Bus_, nullptr, Logind, nullptr, SessionInterface, Member,
                                     &TSdLoginSession::OnLockSignal, this);
    }
    if (Rc < 0) {
        DropBus();
        return LogErrorErrno(Rc, "cannot follow logind's locks (%m): nothing passes until then");
    }
    LastError_ = 0;
    LogInfo("following logind's locks on the system bus");
    return 0;
}

void TSdLoginSession::DropBus() {
    if (!Bus_) return;
    sd_bus_detach_event(Bus_);
    Bus_ = sd_bus_flush_close_unref(Bus_);
    BusLost_ = false;
}

void TSdLoginSession::ArmRetry() {
    const auto OnRetry = [](sd_event_source*, uint64_t, void* Data) {
        auto* Self = static_cast<TSdLoginSession*>(Data);
        if (!Self->Bus_ || Self->BusLost_) {
            Self->DropBus();
            if (Self->ConnectBus() < 0) Self->ArmRetry();
        }
        Self->Refresh();
        return 0;
    };
    if (!RetrySource_) {
        sd_event_source* Source = nullptr;
        if (sd_event_add_time_relative(Event_.get(), &Source, CLOCK_MONOTONIC,
                                       Microseconds(RetryInterval), 0, OnRetry, this) >= 0) {
            RetrySource_.reset(Source);
            sd_event_source_set_priority(Source, Priority::Session);
        }
        return;
    }
    sd_event_source* Retry = RetrySource_.get();
    int Enabled = SD_EVENT_OFF;
    sd_event_source_get_enabled(Retry, &Enabled);
    if (Enabled != SD_EVENT_OFF) return;
    sd_event_source_set_time_relative(Retry, Microseconds(RetryInterval));
    sd_event_source_set_enabled(Retry, SD_EVENT_ONESHOT);
}

int TSdLoginSession::Locked() {
    if (!Bus_ || BusLost_) return -ENOTCONN;
    sd_bus_error Error = SD_BUS_ERROR_NULL;
    int Value = 0;
    const int Rc = sd_bus_get_property_trivial(Bus_, Logind, SessionPath_.c_str(), SessionInterface,
                                               "LockedHint", &Error, 'b', &Value);
    if (Rc < 0) {
        if (Rc != LastError_)
            LogErrorErrno(Rc, "cannot ask logind whether session %s is locked (%s): nothing passes",
                          Session_.c_str(), Error.message ? Error.message : std::strerror(-Rc));
        LastError_ = Rc;
        sd_bus_error_free(&Error);
        return Rc;
    }
    if (LastError_ != 0) LogInfo("logind answers again");
    LastError_ = 0;
    return Value != 0;
}

void TSdLoginSession::Refresh() {
    TSeatState Next;
    char* Active = nullptr;
    uid_t User = 0;
    if (sd_seat_get_active(Seat, &Active, &User) >= 0 && Active) {
        if (Session_ != Active) {
            // Another session: what logind said about the last one is void.
            Session_ = Active;
            LockSignalled_ = false;
            LastHint_ = false;
            char* Path = nullptr;
            SessionPath_.clear();
            if (sd_bus_path_encode("/org/freedesktop/login1/session", Active, &Path) >= 0)
                SessionPath_ = Path;
            std::free(Path);
        }
        Next.User = User;
        if (sd_session_is_active(Active) > 0) {
            const int Lock = SessionPath_.empty() ? -EINVAL : Locked();
            if (Lock < 0) {
                Next.LockUnknown = true;
                ArmRetry();
            } else {
                // A locker that set the hint and cleared it again has
                // unlocked, whether or not logind said Unlock.
                if (LastHint_ && Lock == 0) LockSignalled_ = false;
                LastHint_ = Lock != 0;
                Next.Open = Lock == 0 && !LockSignalled_;
            }
        }
    } else {
        Session_.clear();
        SessionPath_.clear();
        LockSignalled_ = false;
    }
    std::free(Active);
    State_ = Next;
    if (OnChange_) OnChange_();
}

int TSdLoginSession::OnLockSignal(sd_bus_message* Message, void* Data, sd_bus_error*) {
    auto* Self = static_cast<TSdLoginSession*>(Data);
    const char* Path = sd_bus_message_get_path(Message);
    if (!Path || Path != Self->SessionPath_) return 0;
    Self->LockSignalled_ = std::string_view(sd_bus_message_get_member(Message)) == "Lock";
    Self->Refresh();
    return 0;
}

int TSdLoginSession::OnPropertiesChanged(sd_bus_message* Message, void* Data, sd_bus_error*) {
    auto* Self = static_cast<TSdLoginSession*>(Data);
    const char* Path = sd_bus_message_get_path(Message);
    if (Path && Path == Self->SessionPath_) Self->Refresh();
    return 0;
}

int TSdLoginSession::OnDisconnected(sd_bus_message*, void* Data, sd_bus_error*) {
    auto* Self = static_cast<TSdLoginSession*>(Data);
    LogError("lost the system bus: nothing passes until it is back");
    Self->BusLost_ = true;
    Self->Refresh();
    return 0;
}

}  // namespace clackwise::keyhelper
