#include "meter/RateMeter.h"

#include <algorithm>

namespace clackwise {

bool TRateMeter::KeyboardMessage(int32_t Key, int32_t lParam, uint32_t Now) {
    if (lParam < 0) return false;  // release
    if (IgnoreModifiers && (Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU)) return false;
    // 0 marks an empty slot; a keystroke at tick 0 is kept one millisecond later.
    KeyStamps_[KeyHead] = Now == 0 ? 1 : Now;
    KeyHead = (KeyHead - 1) & KeyMask;
    KeyStamps_[KeyHead] = 0;
    return true;
}

int32_t TRateMeter::WalkWithin(uint32_t Now, uint32_t Window, int32_t& Count) const {
    Count = 0;
    int32_t i = (KeyHead + 1) & KeyMask;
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

    --MarkCountdown_;
    std::move(History_.begin() + 1, History_.end(), History_.begin());
    if (SampleCount_ < MaxSampleCount) ++SampleCount_;
    History_[HistorySize - 1] =
        TRateSample{true, MarkCountdown_ == 0, r.Rate01, r.Rate10, r.Rate60};
    if (MarkCountdown_ == 0) MarkCountdown_ = MarkInterval;
    return r;
}

void TRateMeter::Reset() {
    History_.fill(TRateSample{});
    SampleCount_ = 0;
    MarkCountdown_ = 1;
    KeyStamps_.fill(0);
    Max01 = 0;
    Max10 = 0;
    Max60 = 0;
}

}  // namespace clackwise
