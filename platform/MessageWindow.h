// A hidden utility window with a window procedure: a real unmapped,
// input-only X11 window on the application's own X connection. Every
// ClientMessage addressed to it (format 32: data[0] message number, data[1]
// wParam, data[2] lParam) reaches its procedure on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>

namespace clackwise {

using TWindowProc = std::function<intptr_t(uint32_t Msg, uint32_t wParam, uint32_t lParam)>;

class TMessageWindow {
  public:
    // Creates the window; throws std::runtime_error when the application has
    // no X11 connection or the server refuses the window.
    explicit TMessageWindow(TWindowProc WindowProc);
    ~TMessageWindow();  // destroys the X window
    TMessageWindow(const TMessageWindow&) = delete;
    TMessageWindow& operator=(const TMessageWindow&) = delete;

    // The X window id.
    uint32_t Handle() const { return Handle_; }

  private:
    friend intptr_t SendMessage(uint32_t Window, uint32_t Msg, uint32_t wParam, uint32_t lParam);
    friend class TMessageWindowFilter;

    uint32_t Handle_ = 0;
    TWindowProc WindowProc_;
};

// Calls the procedure of one of this process's message windows directly and
// returns its result; 0 when Window is not one of them.
intptr_t SendMessage(uint32_t Window, uint32_t Msg, uint32_t wParam, uint32_t lParam);

}  // namespace clackwise
