#include "hooklib/x11/ClientMessagePosterX11.h"

namespace clackwise::hook {

bool TClientMessagePoster::Post(uint32_t Message, uint32_t wParam, uint32_t lParam, uint32_t) {
    xcb_client_message_event_t Event{};
    Event.response_type = XCB_CLIENT_MESSAGE;
    Event.format = 32;
    Event.window = Window_;
    Event.type = XCB_ATOM_NONE;
    Event.data.data32[0] = Message;
    Event.data.data32[1] = wParam;
    Event.data.data32[2] = lParam;
    // xcb_send_event takes the event as raw bytes.
    const void* Bytes = &Event;
    xcb_send_event(Connection_, 0, Window_, XCB_EVENT_MASK_NO_EVENT,
                   static_cast<const char*>(Bytes));
    return xcb_connection_has_error(Connection_) == 0;
}

}  // namespace clackwise::hook
