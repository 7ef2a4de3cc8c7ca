// Types on an X display through XTEST, the way xdotool does, with X key codes
// (Linux input code + 8) of the server's default keyboard.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct xcb_connection_t;

namespace clackwise::test {

namespace keys {
inline constexpr uint8_t Key1 = 10, KeyA = 38, KeyB = 56, KeyC = 54, KeyH = 43, KeyI = 31,
                         KeyX = 53, KeyY = 29, KeyZ = 52, Space = 65, ShiftL = 50, ShiftR = 62,
                         ControlL = 37, AltL = 64, Return = 36, Left = 113, BackSpace = 22,
                         Delete = 119;
}

class TXTestKeyboard {
  public:
    // Connects to Display (the DISPLAY variable when empty); throws
    // std::runtime_error when there is no display or no XTEST.
    explicit TXTestKeyboard(const std::string& Display = "");
    ~TXTestKeyboard();
    TXTestKeyboard(const TXTestKeyboard&) = delete;
    TXTestKeyboard& operator=(const TXTestKeyboard&) = delete;

    void Press(uint8_t Key);
    void Release(uint8_t Key);
    // Press and release each key in turn.
    void Tap(std::initializer_list<uint8_t> Keys);
    // Waits until the server has taken everything sent so far.
    void Sync();

    xcb_connection_t* Connection() const { return Connection_; }
    uint32_t Root() const { return Root_; }

  private:
    xcb_connection_t* Connection_ = nullptr;
    uint32_t Root_ = 0;
};

}  // namespace clackwise::test
