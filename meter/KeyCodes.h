// The virtual-key codes the meter tells apart: the platform's codes for
// Shift, Ctrl and Alt, left and right alike. The hook library reports every
// key in these codes. And the one keystroke flag it reads besides a
// release: an erase key (Backspace or Delete), a correction.
#pragma once

#include <cstdint>

namespace clackwise {

inline constexpr int32_t KeyShift = 16;
inline constexpr int32_t KeyControl = 17;
inline constexpr int32_t KeyAlt = 18;

// PLONQKHLIB_KF_ERASE.
inline constexpr int32_t KeyFlagErase = 0x02000000;
constexpr bool IsCorrection(int32_t lParam) {
    return (lParam & KeyFlagErase) != 0;
}

}  // namespace clackwise
