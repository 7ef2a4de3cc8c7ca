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
        const auto* Event = static_cast<const xcb_generic_event_t*>(Message);
        if ((Event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
            static_cast<const xcb_client_message_event_t*>(Message)->window == Window)
            ++Count;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace clackwise;
    QApplication App(argc, argv);
    plonqkhlib::LoadHookLibrary();
    if (plonqkhlib::HookLibraryLoadFailed()) return 1;
    TPlonqKeyboardNotify Notify;
    long Delivered = 0, Presses = 0;
    Notify.OnKeyboardMessage = [&](TPlonqKeyboardNotify*, int32_t, int32_t lParam, bool&) {
        ++Delivered;
        if (lParam >= 0) ++Presses;
    };
    try {
        Notify.SetEnabled(true);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "key_probe: %s\n", E.what());
        return 1;
    }
    TClientMessageCounter ViaX;
    ViaX.Window = Notify.WindowHandle();
    App.installNativeEventFilter(&ViaX);

    QSocketNotifier Input(0, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, [&] {
        // Whatever came before the request has been delivered by now.
        DispatchPostedMessages();
        char Line[64];
        const ssize_t Got = read(0, Line, sizeof Line);
        std::printf("delivered %ld presses %ld via_x %ld\n", Delivered, Presses, ViaX.Count);
        std::fflush(stdout);
        if (Got <= 0) App.quit();
    });
    std::puts("ready");
    std::fflush(stdout);
    App.exec();
    App.removeNativeEventFilter(&ViaX);
    Notify.SetEnabled(false);
    return 0;
}
