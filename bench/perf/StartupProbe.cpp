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
    xcb_connection_t* C = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(C)) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 1;
    }
    const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
    const uint32_t Mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(C, Root, XCB_CW_EVENT_MASK, &Mask);
    xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr);

    using Clock = std::chrono::steady_clock;
    const auto Start = Clock::now();
    const pid_t Pid = fork();
    if (Pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double Mapped = -1, Docked = -1;
    const auto Ms = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
    };
    pollfd P{xcb_get_file_descriptor(C), POLLIN, 0};
    while ((Mapped < 0 || Docked < 0) && Ms() < 20000) {
        xcb_generic_event_t* E;
        while ((E = xcb_poll_for_event(C)) != nullptr) {
            const uint8_t Type = E->response_type & 0x7f;
            if (Type == XCB_MAP_NOTIFY && Mapped < 0) {
                auto* M = reinterpret_cast<xcb_map_notify_event_t*>(E);
                if (M->event == Root && !M->override_redirect) Mapped = Ms();
            } else if (Type == XCB_REPARENT_NOTIFY && Docked < 0) {
                auto* R = reinterpret_cast<xcb_reparent_notify_event_t*>(E);
                if (R->parent != Root) Docked = Ms();
            }
            free(E);
        }
        if (xcb_connection_has_error(C)) break;
        poll(&P, 1, 50);
    }
    std::printf("window_mapped_ms %.1f\ntray_docked_ms %.1f\n", Mapped, Docked);
    std::fflush(stdout);
    kill(Pid, SIGTERM);
    int Status;
    waitpid(Pid, &Status, 0);
    xcb_disconnect(C);
    return Mapped < 0 ? 1 : 0;
}
