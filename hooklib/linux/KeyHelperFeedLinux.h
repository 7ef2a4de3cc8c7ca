// The key helper's socket as a feed of keystrokes for the input source of a
// Wayland session: it connects (again, with growing pauses, while the helper
// is away), reads the helper's fixed-size records and hands each to the
// source. It never learns which key was pressed: only its kind, class
// (Shift, Ctrl, Alt, erase, other) and slot.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "keyhelper/KeyHelperProtocol.h"

namespace clackwise::hook {

class TKeyHelperFeed {
  public:
    using TClock = std::chrono::steady_clock;

    // The socket named by CLACKWISE_KEYHELPER_SOCKET, else the helper's own.
    static std::string SocketPath();
    // Whether this is a Wayland session, where only the helper sees every key.
    static bool InWaylandSession();

    explicit TKeyHelperFeed(std::string Path);
    ~TKeyHelperFeed();
    TKeyHelperFeed(const TKeyHelperFeed&) = delete;
    TKeyHelperFeed& operator=(const TKeyHelperFeed&) = delete;

    bool Connected() const { return Fd_ >= 0; }
    // What to poll: the connection while there is one, else a watch on the
    // socket's folder (-1 when it has none), so a helper that starts is seen.
    int PollFd() const;

    // Tries to connect when a try is due (or Now, when forced); true when it
    // did. A refusal is said once on standard error and counts as no helper.
    bool TryConnect(TClock::time_point Now, bool Force = false);
    // Takes over a connection made elsewhere (a socket pair); false when
    // connected already.
    bool Adopt(int Fd);
    // The next try is due now, and for a few seconds a refusal is asked
    // again soon instead of rarely: the session may just have become active,
    // and the helper may learn that a moment later than we do.
    void RetrySoon(TClock::time_point Now);
    // Milliseconds until the next try; -1 while connected.
    int RetryTimeout(TClock::time_point Now) const;

    // Reads what has arrived and hands every whole record to OnRecord.
    // False when the connection ended or sent something that is no record
    // of this version; it is closed then.
    bool Read(const std::function<void(const KeyHelperRecord&)>& OnRecord);

    // Gives up the connection (one that never answered, say).
    void Drop() {
        if (Fd_ >= 0) Disconnect(TClock::now());
    }

    // The helper's latest status: keyboards it reads, and whether keys pass.
    uint8_t Keyboards() const { return Keyboards_; }
    bool Active() const { return Active_; }

  private:
    void Disconnect(TClock::time_point Now);

    std::string Path_;
    int Fd_ = -1;
    int WatchFd_ = -1;
    std::chrono::milliseconds Pause_{1000};
    TClock::time_point NextTry_{};
    TClock::time_point SoonUntil_{};
    uint8_t Buffer_[KEYHELPER_RECORD_SIZE] = {};
    size_t Buffered_ = 0;
    uint8_t Keyboards_ = 0;
    bool Active_ = false;
    uint8_t LastRefusal_ = 0;
};

}  // namespace clackwise::hook
