// The key helper's input source, for a Wayland session: the helper's records
// become keystrokes by class (Shift, Ctrl, Alt as their codes, every other
// key one code that names no key, an erase key that code with
// PLONQKHLIB_KF_ERASE), with repeats at the X server's delay and
// interval (the kernel's own repeats are dropped) and only for the "other"
// and erase classes, as the X server repeats no modifier. It runs inside the hook
// thread's watch loop, connects while the helper is away (at once when its
// own session becomes active again), and says when it starts and stops
// serving keys. Records carry no time and come in the helper's batches
// already, one wake-up per batch: each counts from the wake-up that reads
// it, and a held key's repeats from the times they were due.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "hooklib/KeySink.h"
#include "hooklib/KeyTracker.h"
#include "hooklib/linux/KeyHelperFeedLinux.h"
#include "hooklib/linux/LoginMonitorLinux.h"
#include "hooklib/posix/WatchLoopPosix.h"

namespace clackwise::hook {

class TKeyHelperSource {
  public:
    using TTimePoint = TWatchLoop::TTimePoint;

    TKeyHelperSource(std::string SocketPath, TKeySink& Sink);

    // The X server's repeat delay and interval (whether and which keys
    // repeat is this source's own rule).
    void SetControls(const TRepeatControls& Controls);

    // Connects when a try is due (at once when Force) and waits briefly for
    // the helper's first record: a socket that does not answer with one is
    // no helper. True when the source serves keys afterwards.
    bool TryConnect(TTimePoint Now, bool Force = false);
    // The same over a connection made elsewhere (a socket pair).
    bool Adopt(int Fd);

    // Keys to be asked for again soon: the session may have changed, and a
    // refusal may no longer stand.
    void RetrySoon(TTimePoint Now) { Feed_.RetrySoon(Now); }

    bool Serving() const { return Serving_; }
    // PLONQKHLIB_COVERAGE_ALL, or PLONQKHLIB_COVERAGE_NO_KEYBOARD while the
    // helper reads no keyboard; meaningful while serving.
    int32_t Coverage() const;

    // Sends the repeat that is due and tries to connect when that is due;
    // adds its watch (the connection, or the socket's folder while there is
    // none) and the time of its next repeat or try to Turn.
    void Prepare(TTimePoint Now, TWatchLoop::TTurn& Turn);

    // Called when the source starts (true) or stops (false) serving keys.
    std::function<void(bool Serving)> OnServingChanged;

  private:
    static uint8_t TrackerId(const KeyHelperRecord& Record);
    // Id: the tracker's (class and slot).
    void Deliver(uint8_t Id, TKeyTransition Transition, TTimePoint At, TTimePoint Now);
    void ReleaseAll(TTimePoint Now);
    void Handle(const KeyHelperRecord& Record, TTimePoint Now);
    bool Greet();
    void Lost(TTimePoint Now);
    void Readable(TTimePoint Now);

    TKeyHelperFeed Feed_;
    TLoginMonitor Login_;
    TKeySink& Sink_;
    TKeyTracker Tracker_;
    std::bitset<KEYHELPER_MAX_SLOTS> EraseSlots_;  // the slots an erase key holds
    bool Serving_ = false;
};

}  // namespace clackwise::hook
