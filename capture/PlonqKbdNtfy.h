// TPlonqKeyboardNotify: a non-visual component that, while Enabled, owns a
// hidden message window that the hook library reports every keyboard event
// of the desktop to, and fires OnKeyboardMessage once per event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/MessageWindow.h"

namespace clackwise {

class EKbdNotifyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TPlonqKeyboardNotify;

// Sender, virtual-key code, keystroke flag word (bit 31 set on release), and
// fDiscard (false on entry; true asks for the keystroke to be swallowed).
using TKbdMessageEvent =
    std::function<void(TPlonqKeyboardNotify* Sender, int32_t Key, int32_t lParam, bool& fDiscard)>;
using TKbdNotifyEvent = std::function<void(TPlonqKeyboardNotify* Sender)>;

class TPlonqKeyboardNotify {
  public:
    TPlonqKeyboardNotify() = default;
    virtual ~TPlonqKeyboardNotify();  // disables first
    TPlonqKeyboardNotify(const TPlonqKeyboardNotify&) = delete;
    TPlonqKeyboardNotify& operator=(const TPlonqKeyboardNotify&) = delete;

    bool GetEnabled() const;
    // Raises EKbdNotifyError "Could not install keyboard hook" when the hook
    // cannot be installed, and the message window's error when it cannot be
    // made; Enabled then stays false and OnChange does not fire.
    void SetEnabled(bool Value);

    TKbdMessageEvent OnKeyboardMessage;
    TKbdNotifyEvent OnChange;

    // The hidden window's handle; 0 while disabled.
    TWindowHandle WindowHandle() const;

    // How much of the desktop's typing reaches the component: 0 all of it,
    // 1 only what goes to X11 programs, 2 none (no keyboard); 0 while disabled.
    int32_t Coverage() const;

    // How far behind now a sample of the keystrokes should close its second
    // so that every keystroke of that second has been delivered: the hook
    // library's longest hold plus room for the threads' scheduling, 0 when
    // keystrokes come as they happen. Each keystroke still carries its own
    // time (GetMessageTime).
    uint32_t SampleLag() const;

  protected:
    virtual void DoKeyboardMessage(int32_t Key, int32_t lParam, bool& Discard);
    virtual void Change();

  private:
    intptr_t WndProc(uint32_t Msg, uint32_t wParam, uint32_t lParam);
    void Install();
    void Remove();

    std::unique_ptr<TMessageWindow> FWindow_;
};

}  // namespace clackwise
