#include "platform/x11/X11Platform.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace clackwise {

namespace {
// The check's connection, held until Qt's own stands.
xcb_connection_t* Probe = nullptr;
}  // namespace

void ReleaseX11Probe() {
    if (Probe != nullptr) xcb_disconnect(Probe);
    Probe = nullptr;
}

std::string PrepareX11Platform() {
    const char* Platform = std::getenv("QT_QPA_PLATFORM");
    if (Platform == nullptr || *Platform == '\0') {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        Platform = "xcb";
    }
    if (std::string_view(Platform).substr(0, 3) != "xcb") return {};

    ReleaseX11Probe();
    const char* Display = std::getenv("DISPLAY");
    // A server that is resetting (its last client just left) refuses
    // connections for a moment: only a display that stays shut is missing.
    for (int Attempt = 0; Attempt < 20; ++Attempt) {
        if (Attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
        // A round trip: a connection made as the reset begins is dropped by it.
        xcb_generic_error_t* Error = nullptr;
        std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), &Error));
        std::free(Error);
        if (xcb_connection_has_error(Connection) == 0) {
            Probe = Connection;
            return {};
        }
        xcb_disconnect(Connection);
        if (Display == nullptr || *Display == '\0') break;
    }

    if (Display == nullptr || *Display == '\0')
        return "No X display: DISPLAY is not set. Clackwise runs on an X11 desktop "
               "(under Wayland through XWayland).";
    return std::string("Cannot open the X display \"") + Display +
           "\". Clackwise runs on an X11 desktop (under Wayland through XWayland).";
}

}  // namespace clackwise
