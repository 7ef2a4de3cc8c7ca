#include "meter/RateMeter.h"

#include <algorithm>

namespace clackwise {

bool TRateMeter::KeyboardMessage(int32_t Key, int32_t lParam, uint32_t Now) {
    if (lParam < 0) return false;  // release
    if (IgnoreModifiers && (Key == KeyShift || Key == KeyControl || Key == KeyAlt)) return false;
    // Times within 2^31 ms of each other compare by their signed difference.
    if (Ticked_ && static_cast<int32_t>(Now - LastTick_) < 0) Now = LastTick_;
    // 0 marks an empty slot; a keystroke at tick 0 is kept one millisecond later.
    KeyStamps_[KeyHead] = Now == 0 ? 1 : Now;
    KeyHead = (KeyHead - 1) & KeyMask;
    KeyStamps_[KeyHead] = 0;
    return true;
}

int32_t TRateMeter::WalkWithin(uint32_t Now, uint32_t Window, int32_t& Count) const {
    Count = 0;
    int32_t i = (KeyHead + 1) & KeyMask;
    // Stamps newer than Now (a sample that closes a second a little in the
    // past, while keystrokes of the next one have already come) count later.
    while (KeyStamps_[i] != 0 && static_cast<int32_t>(Now - KeyStamps_[i]) < 0)
        i = (i + 1) & KeyMask;
    // Ages by unsigned subtraction stay right across the 2^32 wrap and in the
    // first minute after the tick count starts. The empty slot at KeyHead
    // ends the walk at the latest.
    while (KeyStamps_[i] != 0 && Now - KeyStamps_[i] <= Window) {
        ++Count;
        i = (i + 1) & KeyMask;
    }
    return i;
}

int32_t TRateMeter::CountWithin(uint32_t Now, uint32_t Window) const {
    int32_t Count;
    WalkWithin(Now, Window, Count);
    return Count;
}

TTickResult TRateMeter::Tick(uint32_t Now) {
    TTickResult r;
    r.Rate01 = CountWithin(Now, Window01) * 60;
    r.Rate10 = CountWithin(Now, Window10) * 6;
    int32_t Count60;
    const int32_t End60 = WalkWithin(Now, Window60, Count60);
    r.Rate60 = Count60;
    // No window is longer than a minute, so stamps past it can never count
    // again; dropping them here keeps a stamp from looking new once the tick
    // count has wrapped all the way round to it.
    if (End60 != KeyHead) KeyStamps_[End60] = 0;

    if (r.Rate01 > Max01) {
        Max01 = r.Rate01;
        r.Max01Changed = true;
    }
    if (r.Rate10 > Max10) {
        Max10 = r.Rate10;
        r.Max10Changed = true;
    }
    if (r.Rate60 > Max60) {
        Max60 = r.Rate60;
        r.Max60Changed = true;
    }

    AddSample(TRateSample{true, false, r.Rate01, r.Rate10, r.Rate60});
    Ticked_ = true;
    LastTick_ = Now;
    return r;
}

void TRateMeter::AddSample(const TRateSample& Sample) {
    --MarkCountdown_;
    // The oldest record's slot becomes the newest.
    History_[static_cast<size_t>(HistoryOldest_)] = Sample;
    History_[static_cast<size_t>(HistoryOldest_)].Mark = MarkCountdown_ == 0;
    HistoryOldest_ = (HistoryOldest_ + 1) & (HistorySize - 1);
    if (SampleCount_ < MaxSampleCount) ++SampleCount_;
    if (MarkCountdown_ == 0) MarkCountdown_ = MarkInterval;
}

void TRateMeter::AddIdleTicks(uint32_t Ticks) {
    // Past a full history every record is a zero sample; only the marks'
    // rhythm and the count remember how many there were.
    const uint32_t Written = std::min<uint32_t>(Ticks, HistorySize);
    const uint32_t Skipped = Ticks - Written;
    MarkCountdown_ = static_cast<int32_t>(
        (static_cast<uint32_t>(MarkCountdown_) + MarkInterval - 1 - (Skipped % MarkInterval)) %
            MarkInterval +
        1);
    SampleCount_ = static_cast<int32_t>(std::min<uint64_t>(
        uint64_t{static_cast<uint32_t>(SampleCount_)} + Skipped, MaxSampleCount));
    for (uint32_t i = 0; i < Written; ++i) AddSample(TRateSample{true, false, 0, 0, 0});
    if (Ticks > 0) {
        Ticked_ = true;
        LastTick_ += Ticks * 1000u;
    }
}

void TRateMeter::Reset() {
    History_.fill(TRateSample{});
    HistoryOldest_ = 0;
    SampleCount_ = 0;
    MarkCountdown_ = 1;
    KeyStamps_.fill(0);
    Max01 = 0;
    Max10 = 0;
    Max60 = 0;
}

}  // namespace clackwise
