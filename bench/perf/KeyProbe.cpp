// The program's capture path alone, for counting lost keystrokes: the hook
// library loaded through the binding as the program loads it (delivery within
// the process on), feeding a keyboard component of its own. It counts what
// the component hands on, and the ClientMessages that reach its window, which
// stay 0 while the library posts within the process.
//
//   key_probe
// Prints "ready" once the hook is installed; each line on standard input asks
// for "delivered N presses N via_x N", and the end of standard input prints
// it once more and exits.
#include <unistd.h>
#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QSocketNotifier>

#include <cstdio>

#include "capture/PlonqKbdNtfy.h"
#include "capture/plonqkhlib.h"

namespace {

// Sees the ClientMessages addressed to one window and lets them through.
class TClientMessageCounter final : public QAbstractNativeEventFilter {
  public:
    uintptr_t Window = 0;
    long Count = 0;

    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override {
        if (EventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(Message);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
            static_cast<const xcb_client_message_event_t*>(Message)->window == Window)
            ++Count;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace clackwise;
    QApplication app(argc, argv);
    plonqkhlib::LoadHookLibrary();
    if (plonqkhlib::HookLibraryLoadFailed()) return 1;
    TPlonqKeyboardNotify notify;
    long delivered = 0, presses = 0;
    notify.OnKeyboardMessage = [&](TPlonqKeyboardNotify*, int32_t, int32_t lParam, bool&) {
        ++delivered;
        if (lParam >= 0) ++presses;
    };
    try {
        notify.SetEnabled(true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "key_probe: %s\n", e.what());
        return 1;
    }
    TClientMessageCounter viaX;
    viaX.Window = notify.WindowHandle();
    app.installNativeEventFilter(&viaX);

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        // Whatever came before the request has been delivered by now.
        DispatchPostedMessages();
        char line[64];
        const ssize_t got = read(0, line, sizeof line);
        std::printf("delivered %ld presses %ld via_x %ld\n", delivered, presses, viaX.Count);
        std::fflush(stdout);
        if (got <= 0) app.quit();
    });
    std::puts("ready");
    std::fflush(stdout);
    app.exec();
    app.removeNativeEventFilter(&viaX);
    notify.SetEnabled(false);
    return 0;
}
