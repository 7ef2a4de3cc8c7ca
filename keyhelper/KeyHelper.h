// The daemon's core: accepts clients on a listening Unix socket, lets in only
// the user of seat0's active session, and writes them records of the
// keyboards' key events (kind, class, slot, count of keyboards; never the key)
// while that session is open.
//
// One thread on sd-event. Records leave in batches on a fixed tick of the
// monotonic clock (KEYHELPER_TICK_MS), so a client learns no time finer than
// the tick. Keyboards are read whenever they are ready, so no key waits in
// the kernel, where a burst could overflow its buffer or an unplug take it;
// only the sending waits for the tick. The keys read are handed on in the
// keyboards' order at the tick, and before any change of keyboards, session
// or clients, so every record comes after those of what happened before it.
// Every source has its priority (EventPriority.h) and new connections are
// taken a few per turn, so keys and the stop signal never wait behind a
// connect flood. With no typing and no clients coming or going it sleeps.
#pragma once

#include <sys/types.h>
#include <systemd/sd-event.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "keyhelper/EventSource.h"
#include "keyhelper/KeyHelperProtocol.h"
#include "keyhelper/Keyboards.h"
#include "keyhelper/SessionCheck.h"
#include "keyhelper/SlotTable.h"

namespace clackwise::keyhelper {

class TKeyHelper {
  public:
    // Clients of one user at a time; a user with this many is refused more.
    static constexpr size_t MaxClientsPerUser = 16;
    // Connections taken per turn of the loop, between the keyboards' turns.
    static constexpr int AcceptsPerTurn = 4;
    static constexpr std::chrono::milliseconds Tick{KEYHELPER_TICK_MS};

    // ListenFd: a listening SOCK_STREAM Unix socket, owned by the caller.
    // Hotplug: how new keyboards are noticed. BatchTick: the tick of the
    // batches (tests shorten it to run faster).
    TKeyHelper(int ListenFd, TSessionCheck& Session, TKeyboards::TWays Hotplug = {},
               std::chrono::microseconds BatchTick = Tick);
    TKeyHelper(const TKeyHelper&) = delete;
    TKeyHelper& operator=(const TKeyHelper&) = delete;

    // Serves until StopFd (-1: none) becomes readable or one of StopSignals
    // (blocked by the caller) comes. 0, or 1 when it cannot start (logged).
    int Run(int StopFd, std::initializer_list<int> StopSignals = {});

    // How often the loop has woken so far; with no typing and no clients
    // coming or going it stays put. Safe to read from another thread.
    uint64_t Turns() const { return Turns_.load(); }

  private:
    struct TClient {
        TKeyHelper* Owner = nullptr;
        int Fd = -1;  // owned by Source
        TEventSource Source;
        uid_t User = 0;
        bool Active = false;       // as the last status told it
        bool LockUnknown = false;  // as the last status told it
        bool ReadShut = false;     // the client shut down its sending side
        std::string Pending;       // records not yet taken by the socket
        size_t Released = 0;       // bytes at the front of Pending whose tick has come
        bool Gone = false;
    };

    int Start(int StopFd, std::initializer_list<int> StopSignals);
    void Accept();
    void Refuse(int Fd, uint8_t Reason);
    void OnKey(uint32_t Keyboard, unsigned Code, int Value);
    void OnKeyboardsChanged(uint32_t GoneKeyboard);
    void OnSessionChanged();
    void OnClientReady(TClient& Client, uint32_t Revents);
    void OnTick();
    bool MayHear(const TClient& Client) const;
    void Broadcast(const KeyHelperRecord& Record);
    void SendStatus(TClient& Client);
    void Send(TClient& Client, const KeyHelperRecord& Record);
    // Sends the last record, then closes at once, whatever is still pending.
    void Evict(TClient& Client, uint8_t Reason);
    void Flush(TClient& Client);
    void Watch(TClient& Client);
    void ArmTick();
    void Reap();
    uint8_t KeyboardCount() const;

    // In the order they are built; they go in the reverse one. The keyboards
    // report to the slots and the clients, and so go before them.
    int ListenFd_;
    TSessionCheck& Session_;
    TKeyboards::TWays Hotplug_;
    uint64_t TickUs_;
    TEventLoop Event_;
    std::vector<TEventSource> StopSources_;
    TEventSource ListenSource_;
    TEventSource TickSource_;
    TSlotTable Slots_;
    std::vector<std::unique_ptr<TClient>> Clients_;
    TKeyboards Keyboards_;
    std::atomic<uint64_t> Turns_{0};
    bool Ticking_ = false;  // what is sent now needs no tick of its own
};

}  // namespace clackwise::keyhelper
