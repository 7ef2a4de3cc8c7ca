#include "platform/x11/X11Platform.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace clackwise {

std::string PrepareX11Platform() {
    const char* Platform = std::getenv("QT_QPA_PLATFORM");
    if (Platform == nullptr || *Platform == '\0') {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        Platform = "xcb";
    }
    if (std::string_view(Platform).substr(0, 3) != "xcb") return {};

    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    const int Error = xcb_connection_has_error(Connection);
    xcb_disconnect(Connection);
    if (Error == 0) return {};

    const char* Display = std::getenv("DISPLAY");
    if (Display == nullptr || *Display == '\0')
        return "No X display: DISPLAY is not set. Clackwise runs on an X11 desktop "
               "(under Wayland through XWayland).";
    return std::string("Cannot open the X display \"") + Display +
           "\". Clackwise runs on an X11 desktop (under Wayland through XWayland).";
}

}  // namespace clackwise
