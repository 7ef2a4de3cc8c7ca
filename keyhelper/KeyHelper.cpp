#include "keyhelper/KeyHelper.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "keyhelper/KeyClass.h"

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

}  // namespace

TKeyHelper::TKeyHelper(int ListenFd, TSessionCheck& Session, TKeyboards::TWays Hotplug)
    : ListenFd_(ListenFd),
      Session_(Session),
      Hotplug_(std::move(Hotplug)),
      Keyboards_(
          [this](uint32_t Keyboard, unsigned Code, int Value) { OnKey(Keyboard, Code, Value); },
          [this](uint32_t Gone) { OnKeyboardsChanged(Gone); }) {}

TKeyHelper::~TKeyHelper() {
    for (TClient& Client : Clients_) close(Client.Fd);
    Clients_.clear();
    // Closing a keyboard reports to the slots and the clients, which as
    // members go before the keyboards do: close them while they are here.
    Keyboards_.SetOpen(false);
}

uint8_t TKeyHelper::KeyboardCount() const {
    return static_cast<uint8_t>(std::min<size_t>(Keyboards_.Count(), 255));
}

int TKeyHelper::Run(int StopFd) {
    std::string Error;
    if (!Keyboards_.Start(Error, Hotplug_)) {
        std::fprintf(stderr, "clackwise-keyhelper: %s\n", Error.c_str());
        return 1;
    }
    bool Stop = false;
    TWatches Watches;
    std::vector<pollfd> Fds;
    while (!Stop) {
        Watches.clear();
        Watches.push_back({StopFd, POLLIN, [&Stop](short) { Stop = true; }});
        Session_.Watches(Watches);  // before Accept, which asks for the state
        Watches.push_back({ListenFd_, POLLIN, [this](short) { Accept(); }});
        Keyboards_.Watches(Watches);
        for (size_t I = 0; I < Clients_.size(); ++I) {
            const short Events =
                static_cast<short>(POLLIN | (Clients_[I].Pending.empty() ? 0 : POLLOUT));
            Watches.push_back(
                {Clients_[I].Fd, Events, [this, Fd = Clients_[I].Fd](short Revents) {
                     for (TClient& Client : Clients_) {
                         if (Client.Fd != Fd || Client.Gone) continue;
                         if (Revents & POLLOUT) Flush(Client);
                         if (Revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
                             // Clients never write; input here is a
                             // close, or bytes to throw away.
                             char Scrap[256];
                             const ssize_t N = recv(Fd, Scrap, sizeof Scrap, MSG_DONTWAIT);
                             if (N == 0 || (N < 0 && errno != EAGAIN && errno != EINTR) ||
                                 (Revents & (POLLHUP | POLLERR | POLLNVAL)))
                                 Client.Gone = true;
                         }
                     }
                 }});
        }
        Fds.clear();
        for (const TWatch& Watch : Watches) Fds.push_back({Watch.Fd, Watch.Events, 0});
        const int Ready = poll(Fds.data(), Fds.size(), -1);
        ++Turns_;
        if (Ready < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "clackwise-keyhelper: poll: %s\n", std::strerror(errno));
            return 1;
        }
        for (size_t I = 0; I < Fds.size(); ++I) {
            if (Fds[I].revents) Watches[I].Ready(Fds[I].revents);
        }
        OnSessionChanged();
        for (TClient& Client : Clients_) Flush(Client);
        Reap();
    }
    return 0;
}

void TKeyHelper::Accept() {
    for (;;) {
        const int Fd = accept4(ListenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (Fd < 0) return;  // EAGAIN: all taken; anything else: the client's trouble
        ucred Peer{};
        socklen_t Size = sizeof Peer;
        if (getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Peer, &Size) < 0 || Size != sizeof Peer) {
            Refuse(Fd, KEYHELPER_REFUSED_NO_CREDENTIALS);
            continue;
        }
        // Ask afresh: a login may be newer than the last wake-up of the session watch.
        const TSeatState Seat = Session_.State();
        if (!Seat.User) {
            Refuse(Fd, KEYHELPER_REFUSED_NO_SESSION);
            continue;
        }
        if (*Seat.User != Peer.uid) {
            Refuse(Fd, KEYHELPER_REFUSED_NOT_SESSION_USER);
            continue;
        }
        if (std::count_if(Clients_.begin(), Clients_.end(), [](const TClient& C) {
                return !C.Gone;
            }) >= static_cast<long>(MaxClients)) {
            Refuse(Fd, KEYHELPER_REFUSED_TOO_MANY_CLIENTS);
            continue;
        }
        Keyboards_.SetOpen(true);  // before the client is in: its first status counts them
        Clients_.push_back({Fd, Peer.uid, false, {}, false});
        SendStatus(Clients_.back());
    }
}

void TKeyHelper::Refuse(int Fd, uint8_t Reason) {
    const KeyHelperRecord Record = KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0, Reason);
    // A fresh socket has room for one record; if not, the client learns it from the close.
    (void)send(Fd, &Record, sizeof Record, MSG_DONTWAIT | MSG_NOSIGNAL);
    close(Fd);
}

bool TKeyHelper::MayHear(const TClient& Client) const {
    const TSeatState Seat = Session_.State();
    return Seat.Open && Seat.User == Client.User;
}

void TKeyHelper::SendStatus(TClient& Client) {
    Client.Active = MayHear(Client);
    Send(Client, KeyHelperMakeRecord(KEYHELPER_KIND_STATUS, 0, 0, KeyboardCount(),
                                     Client.Active ? KEYHELPER_STATUS_ACTIVE : 0));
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
    for (TClient& Client : Clients_) {
        if (!Client.Gone) SendStatus(Client);
    }
}

void TKeyHelper::OnSessionChanged() {
    for (TClient& Client : Clients_) {
        if (Client.Gone) continue;
        const bool Active = MayHear(Client);
        if (Active == Client.Active) continue;
        if (!Active) {
            // Nothing may stay held in the client while it hears nothing.
            for (const auto& [Code, Slot] : Slots_.Down()) {
                Send(Client, KeyHelperMakeRecord(KEYHELPER_KIND_RELEASE, ClassOfKey(Code), Slot,
                                                 KeyboardCount(), 0));
            }
        }
        SendStatus(Client);
    }
}

void TKeyHelper::Broadcast(const KeyHelperRecord& Record) {
    for (TClient& Client : Clients_) {
        if (Client.Active && !Client.Gone) Send(Client, Record);
    }
}

void TKeyHelper::Send(TClient& Client, const KeyHelperRecord& Record) {
    // Written at the end of the turn: one send for all the events of a read.
    Client.Pending.append(reinterpret_cast<const char*>(&Record), sizeof Record);
}

void TKeyHelper::Flush(TClient& Client) {
    while (!Client.Pending.empty() && !Client.Gone) {
        const ssize_t N = send(Client.Fd, Client.Pending.data(), Client.Pending.size(),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (N > 0) {
            Client.Pending.erase(0, static_cast<size_t>(N));
        } else if (N < 0 && (errno == EAGAIN || errno == EINTR)) {
            break;
        } else {
            Client.Gone = true;
        }
    }
    if (Client.Pending.size() > MaxPending) {
        std::fprintf(stderr, "clackwise-keyhelper: dropping a client that does not read\n");
        Client.Gone = true;
    }
}

void TKeyHelper::Reap() {
    const auto Gone = std::remove_if(Clients_.begin(), Clients_.end(), [](const TClient& Client) {
        if (Client.Gone) close(Client.Fd);
        return Client.Gone;
    });
    Clients_.erase(Gone, Clients_.end());
    // Keyboards stay closed while nobody listens.
    if (Clients_.empty()) {
        Keyboards_.SetOpen(false);
        Slots_ = TSlotTable{};
    }
}

}  // namespace clackwise::keyhelper
