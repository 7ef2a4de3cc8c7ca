// The typing-rate meter: a log of keystroke times and a once-a-second sampler
// that turns it into three rates (chars/min over 1 s, 10 s and 60 s), their
// maxima since the last reset, and a history of the latest samples.
//
// Times are tick counts (32-bit milliseconds that wrap), always passed in, so
// the meter never reads a clock itself. Everything lives in fixed arrays:
// nothing is allocated per keystroke or per tick.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "meter/KeyCodes.h"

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

// The history in time order: index 0 the oldest record, HistorySize - 1 the
// newest, over a ring that a tick moves by one index instead of moving the
// records.
class THistoryView {
  public:
    static constexpr int32_t Size = 2048;
    using TRing = std::array<TRateSample, Size>;

    THistoryView(const TRing& Ring, int32_t Oldest) : Ring_(&Ring), Oldest_(Oldest) {}

    const TRateSample& operator[](int32_t Index) const {
        return (*Ring_)[static_cast<size_t>((Oldest_ + Index) & (Size - 1))];
    }
    static constexpr int32_t size() { return Size; }

    class TIterator {
      public:
        TIterator(const THistoryView& View, int32_t Index) : View_(&View), Index_(Index) {}
        const TRateSample& operator*() const { return (*View_)[Index_]; }
        TIterator& operator++() {
            ++Index_;
            return *this;
        }
        bool operator==(const TIterator& Other) const { return Index_ == Other.Index_; }

      private:
        const THistoryView* View_;
        int32_t Index_;
    };
    TIterator begin() const { return {*this, 0}; }
    TIterator end() const { return {*this, Size}; }

  private:
    const TRing* Ring_;
    int32_t Oldest_;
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

    // A keyboard event at time Now (the message's own time): logs it unless
    // it is a release (bit 31 of lParam) or a filtered modifier, and returns
    // whether it is a keystroke. One older than the last reset is a
    // keystroke but never counts: a library that holds keys back delivers
    // them after a reset that came later. One that reaches the meter after a
    // tick that it predates waits for the next tick and counts as the first
    // millisecond of that tick's second, so it is in the next sample of each
    // window, however late that tick comes, and in no later 1-second one.
    bool KeyboardMessage(int32_t Key, int32_t lParam, uint32_t Now);

    // Keystrokes at most Window ms older than Now; those newer than Now do
    // not count.
    int32_t CountWithin(uint32_t Now, uint32_t Window) const;

    // The one-second sample: rates, maxima, history.
    TTickResult Tick(uint32_t Now);

    // The samples of Ticks seconds in which the log held nothing younger
    // than a minute (a sleeping timer's missed ticks), added as Ticks calls
    // of Tick would add them, in constant time.
    void AddIdleTicks(uint32_t Ticks);

    // Whether the log holds a keystroke at most a minute older than Now, or
    // one waiting for the next tick: while it does not, every sample is zero.
    bool AnyWithinMinute(uint32_t Now) const {
        return Waiting_ > 0 || CountWithin(Now, Window60) > 0;
    }

    // Clears history, log and maxima; KeyHead stays where it is. With the
    // time of the reset, keystrokes older than it that come later never
    // count.
    void Reset();
    void Reset(uint32_t Now);

    bool IgnoreModifiers = false;

    // Set by the start-up sequence and kept across resets.
    int32_t KeyHead = 0;

    int32_t Max01 = 0;
    int32_t Max10 = 0;
    int32_t Max60 = 0;

    const std::array<uint32_t, KeySlots>& KeyStamps() const { return KeyStamps_; }
    THistoryView History() const { return {History_, HistoryOldest_}; }
    int32_t SampleCount() const { return SampleCount_; }
    // The time of the latest tick; meaningless before the first.
    uint32_t LastTick() const { return LastTick_; }
    int32_t MarkCountdown() const { return MarkCountdown_; }

  private:
    static constexpr int32_t KeyMask = KeySlots - 1;

    // Index of the first slot, walking from the newest stamp, that is empty or
    // holds a stamp older than Window; Count receives the stamps before it.
    int32_t WalkWithin(uint32_t Now, uint32_t Window, int32_t& Count) const;

    // Logs the keystrokes that waited for this tick, at Stamp, behind the
    // stamps newer than it, so the log stays in time order.
    void LogWaiting(uint32_t Stamp);
    // A reset time that no keystroke can still be older than is forgotten
    // before the signed difference to it could turn round; Passed: ms that
    // went by at once, 0 for a tick's second.
    void ExpireReset(uint32_t Passed);

    std::array<uint32_t, KeySlots> KeyStamps_{};
    void AddSample(const TRateSample& Sample);

    THistoryView::TRing History_{};
    int32_t HistoryOldest_ = 0;  // ring index of History()[0]
    int32_t SampleCount_ = 0;
    int32_t MarkCountdown_ = 0;
    bool Ticked_ = false;
    uint32_t LastTick_ = 0;
    int32_t Waiting_ = 0;  // keystrokes that came after the tick they predate
    bool ResetEdge_ = false;
    uint32_t ResetAt_ = 0;
};

}  // namespace clackwise
