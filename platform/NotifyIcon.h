// The record of the desktop's notification-icon call, with the verbs, flags
// and mouse messages the program uses.
#pragma once

#include <cstdint>

namespace clackwise {

inline constexpr uint32_t NIM_ADD = 0;
inline constexpr uint32_t NIM_MODIFY = 1;
inline constexpr uint32_t NIM_DELETE = 2;
inline constexpr uint32_t NIF_MESSAGE = 1;
inline constexpr uint32_t NIF_ICON = 2;
inline constexpr uint32_t NIF_TIP = 4;
inline constexpr uint32_t NIF_INFO = 0x10;
inline constexpr uint32_t WM_USER = 1024;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 515;
inline constexpr uint32_t WM_RBUTTONDOWN = 516;
inline constexpr uint32_t WM_RBUTTONUP = 517;

// An icon as the platform hands it out; 0 is none.
using TIconHandle = uintptr_t;

struct TNotifyIconData {
    uint32_t cbSize = 88;
    uintptr_t hWnd = 0;  // the owner window
    uint32_t uID = 0;
    uint32_t uFlags = 0;
    uint32_t uCallbackMessage = 0;
    TIconHandle hIcon = 0;
    char szTip[64] = {};  // NUL-terminated: at most 63 characters
    // A notice shown once beside the icon (NIF_INFO), in UTF-8; without a
    // notification area it goes to standard error.
    char szInfo[256] = {};
    char szInfoTitle[64] = {};
};

}  // namespace clackwise
