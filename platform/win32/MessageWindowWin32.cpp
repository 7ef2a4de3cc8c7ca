// Message windows on Windows: real message-only windows (parent HWND_MESSAGE),
// which receive posted messages but are never shown or enumerated. Posting
// is Windows' own: it wakes the thread, and the loop takes posted messages
// before timer messages, so every keystroke posted before a tick counts in it.
#include "platform/MessageWindow.h"

#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/TickClock.h"
#include "platform/win32/TextWin32.h"
#include "platform/win32/WindowsWin32.h"

namespace clackwise {

namespace {

constexpr wchar_t WindowClass[] = L"ClackwiseMessageWindow";

// This process's message windows, by handle.
std::unordered_map<TWindowHandle, TMessageWindow*>& Windows() {
    static std::unordered_map<TWindowHandle, TMessageWindow*> Windows;
    return Windows;
}

// The time of the message being delivered on this thread, while one is.
thread_local bool Delivering = false;
thread_local uint32_t DeliveryTime = 0;

LRESULT CALLBACK MessageWindowProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // Only the application's own messages reach the procedure; the system's
    // (creation, destruction) get their default handling.
    if (Msg < WM_USER || Msg >= 0xC000) return DefWindowProcW(Window, Msg, wParam, lParam);
    const bool OuterDelivering = Delivering;
    const uint32_t OuterTime = DeliveryTime;
    Delivering = true;
    // When it was posted, on the clock the program reads (which tests may shift).
    DeliveryTime = static_cast<uint32_t>(::GetMessageTime()) + (GetTickCount() - ::GetTickCount());
    const intptr_t Result =
        TMessageWindow::Dispatch(reinterpret_cast<TWindowHandle>(Window), Msg,
                                 static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    Delivering = OuterDelivering;
    DeliveryTime = OuterTime;
    return Result;
}

void RegisterWindowClass() {
    static const bool Registered = [] {
        WNDCLASSEXW Class{};
        Class.cbSize = sizeof Class;
        Class.lpfnWndProc = &MessageWindowProc;
        Class.hInstance = GetModuleHandleW(nullptr);
        Class.lpszClassName = WindowClass;
        return RegisterClassExW(&Class) != 0;
    }();
    (void)Registered;
}

}  // namespace

TMessageWindow::TMessageWindow(TWindowProc WindowProc) : WindowProc_(std::move(WindowProc)) {
    RegisterWindowClass();
    HWND Window = CreateWindowExW(0, WindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (Window == nullptr)
        throw std::runtime_error("Cannot create a message window: " +
                                 win32::ErrorText(GetLastError()));
    Handle_ = reinterpret_cast<TWindowHandle>(Window);
    Windows()[Handle_] = this;
}

TMessageWindow::~TMessageWindow() {
    Windows().erase(Handle_);
    DestroyWindow(reinterpret_cast<HWND>(Handle_));
}

intptr_t TMessageWindow::Dispatch(TWindowHandle Window, uint32_t Msg, uint32_t wParam,
                                  uint32_t lParam) {
    const auto Found = Windows().find(Window);
    if (Found == Windows().end() || !Found->second->WindowProc_) return 0;
    // A copy: the procedure may destroy its own window.
    const TWindowProc Procedure = Found->second->WindowProc_;
    return Procedure(Msg, wParam, lParam);
}

bool PostMessage(TWindowHandle Window, uint32_t Msg, uint32_t wParam, uint32_t lParam) {
    // Any thread may ask: the window's class procedure and process tell ours apart.
    HWND Target = reinterpret_cast<HWND>(Window);
    DWORD Process = 0;
    if (!IsWindow(Target) || GetWindowThreadProcessId(Target, &Process) == 0 ||
        Process != GetCurrentProcessId() ||
        GetClassLongPtrW(Target, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&MessageWindowProc))
        return false;
    return PostMessageW(Target, Msg, wParam, static_cast<LPARAM>(static_cast<int32_t>(lParam))) !=
           FALSE;
}

bool PostMessageAt(TWindowHandle Window, uint32_t Msg, uint32_t wParam, uint32_t lParam, uint32_t) {
    // Windows stamps each posted message itself; the hook library on Windows
    // posts every keystroke as it happens, so that time is the key's own.
    return PostMessage(Window, Msg, wParam, lParam);
}

void DispatchPostedMessages() {
    // Windows' loop delivers them, and before any timer message.
}

void SetWakeOnPost(bool) {
    // A posted message always wakes the thread it is posted to.
}

uint32_t GetMessageTime() {
    return Delivering ? DeliveryTime : GetTickCount();
}

}  // namespace clackwise
