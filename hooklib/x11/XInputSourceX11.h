// The X11 input source: XInput 2 raw key events of the master devices on the
// root window, on an X connection of its own, with the keyboard map followed
// through XKB for the virtual-key codes and the server's repeat controls for
// the repeats that raw events lack. It runs inside the hook thread's watch
// loop; its connection also carries the ClientMessages that the session's
// other source posts.
//
// While the host takes keystrokes with their times, a wake-up that found
// keys is followed by a hold of GatherMs: the connection is not watched
// meanwhile, and everything that came is then read in one go, each key with
// the time of its own event, and each synthesised repeat with the time it
// was due. Idle, the thread sleeps on the connection as before.
#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "hooklib/KeySink.h"
#include "hooklib/KeyTracker.h"
#include "hooklib/posix/WatchLoopPosix.h"
#include "hooklib/x11/KeyboardLayoutX11.h"
#include "hooklib/x11/ServerClockX11.h"

namespace clackwise::hook {

class TXInputSource {
  public:
    using TTimePoint = TWatchLoop::TTimePoint;

    static constexpr std::chrono::milliseconds GatherMs{50};

    TXInputSource() = default;
    ~TXInputSource();  // closes the connection
    TXInputSource(const TXInputSource&) = delete;
    TXInputSource& operator=(const TXInputSource&) = delete;

    // Connects to the display, checks for XInput 2 and XKB, reads the keyboard
    // map and the repeat controls, checks that Window exists and selects raw
    // keys. Null on success, else the reason.
    const char* Open(xcb_window_t Window);

    xcb_connection_t* Connection() const { return Connection_; }

    // Where keystrokes go; set before the first turn.
    void SetSink(TKeySink& Sink) { Sink_ = &Sink; }

    // Raw keys on (the default) or off, while another source reports the
    // keys. Off forgets the keys XInput 2 had down: they stay down for nobody.
    bool SetEnabled(bool On);

    // The server's repeat controls, and a call whenever they change.
    const TRepeatControls& Controls() const { return Controls_; }
    std::function<void(const TRepeatControls&)> OnControlsChanged;

    // Handles what has arrived and the repeat that is due, then adds its
    // watch and its next repeat to Turn. False when the server has gone.
    bool Prepare(TTimePoint Now, TWatchLoop::TTurn& Turn);

    // Sends what was posted on the connection; false when the server has gone.
    bool Flush(TTimePoint Now);

    // Ends the loop that runs the source at its next turn (any thread): a
    // message to a window of the source's own, so the loop needs no
    // descriptor beside the connection.
    void RequestStop();

  private:
    bool LoadKeymap();
    bool LoadControls();
    bool SelectRaw(bool On);
    void Send(uint8_t Key, TKeyTransition Transition, TTimePoint At, TTimePoint Now);
    // Sends the repeats due by UpTo, each at its own time.
    void SendRepeats(TTimePoint UpTo, TTimePoint Now);
    // Reads and handles everything the connection holds.
    void ReadAll(TTimePoint Now);
    void HandleRawKey(const xcb_ge_generic_event_t* Event, TTimePoint Now);
    void HandleXkb(const xcb_generic_event_t* Event);
    void Handle(xcb_generic_event_t* Event, TTimePoint Now);
    void Readable(short Revents, TTimePoint Now);

    struct ContextDeleter {
        void operator()(xkb_context* Context) const { xkb_context_unref(Context); }
    };

    xcb_connection_t* Connection_ = nullptr;
    xcb_window_t Root_ = 0;
    xcb_window_t StopWindow_ = 0;
    uint8_t XInputOpcode_ = 0;
    uint8_t XkbFirstEvent_ = 0;
    int32_t KeyboardDevice_ = -1;
    std::unique_ptr<xkb_context, ContextDeleter> Context_;
    TKeyboardLayout Layout_;
    TRepeatControls Controls_;
    TKeyTracker Tracker_;
    TServerClock Clock_;
    // The next event read came in at this wake-up, which it caused.
    bool FreshRead_ = false;
    // Something was sent since the last turn: the next turn holds.
    bool Sent_ = false;
    std::optional<TTimePoint> HoldUntil_;
    TKeySink* Sink_ = nullptr;
    bool Enabled_ = true;
    bool Broken_ = false;
    bool Stopped_ = false;
};

}  // namespace clackwise::hook
