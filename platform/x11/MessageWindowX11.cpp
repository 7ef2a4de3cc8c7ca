// Message windows on X11: real unmapped, input-only windows on the
// application's own X connection. Every ClientMessage addressed to one
// (format 32: data[0] message number, data[1] wParam, data[2] lParam) reaches
// its procedure on the GUI thread through an application-wide event filter;
// messages posted from within the process come through PostedMessages.
#include "platform/MessageWindow.h"

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "platform/x11/PostedMessages.h"

namespace clackwise {

namespace {

// Windows of this process by id; touched on the GUI thread only.
std::unordered_map<TWindowHandle, TMessageWindow*>& Windows() {
    static std::unordered_map<TWindowHandle, TMessageWindow*> windows;
    return windows;
}

xcb_connection_t* AppConnection() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

}  // namespace

// Hands the ClientMessages of message windows to their procedures; installed
// with the first window, removed with the last.
class TMessageWindowFilter final : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override {
        if (EventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(Message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(Message);
        if (Windows().count(client->window) == 0) return false;
        if (client->format == 32) {
            TMessageWindow::Dispatch(client->window, client->data.data32[0], client->data.data32[1],
                                     client->data.data32[2]);
        }
        return true;
    }

    static void Attach() {
        if (Instance()) return;
        Instance() = std::make_unique<TMessageWindowFilter>();
        QCoreApplication::instance()->installNativeEventFilter(Instance().get());
    }

    static void Detach() {
        if (!Instance()) return;
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->removeNativeEventFilter(Instance().get());
        }
        Instance().reset();
    }

  private:
    static std::unique_ptr<TMessageWindowFilter>& Instance() {
        static std::unique_ptr<TMessageWindowFilter> instance;
        return instance;
    }
};

TMessageWindow::TMessageWindow(TWindowProc WindowProc) : WindowProc_(std::move(WindowProc)) {
    xcb_connection_t* connection = AppConnection();
    if (!connection || xcb_connection_has_error(connection)) {
        throw std::runtime_error("Cannot create a message window: there is no X11 connection");
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t id = xcb_generate_id(connection);
    // Input-only and never mapped: it exists only to be addressed.
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_create_window_checked(connection, 0, id, screen->root, 0, 0, 1, 1, 0,
                                  XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr));
    if (error) {
        std::free(error);
        throw std::runtime_error("Cannot create a message window: the X server refused it");
    }
    Handle_ = id;
    Windows()[Handle_] = this;
    TMessageWindowFilter::Attach();
    posted::Register(Handle_);
}

TMessageWindow::~TMessageWindow() {
    posted::Unregister(Handle_);
    Windows().erase(Handle_);
    if (Windows().empty()) TMessageWindowFilter::Detach();
    if (xcb_connection_t* connection = AppConnection()) {
        // Waited for, so the window is gone from the server when this returns.
        std::free(xcb_request_check(
            connection,
            xcb_destroy_window_checked(connection, static_cast<xcb_window_t>(Handle_))));
    }
}

intptr_t TMessageWindow::Dispatch(TWindowHandle Window, uint32_t Msg, uint32_t wParam,
                                  uint32_t lParam) {
    const auto found = Windows().find(Window);
    if (found == Windows().end()) return 0;
    // A copy: the procedure may destroy its own window.
    const TWindowProc proc = found->second->WindowProc_;
    return proc ? proc(Msg, wParam, lParam) : 0;
}

}  // namespace clackwise
