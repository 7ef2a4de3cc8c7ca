// Message windows that live in this process only, for the form logic's tests
// that run with no display: a handle is a number, and a message reaches the
// procedure when the test sends it, or, posted, when the test dispatches.
#include <deque>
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

// Posted messages wait in a list of this thread's until DispatchPostedMessages,
// as the GUI thread's queue would hold them until its next wake-up.
namespace {
struct TLocalPosted {
    TWindowHandle Window;
    uint32_t Msg, wParam, lParam, Time;
};
std::deque<TLocalPosted>& Posted() {
    static std::deque<TLocalPosted> Posted;
    return Posted;
}
bool Delivering = false;
uint32_t DeliveringTime = 0;
}  // namespace

bool PostMessageAt(TWindowHandle Window, uint32_t Msg, uint32_t wParam, uint32_t lParam,
                   uint32_t Time) {
    if (Windows().count(Window) == 0) return false;
    Posted().push_back({Window, Msg, wParam, lParam, Time});
    return true;
}
bool PostMessage(TWindowHandle Window, uint32_t Msg, uint32_t wParam, uint32_t lParam) {
    return PostMessageAt(Window, Msg, wParam, lParam, GetTickCount());
}
void DispatchPostedMessages() {
    while (!Posted().empty()) {
        const TLocalPosted Message = Posted().front();
        Posted().pop_front();
        Delivering = true;
        DeliveringTime = Message.Time;
        TMessageWindow::Dispatch(Message.Window, Message.Msg, Message.wParam, Message.lParam);
        Delivering = false;
    }
}
void SetWakeOnPost(bool) {}
uint32_t GetMessageTime() {
    return Delivering ? DeliveringTime : GetTickCount();
}

}  // namespace clackwise
