// The input source on Windows: a low-level keyboard hook (WH_KEYBOARD_LL) on
// a thread of its own that runs the message loop the hook is called from.
// The hook procedure only tracks which keys are down, posts one message to
// the installed window and returns, so that Windows never finds it too slow
// and removes it.
#include <windows.h>

#include <future>
#include <thread>

#include "hooklib/HostPoster.h"
#include "hooklib/InputSource.h"
#include "hooklib/KeySink.h"
#include "plonqkhlib/HookInterface.h"

namespace clackwise::hook {
namespace {

class TWindowPoster final : public TMessagePoster {
  public:
    explicit TWindowPoster(HWND Window) : Window_(Window) {}

    // A full queue drops the one message; only a window that is gone ends the source.
    // Windows stamps the message itself; the key is posted as it happens.
    bool Post(uint32_t Message, uint32_t wParam, uint32_t lParam, uint32_t) override {
        if (PostMessageW(Window_, Message, wParam,
                         static_cast<LPARAM>(static_cast<int32_t>(lParam))))
            return true;
        return IsWindow(Window_) != FALSE;
    }

  private:
    HWND Window_;
};

// The program tells the modifiers apart only as Shift, Ctrl and Alt.
uint32_t SidelessKey(DWORD VirtualKey) {
    switch (VirtualKey) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return PLONQKHLIB_VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return PLONQKHLIB_VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return PLONQKHLIB_VK_MENU;
        default:
            return VirtualKey;
    }
}

class TLowLevelKeyboardSource final : public TInputSource {
  public:
    TLowLevelKeyboardSource(HWND Window, uint32_t Message)
        : Poster_(Window),
          HostPoster_(reinterpret_cast<uintptr_t>(Window), Poster_),
          Sink_(Message, HostPoster_) {}

    ~TLowLevelKeyboardSource() override {
        PostThreadMessageW(ThreadId_, WM_QUIT, 0, 0);
        if (Thread_.joinable()) Thread_.join();
    }

    // Installs the hook on the source's thread; the empty text on success.
    std::string Start() {
        std::promise<std::string> Started;
        auto Result = Started.get_future();
        Thread_ = std::thread([this, &Started] { Run(Started); });
        std::string Error = Result.get();
        if (!Error.empty()) Thread_.join();
        return Error;
    }

  private:
    void Run(std::promise<std::string>& Started) {
        MSG Message;
        // Makes the thread's queue, so that the quit message can reach it.
        PeekMessageW(&Message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        ThreadId_ = GetCurrentThreadId();
        Current = this;
        HMODULE Module = nullptr;
        GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&HookProc), &Module);
        HHOOK Hook = SetWindowsHookExW(WH_KEYBOARD_LL, &HookProc, Module, 0);
        if (Hook == nullptr) {
            Started.set_value("SetWindowsHookEx failed with error " +
                              std::to_string(GetLastError()));
            return;
        }
        Started.set_value({});
        while (GetMessageW(&Message, nullptr, 0, 0) > 0) DispatchMessageW(&Message);
        UnhookWindowsHookEx(Hook);
        Current = nullptr;
    }

    static LRESULT CALLBACK HookProc(int Code, WPARAM Kind, LPARAM Data) {
        if (Code == HC_ACTION && Current != nullptr) {
            Current->Report(Kind, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(Data));
        }
        return CallNextHookEx(nullptr, Code, Kind, Data);
    }

    void Report(WPARAM Kind, const KBDLLHOOKSTRUCT& Event) {
        const auto Key = static_cast<uint8_t>(Event.vkCode);
        TKeystroke Stroke;
        if (Kind == WM_KEYDOWN || Kind == WM_SYSKEYDOWN) {
            Stroke.Transition = Tracker_.Press(Key, TClock::now());
        } else if (Kind == WM_KEYUP || Kind == WM_SYSKEYUP) {
            // A key pressed before the hook came is not reported as released.
            if (!Tracker_.Release(Key)) return;
            Stroke.Transition = TKeyTransition::Release;
        } else {
            return;
        }
        Stroke.VirtualKey = SidelessKey(Event.vkCode);
        Stroke.ScanCode = static_cast<uint8_t>(Event.scanCode);
        if (Event.flags & LLKHF_EXTENDED) Stroke.ExtraFlags |= PLONQKHLIB_KF_EXTENDED;
        if (Event.flags & LLKHF_ALTDOWN) Stroke.ExtraFlags |= PLONQKHLIB_KF_ALT_DOWN;
        if (!Sink_.Deliver(Stroke)) PostQuitMessage(0);
    }

    // The source whose hook runs on this thread (a hook procedure gets no context).
    static thread_local TLowLevelKeyboardSource* Current;

    TWindowPoster Poster_;
    THostPoster HostPoster_;  // the program's own poster, when it gave one
    TKeySink Sink_;
    TKeyTracker Tracker_;  // no repeat controls: Windows repeats held keys itself
    std::thread Thread_;
    DWORD ThreadId_ = 0;
};

thread_local TLowLevelKeyboardSource* TLowLevelKeyboardSource::Current = nullptr;

}  // namespace

std::unique_ptr<TInputSource> StartInputSource(uintptr_t Window, uint32_t Message,
                                               std::string& Error) {
    const HWND Target = reinterpret_cast<HWND>(Window);
    if (!IsWindow(Target)) {
        Error = "not a window";
        return nullptr;
    }
    try {
        auto Source = std::make_unique<TLowLevelKeyboardSource>(Target, Message);
        Error = Source->Start();
        if (!Error.empty()) return nullptr;
        return Source;
    } catch (const std::exception& Failure) {
        Error = Failure.what();
        return nullptr;
    }
}

}  // namespace clackwise::hook

namespace clackwise::hook {

// The hook procedure posts each keystroke as it comes.
uint32_t GatherHoldMs() {
    return 0;
}

}  // namespace clackwise::hook
