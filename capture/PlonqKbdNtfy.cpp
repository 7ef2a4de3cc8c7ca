#include "capture/PlonqKbdNtfy.h"

#include <cassert>
#include <exception>

#include "capture/plonqkhlib.h"
#include "platform/ProgramLog.h"
#include "plonqkhlib/HookInterface.h"

namespace clackwise {

TPlonqKeyboardNotify::~TPlonqKeyboardNotify() {
    // A destructor must not throw: an OnChange handler's error is reported here.
    try {
        SetEnabled(false);
    } catch (const std::exception& Failure) {
        LogLine(Failure.what());
    } catch (...) {
        LogLine("error while disabling keyboard capture");
    }
}

bool TPlonqKeyboardNotify::GetEnabled() const {
    return FWindow_ != nullptr;
}

void TPlonqKeyboardNotify::SetEnabled(bool Value) {
    if (Value == GetEnabled()) return;
    if (Value) {
        Install();
    } else {
        Remove();
    }
    Change();
}

TWindowHandle TPlonqKeyboardNotify::WindowHandle() const {
    return FWindow_ ? FWindow_->Handle() : 0;
}

int32_t TPlonqKeyboardNotify::Coverage() const {
    return FWindow_ ? plonqkhlib::GetKbdHookCoverage(FWindow_->Handle()) : 0;
}

uint32_t TPlonqKeyboardNotify::SampleLag() const {
    // The hold ends with a timed wake-up of the hook thread, which posts at
    // once; a key that comes later still counts, in the next sample.
    constexpr uint32_t SchedulingMs = 5;
    const uint32_t Hold = FWindow_ ? plonqkhlib::KeyHoldMs() : 0;
    return Hold == 0 ? 0 : Hold + SchedulingMs;
}

void TPlonqKeyboardNotify::DoKeyboardMessage(int32_t Key, int32_t lParam, bool& Discard) {
    if (OnKeyboardMessage) OnKeyboardMessage(this, Key, lParam, Discard);
}

void TPlonqKeyboardNotify::Change() {
    if (OnChange) OnChange(this);
}

intptr_t TPlonqKeyboardNotify::WndProc(uint32_t Msg, uint32_t wParam, uint32_t lParam) {
    if (Msg != PLONQKHLIB_WM_KBDNOTIFY) return 0;
    bool Discard = false;
    DoKeyboardMessage(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam), Discard);
    return Discard ? 1 : 0;
}

void TPlonqKeyboardNotify::Install() {
    assert(!FWindow_);
    auto Window =
        std::make_unique<TMessageWindow>([this](uint32_t Msg, uint32_t wParam, uint32_t lParam) {
            return WndProc(Msg, wParam, lParam);
        });
    // The window goes with `window` when the hook cannot be installed.
    if (plonqkhlib::InstallKbdHook(Window->Handle(), PLONQKHLIB_WM_KBDNOTIFY) == -1) {
        throw EKbdNotifyError("Could not install keyboard hook");
    }
    FWindow_ = std::move(Window);
}

void TPlonqKeyboardNotify::Remove() {
    if (!FWindow_) return;
    plonqkhlib::UninstallKbdHook(FWindow_->Handle());
    FWindow_.reset();
}

}  // namespace clackwise
