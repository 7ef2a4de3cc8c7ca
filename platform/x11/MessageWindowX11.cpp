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

#include "platform/x11/PostedMessagesX11.h"

namespace clackwise {

namespace {

// Windows of this process by id; touched on the GUI thread only.
std::unordered_map<TWindowHandle, TMessageWindow*>& Windows() {
    static std::unordered_map<TWindowHandle, TMessageWindow*> Windows;
    return Windows;
}

xcb_connection_t* AppConnection() {
    auto* App = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return App ? App->connection() : nullptr;
}

}  // namespace

// Hands the ClientMessages of message windows to their procedures; installed
// with the first window, removed with the last.
class TMessageWindowFilter final : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override {
        if (EventType != "xcb_generic_event_t") return false;
        const auto* Event = static_cast<const xcb_generic_event_t*>(Message);
        if ((Event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* Client = static_cast<const xcb_client_message_event_t*>(Message);
        if (Windows().count(Client->window) == 0) return false;
        if (Client->format == 32) {
            TMessageWindow::Dispatch(Client->window, Client->data.data32[0], Client->data.data32[1],
                                     Client->data.data32[2]);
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
        static std::unique_ptr<TMessageWindowFilter> Instance;
        return Instance;
    }
};

TMessageWindow::TMessageWindow(TWindowProc WindowProc) : WindowProc_(std::move(WindowProc)) {
    xcb_connection_t* Connection = AppConnection();
    if (!Connection || xcb_connection_has_error(Connection)) {
        throw std::runtime_error("Cannot create a message window: there is no X11 connection");
    }
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    const xcb_window_t Id = xcb_generate_id(Connection);
    // Input-only and never mapped: it exists only to be addressed.
    xcb_generic_error_t* Error = xcb_request_check(
        Connection,
        xcb_create_window_checked(Connection, 0, Id, Screen->root, 0, 0, 1, 1, 0,
                                  XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr));
    if (Error) {
        std::free(Error);
        throw std::runtime_error("Cannot create a message window: the X server refused it");
    }
    Handle_ = Id;
    Windows()[Handle_] = this;
    TMessageWindowFilter::Attach();
    posted::Register(Handle_);
}

TMessageWindow::~TMessageWindow() {
    posted::Unregister(Handle_);
    Windows().erase(Handle_);
    if (Windows().empty()) TMessageWindowFilter::Detach();
    if (xcb_connection_t* Connection = AppConnection()) {
        // Waited for, so the window is gone from the server when this returns.
        std::free(xcb_request_check(
            Connection,
            xcb_destroy_window_checked(Connection, static_cast<xcb_window_t>(Handle_))));
    }
}

intptr_t TMessageWindow::Dispatch(TWindowHandle Window, uint32_t Msg, uint32_t wParam,
                                  uint32_t lParam) {
    const auto Found = Windows().find(Window);
    if (Found == Windows().end()) return 0;
    // A copy: the procedure may destroy its own window.
    const TWindowProc Proc = Found->second->WindowProc_;
    return Proc ? Proc(Msg, wParam, lParam) : 0;
}

}  // namespace clackwise
