#include "keyhelper/KeyHelper.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "keyhelper/EventPriority.h"
#include "keyhelper/KeyClass.h"
#include "keyhelper/Log.h"

namespace clackwise::keyhelper {

namespace {

// A client that lets this much pile up is not reading; it is dropped rather
// than buffered without end.
constexpr size_t MaxPending = 64 * 1024;

uint8_t KindOf(int Value) {
    switch (Value) {
        case 0:
            return KEYHELPER_KIND_RELEASE;
        case 1:
            return KEYHELPER_KIND_PRESS;
        default:
            return KEYHELPER_KIND_REPEAT;
    }
}

int ExitLoop(sd_event_source* Source) {
    return sd_event_exit(sd_event_source_get_event(Source), 0);
}

}  // namespace

TKeyHelper::TKeyHelper(int ListenFd, TSessionCheck& Session, TKeyboards::TWays Hotplug,
                       std::chrono::microseconds BatchTick)
    : ListenFd_(ListenFd),
      Session_(Session),
      Hotplug_(std::move(Hotplug)),
      TickUs_(static_cast<uint64_t>(std::max<int64_t>(BatchTick.count(), 1))),
      Keyboards_(
          [this](uint32_t Keyboard, unsigned Code, int Value) { OnKey(Keyboard, Code, Value); },
          [this](uint32_t Gone) { OnKeyboardsChanged(Gone); }, [this] { ArmTick(); }) {}

uint8_t TKeyHelper::KeyboardCount() const {
    return static_cast<uint8_t>(std::min<size_t>(Keyboards_.Count(), 255));
}

int TKeyHelper::Start(int StopFd, std::initializer_list<int> StopSignals) {
    sd_event* NewEvent = nullptr;
    if (const int Rc = sd_event_new(&NewEvent); Rc < 0)
        return LogErrorErrno(Rc, "cannot make an event loop: %m");
    Event_.reset(NewEvent);
    for (const int Signal : StopSignals) {
        sd_event_source* Source = nullptr;
        const auto OnSignal = [](sd_event_source* Self, const signalfd_siginfo*, void*) {
            return ExitLoop(Self);
        };
        if (const int Rc = sd_event_add_signal(Event_.get(), &Source, Signal, OnSignal, nullptr);
            Rc < 0)
            return LogErrorErrno(Rc, "cannot follow signal %d: %m", Signal);
        StopSources_.emplace_back(Source);
        sd_event_source_set_priority(Source, Priority::Stop);
    }
    if (StopFd >= 0) {
        sd_event_source* Source = nullptr;
        const auto OnStop = [](sd_event_source* Self, int, uint32_t, void*) {
            return ExitLoop(Self);
        };
        if (const int Rc = sd_event_add_io(Event_.get(), &Source, StopFd, EPOLLIN, OnStop, nullptr);
            Rc < 0)
            return LogErrorErrno(Rc, "cannot watch the stop descriptor: %m");
        StopSources_.emplace_back(Source);
        sd_event_source_set_priority(Source, Priority::Stop);
    }
    if (const int Rc = Keyboards_.Start(Event_.get(), Hotplug_); Rc < 0) return Rc;
    if (const int Rc = Session_.Attach(Event_.get(),
                                       [this] {
                                           // Keys read before the change go as
                                           // the session was when they came.
                                           Keyboards_.Settle();
                                           OnSessionChanged();
                                           Reap();
                                       });
        Rc < 0)
        return Rc;
    const auto OnListen = [](sd_event_source*, int, uint32_t, void* Self) {
        static_cast<TKeyHelper*>(Self)->Accept();
        return 0;
    };
    sd_event_source* Listen = nullptr;
    if (const int Rc = sd_event_add_io(Event_.get(), &Listen, ListenFd_, EPOLLIN, OnListen, this);
        Rc < 0)
        return LogErrorErrno(Rc, "cannot watch the listening socket: %m");
    ListenSource_.reset(Listen);
    sd_event_source_set_priority(Listen, Priority::Listen);
    const auto OnTimer = [](sd_event_source*, uint64_t, void* Self) {
        static_cast<TKeyHelper*>(Self)->OnTick();
        return 0;
    };
    // Exact to the microsecond: sd-event would otherwise shift the tick to
    // coalesce wake-ups, and the tick is what hides the keys' times.
    sd_event_source* Timer = nullptr;
    if (const int Rc =
            sd_event_add_time(Event_.get(), &Timer, CLOCK_MONOTONIC, 0, 1, OnTimer, this);
        Rc < 0)
        return LogErrorErrno(Rc, "cannot make the tick: %m");
    sd_event_source_set_priority(Timer, Priority::Tick);
    sd_event_source_set_enabled(Timer, SD_EVENT_OFF);
    TickSource_.reset(Timer);
    return 0;
}

int TKeyHelper::Run(int StopFd, std::initializer_list<int> StopSignals) {
    if (Start(StopFd, StopSignals) < 0) return 1;
    // sd_event_run by hand, to count the wake-ups before what they dispatch.
    sd_event* Loop = Event_.get();
    while (sd_event_get_state(Loop) != SD_EVENT_FINISHED) {
        int Rc = sd_event_prepare(Loop);
        if (Rc == 0) Rc = sd_event_wait(Loop, UINT64_MAX);
        ++Turns_;
        if (Rc > 0) Rc = sd_event_dispatch(Loop);
        if (Rc < 0) {
            LogErrorErrno(Rc, "the event loop failed: %m");
            return 1;
        }
    }
    return 0;
}

void TKeyHelper::Accept() {
    for (int Taken = 0; Taken < AcceptsPerTurn; ++Taken) {
        const int Fd = accept4(ListenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (Fd < 0) break;  // EAGAIN: all taken; anything else: the client's trouble
        ucred Peer{};
        socklen_t Size = sizeof Peer;
        if (getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Peer, &Size) < 0 || Size != sizeof Peer) {
            Refuse(Fd, KEYHELPER_REFUSED_NO_CREDENTIALS);
            continue;
        }
        // The session's sources come before this one, so the state is as new
        // as the connection.
        const TSeatState Seat = Session_.State();
        if (!Seat.User) {
            Refuse(Fd, KEYHELPER_REFUSED_NO_SESSION);
            continue;
        }
        if (*Seat.User != Peer.uid) {
            Refuse(Fd, KEYHELPER_REFUSED_NOT_SESSION_USER);
            continue;
        }
        if (static_cast<size_t>(
                std::count_if(Clients_.begin(), Clients_.end(), [&](const auto& Other) {
                    return !Other->Gone && Other->User == Peer.uid;
                })) >= MaxClientsPerUser) {
            Refuse(Fd, KEYHELPER_REFUSED_TOO_MANY_CLIENTS);
            continue;
        }
        auto Client = std::make_unique<TClient>();
        Client->Owner = this;
        Client->Fd = Fd;
        Client->User = Peer.uid;
        const auto OnReady = [](sd_event_source*, int, uint32_t Revents, void* Data) {
            auto* Ready = static_cast<TClient*>(Data);
            Ready->Owner->OnClientReady(*Ready, Revents);
            return 0;
        };
        sd_event_source* Source = nullptr;
        if (const int Rc =
                sd_event_add_io(Event_.get(), &Source, Fd, EPOLLIN, OnReady, Client.get());
            Rc < 0) {
            LogErrorErrno(Rc, "cannot watch a client: %m");
            close(Fd);
            continue;
        }
        // The socket closes with its source, after sd-event has let go of it.
        Client->Source.reset(Source);
        sd_event_source_set_io_fd_own(Source, 1);
        sd_event_source_set_priority(Source, Priority::Clients);
        Keyboards_.Settle();       // the keys before it are not for it
        Keyboards_.SetOpen(true);  // before the client is in: its first status counts them
        Clients_.push_back(std::move(Client));
        // The first status at once: it tells nothing about keys.
        TClient& New = *Clients_.back();
        SendStatus(New);
        New.Released = New.Pending.size();
        Flush(New);
    }
    Reap();
}

void TKeyHelper::Refuse(int Fd, uint8_t Reason) {
    const KeyHelperRecord Record = KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0, Reason);
    // A fresh socket has room for one record; if not, the client learns it from the close.
    (void)send(Fd, &Record, sizeof Record, MSG_DONTWAIT | MSG_NOSIGNAL);
    close(Fd);
}

void TKeyHelper::Evict(TClient& Client, uint8_t Reason) {
    Send(Client, KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0, Reason));
    Client.Released = Client.Pending.size();
    Flush(Client);
    Client.Gone = true;
}

bool TKeyHelper::MayHear(const TClient& Client) const {
    const TSeatState Seat = Session_.State();
    return Seat.Open && Seat.User == Client.User;
}

void TKeyHelper::SendStatus(TClient& Client) {
    const TSeatState Seat = Session_.State();
    Client.Active = MayHear(Client);
    Client.LockUnknown = !Client.Active && Seat.LockUnknown;
    Send(Client, KeyHelperMakeRecord(KEYHELPER_KIND_STATUS, 0, 0, KeyboardCount(),
                                     Client.Active        ? KEYHELPER_STATUS_ACTIVE
                                     : Client.LockUnknown ? KEYHELPER_STATUS_LOCK_UNKNOWN
                                                          : 0));
}

void TKeyHelper::OnKey(uint32_t Keyboard, unsigned Code, int Value) {
    std::optional<uint8_t> Slot;
    uint8_t Kind = KindOf(Value);
    if (Value == 1) {
        Slot = Slots_.Press(Keyboard, Code);  // a second press without release says nothing new
    } else if (Value == 2) {
        Slot = Slots_.Find(Keyboard, Code);
        if (!Slot) Slot = Slots_.Press(Keyboard, Code);  // held since before we looked
    } else {
        Slot = Slots_.Release(Keyboard, Code);
    }
    if (!Slot) return;
    Broadcast(KeyHelperMakeRecord(Kind, ClassOfKey(Code), *Slot, KeyboardCount(), 0));
}

void TKeyHelper::OnKeyboardsChanged(uint32_t GoneKeyboard) {
    if (GoneKeyboard != 0) {
        for (const auto& [Code, Slot] : Slots_.ReleaseKeyboard(GoneKeyboard)) {
            Broadcast(KeyHelperMakeRecord(KEYHELPER_KIND_RELEASE, ClassOfKey(Code), Slot,
                                          KeyboardCount(), 0));
        }
    }
    for (const auto& Client : Clients_) {
        if (!Client->Gone) SendStatus(*Client);
    }
}

void TKeyHelper::OnSessionChanged() {
    const TSeatState Seat = Session_.State();
    for (const auto& Client : Clients_) {
        if (Client->Gone) continue;
        // Another user in front: that user's clients may be many, and these
        // would only hold places and wait; they go at once, told why.
        if (!Seat.User) {
            Evict(*Client, KEYHELPER_REFUSED_NO_SESSION);
            continue;
        }
        if (*Seat.User != Client->User) {
            Evict(*Client, KEYHELPER_REFUSED_NOT_SESSION_USER);
            continue;
        }
        const bool Active = MayHear(*Client);
        const bool Unknown = !Active && Seat.LockUnknown;
        if (Active == Client->Active && Unknown == Client->LockUnknown) continue;
        if (!Active && Client->Active) {
            // Nothing may stay held in the client while it hears nothing.
            for (const auto& [Code, Slot] : Slots_.Down()) {
                Send(*Client, KeyHelperMakeRecord(KEYHELPER_KIND_RELEASE, ClassOfKey(Code), Slot,
                                                  KeyboardCount(), 0));
            }
        }
        SendStatus(*Client);
    }
}

void TKeyHelper::OnClientReady(TClient& Client, uint32_t Revents) {
    if ((Revents & EPOLLIN) && !Client.ReadShut) {
        char Byte;
        const ssize_t N = recv(Client.Fd, &Byte, 1, MSG_DONTWAIT);
        if (N == 0) {
            Client.ReadShut = true;  // it only listens from now on: fine
        } else if (N > 0 || (errno != EAGAIN && errno != EINTR)) {
            // Clients never write; one that does is broken or up to something.
            Client.Gone = true;
        }
    }
    if (Revents & (EPOLLERR | EPOLLHUP)) Client.Gone = true;
    if (Revents & EPOLLOUT) Flush(Client);
    if (!Client.Gone) Watch(Client);
    Reap();
}

void TKeyHelper::Broadcast(const KeyHelperRecord& Record) {
    for (const auto& Client : Clients_) {
        if (Client->Active && !Client->Gone) Send(*Client, Record);
    }
}

void TKeyHelper::Send(TClient& Client, const KeyHelperRecord& Record) {
    Client.Pending.append(reinterpret_cast<const char*>(&Record), sizeof Record);
    ArmTick();
}

void TKeyHelper::ArmTick() {
    sd_event_source* Timer = TickSource_.get();
    if (!Timer || Ticking_) return;  // not started yet: nobody to send to
    int Enabled = SD_EVENT_OFF;
    if (sd_event_source_get_enabled(Timer, &Enabled) >= 0 && Enabled != SD_EVENT_OFF) return;
    // The next multiple of the tick on the monotonic clock, not a tick after
    // this event: when the batch leaves must not tell when it began.
    uint64_t Now = 0;
    sd_event_now(Event_.get(), CLOCK_MONOTONIC, &Now);
    sd_event_source_set_time(Timer, (Now / TickUs_ + 1) * TickUs_);
    sd_event_source_set_enabled(Timer, SD_EVENT_ONESHOT);
}

void TKeyHelper::OnTick() {
    // The keys read since the last tick go in this batch, not in another. A
    // keyboard that was ready has been read before the tick, by its priority.
    Ticking_ = true;
    Keyboards_.Settle(false);
    Ticking_ = false;
    for (const auto& Client : Clients_) {
        if (Client->Gone) continue;
        Client->Released = Client->Pending.size();
        Flush(*Client);
        if (!Client->Gone) Watch(*Client);
    }
    Reap();
}

void TKeyHelper::Flush(TClient& Client) {
    while (Client.Released > 0 && !Client.Gone) {
        const ssize_t N =
            send(Client.Fd, Client.Pending.data(), Client.Released, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (N > 0) {
            Client.Pending.erase(0, static_cast<size_t>(N));
            Client.Released -= static_cast<size_t>(N);
        } else if (N < 0 && (errno == EAGAIN || errno == EINTR)) {
            break;
        } else {
            Client.Gone = true;
        }
    }
    if (Client.Pending.size() > MaxPending && !Client.Gone) {
        LogInfo("dropping a client that does not read");
        Client.Gone = true;
    }
}

void TKeyHelper::Watch(TClient& Client) {
    // What is left of a released batch goes as the socket takes it; records
    // of the tick that has not come yet wait for it.
    const uint32_t Events = (Client.ReadShut ? 0u : uint32_t{EPOLLIN}) |
                            (Client.Released > 0 ? uint32_t{EPOLLOUT} : 0u);
    sd_event_source_set_io_events(Client.Source.get(), Events);
}

void TKeyHelper::Reap() {
    // Safe inside the client's own callback: sd-event frees a source being
    // dispatched, and so closes its socket, only after it returns.
    const auto Gone = std::remove_if(Clients_.begin(), Clients_.end(),
                                     [](const auto& Client) { return Client->Gone; });
    Clients_.erase(Gone, Clients_.end());
    // Keyboards stay closed while nobody listens.
    if (Clients_.empty()) {
        Keyboards_.SetOpen(false);
        Slots_ = TSlotTable{};
    }
}

}  // namespace clackwise::keyhelper
