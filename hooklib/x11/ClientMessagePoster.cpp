#include "hooklib/x11/ClientMessagePoster.h"

namespace clackwise::hook {

bool TClientMessagePoster::Post(uint32_t Message, uint32_t wParam, uint32_t lParam, uint32_t) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = Window_;
    event.type = XCB_ATOM_NONE;
    event.data.data32[0] = Message;
    event.data.data32[1] = wParam;
    event.data.data32[2] = lParam;
    // xcb_send_event takes the event as raw bytes.
    const void* bytes = &event;
    xcb_send_event(Connection_, 0, Window_, XCB_EVENT_MASK_NO_EVENT,
                   static_cast<const char*>(bytes));
    return xcb_connection_has_error(Connection_) == 0;
}

}  // namespace clackwise::hook
