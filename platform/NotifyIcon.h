// The record of the desktop's notification-icon call, with the verbs, flags
// and mouse messages the program uses. Scoped names, so that this header and
// <windows.h> (where NIM_ADD and WM_USER are macros) go together in any order.
#pragma once

#include <cstdint>

namespace clackwise {

// What a call does with the icon (NIM_ADD, NIM_MODIFY, NIM_DELETE).
enum class TNotifyIconMessage : uint32_t { Add = 0, Modify = 1, Delete = 2 };

// Which fields of the record a call sets (NIF_MESSAGE, NIF_ICON, NIF_TIP,
// NIF_INFO), combined with | and tested with Has.
enum class TNotifyIconFlags : uint32_t { None = 0, Message = 1, Icon = 2, Tip = 4, Info = 0x10 };

constexpr TNotifyIconFlags operator|(TNotifyIconFlags A, TNotifyIconFlags B) {
    return static_cast<TNotifyIconFlags>(static_cast<uint32_t>(A) | static_cast<uint32_t>(B));
}
constexpr TNotifyIconFlags& operator|=(TNotifyIconFlags& A, TNotifyIconFlags B) {
    return A = A | B;
}
constexpr bool Has(TNotifyIconFlags Set, TNotifyIconFlags Flag) {
    return (static_cast<uint32_t>(Set) & static_cast<uint32_t>(Flag)) != 0;
}

// The mouse messages the icon reports to its window as the callback's lParam
// (WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP).
enum class TTrayMouse : uint32_t {
    LeftButtonDoubleClick = 515,
    RightButtonDown = 516,
    RightButtonUp = 517,
};

constexpr uint32_t MouseMessage(TTrayMouse Mouse) {
    return static_cast<uint32_t>(Mouse);
}

// The first message number that is a program's own (WM_USER).
inline constexpr uint32_t FirstUserMessage = 1024;

// An icon as the platform hands it out; 0 is none.
using TIconHandle = uintptr_t;

struct TNotifyIconData {
    uint32_t cbSize = 88;
    uintptr_t hWnd = 0;  // the owner window
    uint32_t uID = 0;
    TNotifyIconFlags uFlags = TNotifyIconFlags::None;
    uint32_t uCallbackMessage = 0;
    TIconHandle hIcon = 0;
    char szTip[64] = {};  // NUL-terminated: at most 63 characters
    // A notice shown once beside the icon (TNotifyIconFlags::Info), in UTF-8;
    // without a notification area it goes to standard error.
    char szInfo[256] = {};
    char szInfoTitle[64] = {};
};

}  // namespace clackwise
