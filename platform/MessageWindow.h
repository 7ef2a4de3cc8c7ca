// A hidden utility window with a window procedure: it exists only to be
// addressed. Messages posted to it by other threads or processes (the hook
// library) reach its procedure on the GUI thread, in order.
#pragma once

#include <cstdint>
#include <functional>

namespace clackwise {

using TWindowHandle = uintptr_t;
using TWindowProc = std::function<intptr_t(uint32_t Msg, uint32_t wParam, uint32_t lParam)>;

class TMessageWindow {
  public:
    // Creates the window; throws std::runtime_error when the platform refuses
    // it (no display connection, say).
    explicit TMessageWindow(TWindowProc WindowProc);
    ~TMessageWindow();  // the window is gone when this returns
    TMessageWindow(const TMessageWindow&) = delete;
    TMessageWindow& operator=(const TMessageWindow&) = delete;

    // What the hook library is given to post to.
    TWindowHandle Handle() const { return Handle_; }

    // Runs the procedure of one of this process's message windows with a
    // message as if it had been posted (on the calling thread) and returns
    // its result; 0 when Window is not one of them.
    static intptr_t Dispatch(TWindowHandle Window, uint32_t Msg, uint32_t wParam, uint32_t lParam);

  private:
    TWindowHandle Handle_ = 0;
    TWindowProc WindowProc_;
};

// Calls the procedure of one of this process's message windows directly and
// returns its result; 0 when Window is not one of them.
inline intptr_t SendMessage(TWindowHandle Window, uint32_t Msg, uint32_t wParam, uint32_t lParam) {
    return TMessageWindow::Dispatch(Window, Msg, wParam, lParam);
}

// Posts a message to one of this process's message windows, from any
// thread, stamped with the tick count: it reaches the window's procedure on
// the GUI thread, in the order posted, when that thread next wakes and at
// the latest before the next timer event. The GUI thread is not woken for it
// unless many are waiting or SetWakeOnPost asked for it. Never waits, and
// loses nothing: what the GUI thread has not taken yet is held until it
// does. False when Window is not one of this process's message windows.
bool PostMessage(TWindowHandle Window, uint32_t Msg, uint32_t wParam, uint32_t lParam);

// The same for a message about something that happened at tick count Time
// (a keystroke read a little late): it is delivered with that time, and
// before messages posted later with later times. Where the platform's own
// queue stamps every message, it carries the time of posting instead.
bool PostMessageAt(TWindowHandle Window, uint32_t Msg, uint32_t wParam, uint32_t lParam,
                   uint32_t Time);

// Delivers every message posted so far (the GUI thread does this by itself).
void DispatchPostedMessages();

// While On, the next message posted wakes the GUI thread at once; for a
// program that lets its timer sleep while nothing happens.
void SetWakeOnPost(bool On);

// The time of the message being delivered: the tick count when it was
// posted (or the time PostMessageAt gave it), or when it arrived for one
// that came from outside the process.
// Outside a delivery, the tick count now.
uint32_t GetMessageTime();

}  // namespace clackwise
