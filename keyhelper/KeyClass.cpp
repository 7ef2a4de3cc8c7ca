#include "keyhelper/KeyClass.h"

#include <linux/input-event-codes.h>

#include "keyhelper/KeyHelperProtocol.h"

namespace clackwise::keyhelper {

uint8_t ClassOfKey(unsigned Code) {
    switch (Code) {
        case KEY_LEFTSHIFT:
        case KEY_RIGHTSHIFT:
            return KEYHELPER_CLASS_SHIFT;
        case KEY_LEFTCTRL:
        case KEY_RIGHTCTRL:
            return KEYHELPER_CLASS_CTRL;
        case KEY_LEFTALT:
        case KEY_RIGHTALT:  // AltGr
            return KEYHELPER_CLASS_ALT;
        case KEY_BACKSPACE:
        case KEY_DELETE:
            return KEYHELPER_CLASS_ERASE;
        default:
            return KEYHELPER_CLASS_OTHER;
    }
}

bool IsKeyboardKey(unsigned Code) {
    // The button blocks sit between the key blocks of the code space.
    if (Code == KEY_RESERVED || Code >= BTN_TRIGGER_HAPPY) return false;
    if (Code >= BTN_MISC && Code < KEY_OK) return false;
    if (Code >= BTN_DPAD_UP && Code <= BTN_DPAD_RIGHT) return false;
    return true;
}

}  // namespace clackwise::keyhelper
