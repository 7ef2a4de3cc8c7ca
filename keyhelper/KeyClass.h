// What a kernel key code may say about itself on the wire: its class
// (Shift, Ctrl, Alt, erase: Backspace or Delete, or any other key), and
// whether it is a key at all rather than a button of a mouse, pad or
// joystick on the same device.
#pragma once

#include <cstdint>

namespace clackwise::keyhelper {

// KEYHELPER_CLASS_* of a key code.
uint8_t ClassOfKey(unsigned Code);

// True for keyboard keys, false for buttons and codes beyond the key range.
bool IsKeyboardKey(unsigned Code);

}  // namespace clackwise::keyhelper
