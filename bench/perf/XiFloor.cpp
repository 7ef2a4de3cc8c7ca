// The floor of receiving keystrokes: a bare xcb client that selects XInput 2
// raw key presses and releases on the root window for the master devices and
// only counts them. Every reader's cost is taken as a ratio to this one's, in
// the same flood. With --hold MS it holds as Clackwise's hook thread does:
// after a wake-up that found key events it does not watch its connection
// for MS milliseconds, then reads everything that came in one go.
//
//   xi_floor [--hold MS]
// Prints "ready" once the selection stands; each line on standard input asks
// for "events N", and the end of standard input prints it once more and exits.
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool SelectRawKeys(xcb_connection_t* Connection, xcb_window_t Root) {
    xcb_input_xi_query_version_reply_t* Version = xcb_input_xi_query_version_reply(
        Connection, xcb_input_xi_query_version(Connection, 2, 2), nullptr);
    if (!Version) return false;
    std::free(Version);
    struct {
        xcb_input_event_mask_t Head;
        uint32_t Bits;
    } Mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    xcb_generic_error_t* Error = xcb_request_check(
        Connection, xcb_input_xi_select_events_checked(Connection, Root, 1, &Mask.Head));
    const bool Selected = Error == nullptr;
    std::free(Error);
    return Selected;
}

}  // namespace

int main(int Argc, char** Argv) {
    const long Hold = Argc == 3 && std::string_view(Argv[1]) == "--hold" ? std::atol(Argv[2]) : 0;
    int Screen = 0;
    xcb_connection_t* Connection = xcb_connect(nullptr, &Screen);
    if (xcb_connection_has_error(Connection)) {
        std::fputs("xi_floor: cannot connect to the X display\n", stderr);
        return 1;
    }
    const xcb_query_extension_reply_t* Xi = xcb_get_extension_data(Connection, &xcb_input_id);
    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(Connection));
    for (int i = 0; i < Screen && Screens.rem > 1; ++i) xcb_screen_next(&Screens);
    if (!Xi || !Xi->present || !SelectRawKeys(Connection, Screens.data->root)) {
        std::fputs("xi_floor: the X server offers no XInput 2 raw key events\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    long Events = 0;
    pollfd Fds[2] = {{xcb_get_file_descriptor(Connection), POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        const long Before = Events;
        while (xcb_generic_event_t* Event = xcb_poll_for_event(Connection)) {
            if ((Event->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto* Generic = reinterpret_cast<xcb_ge_generic_event_t*>(Event);
                if (Generic->extension == Xi->major_opcode &&
                    (Generic->event_type == XCB_INPUT_RAW_KEY_PRESS ||
                     Generic->event_type == XCB_INPUT_RAW_KEY_RELEASE))
                    ++Events;
            }
            std::free(Event);
        }
        if (xcb_connection_has_error(Connection)) break;
        if (Hold > 0 && Events > Before) {
            // The keys that come meanwhile wait in the connection.
            const timespec Pause{Hold / 1000, (Hold % 1000) * 1000000};
            nanosleep(&Pause, nullptr);
            continue;
        }
        if (poll(Fds, 2, -1) < 0) continue;
        if (Fds[1].revents != 0) {
            char Line[64];
            const ssize_t Got = read(0, Line, sizeof Line);
            std::printf("events %ld\n", Events);
            std::fflush(stdout);
            if (Got <= 0) break;
        }
    }
    xcb_disconnect(Connection);
    return 0;
}
