// Message windows that live in this process only, for the form logic's tests
// that run with no display: a handle is a number, and a message reaches the
// procedure when the test sends it.
#include <map>

#include "platform/MessageWindow.h"
#include "platform/TickClock.h"

namespace clackwise {

namespace {

std::map<TWindowHandle, TMessageWindow*>& Windows() {
    static std::map<TWindowHandle, TMessageWindow*> Registered;
    return Registered;
}

}  // namespace

TMessageWindow::TMessageWindow(TWindowProc WindowProc) : WindowProc_(std::move(WindowProc)) {
    static TWindowHandle Next = 0x100;
    Handle_ = Next++;
    Windows()[Handle_] = this;
}

TMessageWindow::~TMessageWindow() {
    Windows().erase(Handle_);
}

intptr_t TMessageWindow::Dispatch(TWindowHandle Window, uint32_t Msg, uint32_t wParam,
                                  uint32_t lParam) {
    const auto Found = Windows().find(Window);
    if (Found == Windows().end()) return 0;
    const TWindowProc Proc = Found->second->WindowProc_;
    return Proc ? Proc(Msg, wParam, lParam) : 0;
}

// Nothing is posted here: the stand-in hook library has no poster to use.
bool PostMessage(TWindowHandle, uint32_t, uint32_t, uint32_t) {
    return false;
}
void DispatchPostedMessages() {}
void SetWakeOnPost(bool) {}
uint32_t GetMessageTime() {
    return GetTickCount();
}

}  // namespace clackwise
