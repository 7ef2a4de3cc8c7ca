#include "hooklib/x11/XInputSourceX11.h"

#include <poll.h>
#include <xcb/xinput.h>
// xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

#include "hooklib/HostPoster.h"
#include "hooklib/x11/VirtualKeysX11.h"

namespace clackwise::hook {

namespace {

template <typename T>
struct FreeDeleter {
    void operator()(T* Reply) const { std::free(Reply); }
};
template <typename T>
using TReply = std::unique_ptr<T, FreeDeleter<T>>;

constexpr uint16_t XkbEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                               XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY |
                               XCB_XKB_EVENT_TYPE_CONTROLS_NOTIFY;
constexpr uint16_t XkbMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                 XCB_XKB_MAP_PART_MODIFIER_MAP |
                                 XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                 XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS |
                                 XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
constexpr uint16_t XkbStateParts =
    XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
    XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
    XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
// Delay and interval travel with the repeat-keys control.
constexpr uint32_t XkbControls = uint32_t{XCB_XKB_BOOL_CTRL_REPEAT_KEYS} |
                                 uint32_t{XCB_XKB_CONTROL_PER_KEY_REPEAT} |
                                 uint32_t{XCB_XKB_CONTROL_CONTROLS_ENABLED};

}  // namespace

TXInputSource::~TXInputSource() {
    if (Connection_) xcb_disconnect(Connection_);
}

bool TXInputSource::LoadKeymap() {
    xkb_keymap* Keymap = xkb_x11_keymap_new_from_device(
        Context_.get(), Connection_, KeyboardDevice_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!Keymap) return false;
    xkb_state* State = xkb_x11_state_new_from_device(Keymap, Connection_, KeyboardDevice_);
    if (!State) {
        xkb_keymap_unref(Keymap);
        return false;
    }
    Layout_.Reset(Keymap, State);
    return true;
}

bool TXInputSource::LoadControls() {
    TReply<xcb_xkb_get_controls_reply_t> Reply(xcb_xkb_get_controls_reply(
        Connection_, xcb_xkb_get_controls(Connection_, KeyboardDevice_), nullptr));
    if (!Reply) return false;
    TRepeatControls Controls;
    Controls.Enabled = (Reply->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS) != 0;
    Controls.Delay = std::chrono::milliseconds{Reply->repeatDelay};
    Controls.Interval = std::chrono::milliseconds{Reply->repeatInterval};
    for (size_t Key = 0; Key < Controls.PerKey.size(); ++Key) {
        Controls.PerKey[Key] = (Reply->perKeyRepeat[Key / 8] >> (Key % 8)) & 1;
    }
    Controls_ = Controls;
    Tracker_.SetControls(Controls);
    if (OnControlsChanged) OnControlsChanged(Controls);
    return true;
}

bool TXInputSource::SelectRaw(bool On) {
    struct {
        xcb_input_event_mask_t Head;
        uint32_t Bits;
    } Mask{
        {XCB_INPUT_DEVICE_ALL_MASTER, 1},
        On ? XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE : 0u};
    // Master devices only: selecting all would deliver each key twice (from
    // the physical device and from the master it drives).
    TReply<xcb_generic_error_t> Error(xcb_request_check(
        Connection_, xcb_input_xi_select_events_checked(Connection_, Root_, 1, &Mask.Head)));
    return !Error;
}

bool TXInputSource::SetEnabled(bool On) {
    Enabled_ = On;
    if (!On) Tracker_.ReleaseAll();
    return SelectRaw(On);
}

void TXInputSource::Send(uint8_t Key, TKeyTransition Transition, TTimePoint At, TTimePoint Now) {
    Sink_->Deliver({Layout_.VirtualKey(Key), ScanCodeFromKeycode(Key), Transition, 0, At}, Now);
    Sent_ = true;
}

void TXInputSource::SendRepeats(TTimePoint UpTo, TTimePoint Now) {
    while (const auto Repeat = Tracker_.TakeRepeat(UpTo))
        Send(Repeat->Key, TKeyTransition::Repeat, Repeat->Time, Now);
}

void TXInputSource::HandleRawKey(const xcb_ge_generic_event_t* Event, TTimePoint Now) {
    // Events already on their way when another source took over.
    if (!Enabled_) return;
    const auto* Raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(Event);
    const TTimePoint At = Clock_.Place(Raw->time, Now, FreshRead_);
    FreshRead_ = false;
    if (Raw->detail > 255) return;
    const auto Key = static_cast<uint8_t>(Raw->detail);
    // The held key's repeats that came before this event, in their order.
    SendRepeats(At, Now);
    if (Event->event_type == XCB_INPUT_RAW_KEY_PRESS) {
        Send(Key, Tracker_.Press(Key, At), At, Now);
    } else if (Event->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
        if (Tracker_.Release(Key)) Send(Key, TKeyTransition::Release, At, Now);
    }
}

void TXInputSource::HandleXkb(const xcb_generic_event_t* Event) {
    // Every XKB event starts with its kind and the device it is about.
    struct TXkbHeader {
        uint8_t response_type;
        uint8_t xkbType;
        uint16_t sequence;
        xcb_timestamp_t time;
        uint8_t deviceID;
    };
    const auto* Header = reinterpret_cast<const TXkbHeader*>(Event);
    if (Header->deviceID != KeyboardDevice_) return;
    switch (Header->xkbType) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_MAP_NOTIFY:
            LoadKeymap();
            LoadControls();
            break;
        case XCB_XKB_STATE_NOTIFY: {
            const auto* State = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(Event);
            Layout_.UpdateState(State->baseMods, State->latchedMods, State->lockedMods,
                                static_cast<xkb_layout_index_t>(State->baseGroup),
                                static_cast<xkb_layout_index_t>(State->latchedGroup),
                                State->lockedGroup);
            break;
        }
        case XCB_XKB_CONTROLS_NOTIFY:
            LoadControls();
            break;
        default:
            break;
    }
}

void TXInputSource::Handle(xcb_generic_event_t* Event, TTimePoint Now) {
    const uint8_t Type = Event->response_type & 0x7f;
    if (Type == XCB_GE_GENERIC) {
        const auto* Generic = reinterpret_cast<const xcb_ge_generic_event_t*>(Event);
        if (Generic->extension == XInputOpcode_) HandleRawKey(Generic, Now);
    } else if (Type == XkbFirstEvent_) {
        HandleXkb(Event);
    } else if (Type == XCB_CLIENT_MESSAGE) {
        const auto* Message = reinterpret_cast<const xcb_client_message_event_t*>(Event);
        if (Message->window == StopWindow_) Stopped_ = true;
    }
    // Errors (a window that has gone, say) and anything else are ignored.
    std::free(Event);
}

void TXInputSource::Readable(short Revents, TTimePoint Now) {
    if (Revents & (POLLERR | POLLNVAL)) {
        Broken_ = true;
        return;
    }
    // One read for what the wake-up found; the rest is already queued.
    FreshRead_ = true;
    if (xcb_generic_event_t* Event = xcb_poll_for_event(Connection_)) Handle(Event, Now);
    FreshRead_ = false;
    while (xcb_generic_event_t* Event = xcb_poll_for_queued_event(Connection_)) Handle(Event, Now);
}

void TXInputSource::ReadAll(TTimePoint Now) {
    // A flood may hold more than one read takes.
    while (xcb_generic_event_t* Event = xcb_poll_for_event(Connection_)) Handle(Event, Now);
}

bool TXInputSource::Prepare(TTimePoint Now, TWatchLoop::TTurn& Turn) {
    if (Stopped_ || Broken_ || xcb_connection_has_error(Connection_)) return false;
    if (HoldUntil_) {
        if (Now < *HoldUntil_) {  // another source's wake-up within the hold
            Turn.DueBy(*HoldUntil_);
            return true;
        }
        HoldUntil_.reset();
        ReadAll(Now);
    } else {
        // Replies read during the last turn may have queued events behind them.
        while (xcb_generic_event_t* Event = xcb_poll_for_queued_event(Connection_))
            Handle(Event, Now);
    }
    if (Stopped_) return false;  // the request to stop came with them
    SendRepeats(Now, Now);
    if (Sent_ && HostTakesTimes()) {
        // Keys wait in the connection meanwhile; a held key's repeats are
        // taken with them.
        Sent_ = false;
        HoldUntil_ = Now + GatherMs;
        Turn.DueBy(*HoldUntil_);
        return true;
    }
    Sent_ = false;
    Turn.Watches.push_back({xcb_get_file_descriptor(Connection_), POLLIN,
                            [this](short Revents, TTimePoint At) { Readable(Revents, At); }});
    if (const auto Next = Tracker_.NextRepeat()) Turn.DueBy(*Next);
    return true;
}

void TXInputSource::RequestStop() {
    xcb_client_message_event_t Event{};
    Event.response_type = XCB_CLIENT_MESSAGE;
    Event.format = 32;
    Event.window = StopWindow_;
    Event.type = XCB_ATOM_NONE;
    // xcb_send_event takes the event as raw bytes; xcb is safe to call
    // from another thread.
    const void* Bytes = &Event;
    xcb_send_event(Connection_, 0, StopWindow_, XCB_EVENT_MASK_NO_EVENT,
                   static_cast<const char*>(Bytes));
    xcb_flush(Connection_);
}

bool TXInputSource::Flush(TTimePoint Now) {
    for (;;) {
        if (xcb_flush(Connection_) <= 0) return false;
        // Writing may have read more events into the queue.
        xcb_generic_event_t* Event = xcb_poll_for_queued_event(Connection_);
        if (!Event) return true;
        do Handle(Event, Now);
        while ((Event = xcb_poll_for_queued_event(Connection_)));
    }
}

const char* TXInputSource::Open(xcb_window_t Window) {
    int ScreenNumber = 0;
    Connection_ = xcb_connect(nullptr, &ScreenNumber);
    if (xcb_connection_has_error(Connection_)) return "cannot open the X display";

    const xcb_query_extension_reply_t* Xinput = xcb_get_extension_data(Connection_, &xcb_input_id);
    if (!Xinput || !Xinput->present) return "the X server has no XInput extension";
    XInputOpcode_ = Xinput->major_opcode;
    TReply<xcb_input_xi_query_version_reply_t> Version(xcb_input_xi_query_version_reply(
        Connection_, xcb_input_xi_query_version(Connection_, 2, 2), nullptr));
    if (!Version || Version->major_version < 2) return "the X server has no XInput 2";

    if (!xkb_x11_setup_xkb_extension(
            Connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &XkbFirstEvent_, nullptr)) {
        return "the X server has no usable XKB extension";
    }
    KeyboardDevice_ = xkb_x11_get_core_keyboard_device_id(Connection_);
    if (KeyboardDevice_ < 0) return "the X server has no core keyboard";
    Context_.reset(xkb_context_new(static_cast<xkb_context_flags>(
        XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    if (!Context_) return "out of memory";
    xcb_xkb_select_events_details_t Details{};
    Details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    Details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    Details.affectState = XkbStateParts;
    Details.stateDetails = XkbStateParts;
    Details.affectCtrls = XkbControls;
    Details.ctrlDetails = XkbControls;
    TReply<xcb_generic_error_t> SelectError(xcb_request_check(
        Connection_, xcb_xkb_select_events_aux_checked(Connection_, KeyboardDevice_, XkbEvents, 0,
                                                       0, XkbMapParts, XkbMapParts, &Details)));
    if (SelectError) return "cannot follow the keyboard map";
    if (!LoadKeymap()) return "cannot read the keyboard map";
    if (!LoadControls()) return "cannot read the keyboard repeat controls";

    TReply<xcb_get_window_attributes_reply_t> Target(xcb_get_window_attributes_reply(
        Connection_, xcb_get_window_attributes(Connection_, Window), nullptr));
    if (!Target) return "the window does not exist";

    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(Connection_));
    for (int i = 0; i < ScreenNumber && Screens.rem > 1; ++i) xcb_screen_next(&Screens);
    Root_ = Screens.data->root;
    if (!SelectRaw(true)) return "cannot select raw key events";
    StopWindow_ = xcb_generate_id(Connection_);
    TReply<xcb_generic_error_t> WindowError(xcb_request_check(
        Connection_,
        xcb_create_window_checked(Connection_, 0, StopWindow_, Root_, 0, 0, 1, 1, 0,
                                  XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr)));
    if (WindowError) return "cannot create the hook thread's own window";
    return nullptr;
}

}  // namespace clackwise::hook
