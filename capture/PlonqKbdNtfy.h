// TPlonqKeyboardNotify: a non-visual component that, while Enabled, owns a
// hidden notification window that the hook library reports every keyboard
// event of the desktop to, and fires OnKeyboardMessage once per event.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace clackwise {

class TMessageWindow;

class EKbdNotifyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPlonqKeyboardNotify;

// Sender, virtual-key code, keystroke flag word (bit 31 set on release), and
// fDiscard (false on entry; true asks for the keystroke to be swallowed).
using TKbdMessageEvent =
    std::function<void(TPlonqKeyboardNotify* Sender, int32_t Key, int32_t lParam, bool& fDiscard)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;

class TPlonqKeyboardNotify : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t WM_KBDNOTIFY = 1060;  // first user message 1024 + 36

    explicit TPlonqKeyboardNotify(QObject* Owner = nullptr);
    ~TPlonqKeyboardNotify() override;  // disables first

    bool GetEnabled() const;
    // Raises EKbdNotifyError "Could not install keyboard hook" when the hook
    // cannot be installed; Enabled then stays false and OnChange does not fire.
    void SetEnabled(bool Value);

    TKbdMessageEvent OnKeyboardMessage;
    TNotifyEvent OnChange;

    // The hidden window's handle (its X window id); 0 while disabled.
    uint32_t WindowHandle() const;

protected:
    virtual void DoKeyboardMessage(int32_t Key, int32_t lParam, bool& Discard);
    virtual void Change();

private:
    intptr_t WndProc(uint32_t Msg, uint32_t wParam, uint32_t lParam);
    void Install();
    void Remove();

    std::unique_ptr<TMessageWindow> FWindow;
};

}  // namespace clackwise
