// Virtual-key codes and scan codes of the desktop's keyboard messages, worked
// out from X11 key symbols and key codes.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "plonqkhlib/HookInterface.h"

namespace clackwise::hook {

inline constexpr uint32_t VkShift = PLONQKHLIB_VK_SHIFT;
inline constexpr uint32_t VkControl = PLONQKHLIB_VK_CONTROL;
inline constexpr uint32_t VkMenu = PLONQKHLIB_VK_MENU;
// Reported for keys that have no code of their own.
inline constexpr uint32_t VkNone = 0xFF;

// The code of a key symbol; 0 when the symbol has none (a national letter,
// a symbol reached only with Shift, ...).
uint32_t VirtualKeyFromKeysym(xkb_keysym_t Sym);

// The code of the key at this position on a US keyboard, from the X key
// code (evdev code + 8); 0 when unknown.
uint32_t VirtualKeyFromPosition(xkb_keycode_t Key);

// The PC scan code (set 1, without its E0 prefix) of an X key code; 0 when
// the key has none.
uint8_t ScanCodeFromKeycode(xkb_keycode_t Key);

}  // namespace clackwise::hook
