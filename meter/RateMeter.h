// The typing-rate meter: a log of keystroke times and a once-a-second sampler
// that turns it into three rates (chars/min over 1 s, 10 s and 60 s), their
// maxima since the last reset, and a history of the latest samples.
//
// Times are tick counts (32-bit milliseconds that wrap), always passed in, so
// the meter never reads a clock itself. Everything lives in fixed arrays:
// nothing is allocated per keystroke or per tick.
#pragma once

#include <array>
#include <cstdint>

#include "hooklib/include/plonqkhlib.h"

namespace clackwise {

// One history record; a cleared record is all zero.
struct TRateSample {
    bool Valid = false;
    bool Mark = false;
    int32_t Rate01 = 0;
    int32_t Rate10 = 0;
    int32_t Rate60 = 0;
};

// What one tick produced, so the window updates only the labels that changed.
struct TTickResult {
    int32_t Rate01 = 0;
    int32_t Rate10 = 0;
    int32_t Rate60 = 0;
    bool Max01Changed = false;
    bool Max10Changed = false;
    bool Max60Changed = false;
};

class TRateMeter {
  public:
    static constexpr int32_t KeySlots = 2048;  // at most KeySlots - 1 stamps
    static constexpr int32_t HistorySize = 2048;
    static constexpr int32_t MaxSampleCount = 2047;
    static constexpr int32_t MarkInterval = 10;
    static constexpr uint32_t Window01 = 1000;
    static constexpr uint32_t Window10 = 10000;
    static constexpr uint32_t Window60 = 60000;

    static constexpr int32_t VK_SHIFT = PLONQKHLIB_VK_SHIFT;
    static constexpr int32_t VK_CONTROL = PLONQKHLIB_VK_CONTROL;
    static constexpr int32_t VK_MENU = PLONQKHLIB_VK_MENU;

    // A keyboard event: logs Now unless it is a release (bit 31 of lParam)
    // or a filtered modifier. Returns whether it was logged.
    bool KeyboardMessage(int32_t Key, int32_t lParam, uint32_t Now);

    // Keystrokes at most Window ms older than Now.
    int32_t CountWithin(uint32_t Now, uint32_t Window) const;

    // The one-second sample: rates, maxima, history.
    TTickResult Tick(uint32_t Now);

    // Clears history, log and maxima; KeyHead stays where it is.
    void Reset();

    bool IgnoreModifiers = false;

    // Set by the start-up sequence and kept across resets.
    int32_t KeyHead = 0;

    int32_t Max01 = 0;
    int32_t Max10 = 0;
    int32_t Max60 = 0;

    const std::array<uint32_t, KeySlots>& KeyStamps() const { return KeyStamps_; }
    const std::array<TRateSample, HistorySize>& History() const { return History_; }
    int32_t SampleCount() const { return SampleCount_; }
    int32_t MarkCountdown() const { return MarkCountdown_; }

  private:
    static constexpr int32_t KeyMask = KeySlots - 1;

    // Index of the first slot, walking from the newest stamp, that is empty or
    // holds a stamp older than Window; Count receives the stamps before it.
    int32_t WalkWithin(uint32_t Now, uint32_t Window, int32_t& Count) const;

    std::array<uint32_t, KeySlots> KeyStamps_{};
    std::array<TRateSample, HistorySize> History_{};
    int32_t SampleCount_ = 0;
    int32_t MarkCountdown_ = 0;
};

}  // namespace clackwise
