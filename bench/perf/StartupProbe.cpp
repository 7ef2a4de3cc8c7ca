// Times a program's start-up on the current X display: from exec to the
// first top-level window it maps and to its tray icon being docked (an XEmbed
// tray reparents the icon window away from the root). Prints both in ms.
//
//   startup_probe <program> [args...]
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_probe <program> [args...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double mapped = -1, docked = -1;
    const auto ms = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    while ((mapped < 0 || docked < 0) && ms() < 20000) {
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(c)) != nullptr) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && mapped < 0) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (m->event == root && !m->override_redirect) mapped = ms();
            } else if (type == XCB_REPARENT_NOTIFY && docked < 0) {
                auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
                if (r->parent != root) docked = ms();
            }
            free(e);
        }
        if (xcb_connection_has_error(c)) break;
        poll(&p, 1, 50);
    }
    std::printf("window_mapped_ms %.1f\ntray_docked_ms %.1f\n", mapped, docked);
    std::fflush(stdout);
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
    xcb_disconnect(c);
    return mapped < 0 ? 1 : 0;
}
