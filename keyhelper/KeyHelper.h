// The daemon's core: accepts clients on a listening Unix socket, lets in only
// the user of seat0's active session, and writes them records of the
// keyboards' key events (kind, class, slot, count of keyboards; never the key)
// while that session is open. One thread, one poll loop; with no typing and
// no clients coming or going it sleeps in poll.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "keyhelper/KeyHelperProtocol.h"
#include "keyhelper/Keyboards.h"
#include "keyhelper/SessionCheck.h"
#include "keyhelper/SlotTable.h"

namespace clackwise::keyhelper {

class TKeyHelper {
  public:
    static constexpr size_t MaxClients = 16;

    // ListenFd: a listening SOCK_STREAM Unix socket, owned by the caller.
    // Hotplug: how new keyboards are noticed.
    TKeyHelper(int ListenFd, TSessionCheck& Session, TKeyboards::TWays Hotplug = {});
    ~TKeyHelper();
    TKeyHelper(const TKeyHelper&) = delete;
    TKeyHelper& operator=(const TKeyHelper&) = delete;

    // Serves until StopFd becomes readable. 0, or 1 with a message on
    // standard error when udev cannot be used.
    int Run(int StopFd);

    // How often poll has returned so far; with no typing and no clients coming
    // or going it stays put. Safe to read from another thread.
    uint64_t Turns() const { return Turns_.load(); }

  private:
    struct TClient {
        int Fd = -1;
        uid_t User = 0;
        bool Active = false;  // as the last status told it
        std::string Pending;  // bytes the socket did not take yet
        bool Gone = false;
    };

    void Accept();
    void Refuse(int Fd, uint8_t Reason);
    void OnKey(uint32_t Keyboard, unsigned Code, int Value);
    void OnKeyboardsChanged(uint32_t GoneKeyboard);
    // Tells each client whose right to hear changed; cheap enough for every turn.
    void OnSessionChanged();
    bool MayHear(const TClient& Client) const;
    void Broadcast(const KeyHelperRecord& Record);
    void SendStatus(TClient& Client);
    void Send(TClient& Client, const KeyHelperRecord& Record);
    void Flush(TClient& Client);
    void Reap();
    uint8_t KeyboardCount() const;

    int ListenFd_;
    TSessionCheck& Session_;
    TKeyboards::TWays Hotplug_;
    TKeyboards Keyboards_;
    TSlotTable Slots_;
    std::vector<TClient> Clients_;
    std::atomic<uint64_t> Turns_{0};
};

}  // namespace clackwise::keyhelper
