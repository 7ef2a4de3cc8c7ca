// The virtual-key codes the meter tells apart: the platform's codes for
// Shift, Ctrl and Alt, left and right alike. The hook library reports every
// key in these codes.
#pragma once

#include <cstdint>

namespace clackwise {

inline constexpr int32_t KeyShift = 16;
inline constexpr int32_t KeyControl = 17;
inline constexpr int32_t KeyAlt = 18;

}  // namespace clackwise
