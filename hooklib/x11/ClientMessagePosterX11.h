// Posts messages to a window of another X client as ClientMessages (format
// 32: data[0] the message number, data[1] wParam, data[2] lParam) on a
// connection the caller owns and flushes. Event mask 0, so only the window's
// owner receives them.
#pragma once

#include <xcb/xcb.h>

#include "hooklib/KeySink.h"

namespace clackwise::hook {

class TClientMessagePoster final : public TMessagePoster {
  public:
    TClientMessagePoster(xcb_connection_t* Connection, xcb_window_t Window)
        : Connection_(Connection), Window_(Window) {}

    // A ClientMessage carries no age: the host stamps it as it arrives.
    bool Post(uint32_t Message, uint32_t wParam, uint32_t lParam, uint32_t Age) override;

  private:
    xcb_connection_t* Connection_;
    xcb_window_t Window_;
};

}  // namespace clackwise::hook
