#include "tests/support/XTestKeyboard.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <stdexcept>

namespace clackwise::test {

TXTestKeyboard::TXTestKeyboard(const std::string& Display) {
    int Screen = 0;
    Connection_ = xcb_connect(Display.empty() ? nullptr : Display.c_str(), &Screen);
    if (xcb_connection_has_error(Connection_)) {
        xcb_disconnect(Connection_);
        throw std::runtime_error("cannot connect to the X display");
    }
    const xcb_query_extension_reply_t* Xtest = xcb_get_extension_data(Connection_, &xcb_test_id);
    if (!Xtest || !Xtest->present) {
        xcb_disconnect(Connection_);
        throw std::runtime_error("the X server has no XTEST");
    }
    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(Connection_));
    for (int i = 0; i < Screen && Screens.rem > 1; ++i) xcb_screen_next(&Screens);
    Root_ = Screens.data->root;
}

TXTestKeyboard::~TXTestKeyboard() {
    xcb_disconnect(Connection_);
}

void TXTestKeyboard::Press(uint8_t Key) {
    xcb_test_fake_input(Connection_, XCB_KEY_PRESS, Key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(Connection_);
}

void TXTestKeyboard::Release(uint8_t Key) {
    xcb_test_fake_input(Connection_, XCB_KEY_RELEASE, Key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(Connection_);
}

void TXTestKeyboard::Tap(std::initializer_list<uint8_t> Keys) {
    for (uint8_t Key : Keys) {
        Press(Key);
        Release(Key);
    }
}

void TXTestKeyboard::Sync() {
    std::free(xcb_get_input_focus_reply(Connection_, xcb_get_input_focus(Connection_), nullptr));
}

}  // namespace clackwise::test
