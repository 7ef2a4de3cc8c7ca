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
    xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
        Connection, xcb_input_xi_query_version(Connection, 2, 2), nullptr);
    if (!version) return false;
    std::free(version);
    struct {
        xcb_input_event_mask_t Head;
        uint32_t Bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    xcb_generic_error_t* error = xcb_request_check(
        Connection, xcb_input_xi_select_events_checked(Connection, Root, 1, &mask.Head));
    const bool selected = error == nullptr;
    std::free(error);
    return selected;
}

}  // namespace

int main(int Argc, char** Argv) {
    const long hold = Argc == 3 && std::string_view(Argv[1]) == "--hold" ? std::atol(Argv[2]) : 0;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        std::fputs("xi_floor: cannot connect to the X display\n", stderr);
        return 1;
    }
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(connection, &xcb_input_id);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && screens.rem > 1; ++i) xcb_screen_next(&screens);
    if (!xi || !xi->present || !SelectRawKeys(connection, screens.data->root)) {
        std::fputs("xi_floor: the X server offers no XInput 2 raw key events\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    long events = 0;
    pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        const long before = events;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
                if (generic->extension == xi->major_opcode &&
                    (generic->event_type == XCB_INPUT_RAW_KEY_PRESS ||
                     generic->event_type == XCB_INPUT_RAW_KEY_RELEASE))
                    ++events;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) break;
        if (hold > 0 && events > before) {
            // The keys that come meanwhile wait in the connection.
            const timespec pause{hold / 1000, (hold % 1000) * 1000000};
            nanosleep(&pause, nullptr);
            continue;
        }
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) {
            char line[64];
            const ssize_t got = read(0, line, sizeof line);
            std::printf("events %ld\n", events);
            std::fflush(stdout);
            if (got <= 0) break;
        }
    }
    xcb_disconnect(connection);
    return 0;
}
