#include "meter/RateMeter.h"

#include <algorithm>

namespace clackwise {

bool TRateMeter::KeyboardMessage(int32_t Key, int32_t lParam, uint32_t Now) {
    if (lParam < 0) return false;  // release
    if (IgnoreModifiers && (Key == KeyShift || Key == KeyControl || Key == KeyAlt)) return false;
    // Times within 2^31 ms of each other compare by their signed difference.
    if (ResetEdge_ && static_cast<int32_t>(Now - ResetAt_) < 0) return true;
    if (Ticked_ && static_cast<int32_t>(Now - LastTick_) < 0) {
        // Its own second has been sampled; the next tick's time is not known yet.
        if (Waiting_ < KeyMask) ++Waiting_;
        return true;
    }
    // 0 marks an empty slot; a keystroke at tick 0 is kept one millisecond later.
    KeyStamps_[KeyHead] = Now == 0 ? 1 : Now;
    KeyHead = (KeyHead - 1) & KeyMask;
    KeyStamps_[KeyHead] = 0;
    return true;
}

void TRateMeter::LogWaiting(uint32_t Stamp) {
    if (Stamp == 0) Stamp = 1;
    // The newest stamps, those of keystrokes already past this sample.
    int32_t Newer = 0;
    for (int32_t i = (KeyHead + 1) & KeyMask;
         KeyStamps_[i] != 0 && static_cast<int32_t>(KeyStamps_[i] - Stamp) > 0 && Newer < KeyMask;
         i = (i + 1) & KeyMask)
        ++Newer;
    // A full log drops its oldest stamps first, and these are older than the newer ones.
    const int32_t Count = std::min(Waiting_, KeyMask - Newer);
    Waiting_ = 0;
    if (Count <= 0) return;
    // The newer stamps move Count slots towards the head; the waiting ones go behind them.
    const int32_t First = (KeyHead + 1 - Count) & KeyMask;
    for (int32_t I = 0; I < Newer; ++I)
        KeyStamps_[(First + I) & KeyMask] = KeyStamps_[(KeyHead + 1 + I) & KeyMask];
    for (int32_t I = 0; I < Count; ++I) KeyStamps_[(First + Newer + I) & KeyMask] = Stamp;
    KeyHead = (KeyHead - Count) & KeyMask;
    KeyStamps_[KeyHead] = 0;
}

void TRateMeter::ExpireReset(uint32_t Passed) {
    constexpr int32_t Forgotten = 1 << 30;  // some 12 days
    if (Passed >= static_cast<uint32_t>(Forgotten) ||
        static_cast<int32_t>(LastTick_ - ResetAt_) > Forgotten)
        ResetEdge_ = false;
}

int32_t TRateMeter::WalkWithin(uint32_t Now, uint32_t Window, int32_t& Count) const {
    Count = 0;
    int32_t Slot = (KeyHead + 1) & KeyMask;
    // Stamps newer than Now (a sample that closes a second a little in the
    // past, while keystrokes of the next one have already come) count later.
    while (KeyStamps_[Slot] != 0 && static_cast<int32_t>(Now - KeyStamps_[Slot]) < 0)
        Slot = (Slot + 1) & KeyMask;
    // Ages by unsigned subtraction stay right across the 2^32 wrap and in the
    // first minute after the tick count starts. The empty slot at KeyHead
    // ends the walk at the latest.
    while (KeyStamps_[Slot] != 0 && Now - KeyStamps_[Slot] <= Window) {
        ++Count;
        Slot = (Slot + 1) & KeyMask;
    }
    return Slot;
}

int32_t TRateMeter::CountWithin(uint32_t Now, uint32_t Window) const {
    int32_t Count;
    WalkWithin(Now, Window, Count);
    return Count;
}

TTickResult TRateMeter::Tick(uint32_t Now) {
    // The first millisecond of this second: counted by this sample and by no
    // later 1-second one, however close the next tick comes.
    if (Waiting_ > 0) LogWaiting(Now - Window01);
    TTickResult Result;
    Result.Rate01 = CountWithin(Now, Window01) * 60;
    Result.Rate10 = CountWithin(Now, Window10) * 6;
    int32_t Count60;
    const int32_t End60 = WalkWithin(Now, Window60, Count60);
    Result.Rate60 = Count60;
    // No window is longer than a minute, so stamps past it can never count
    // again; dropping them here keeps a stamp from looking new once the tick
    // count has wrapped all the way round to it.
    if (End60 != KeyHead) KeyStamps_[End60] = 0;

    if (Result.Rate01 > Max01) {
        Max01 = Result.Rate01;
        Result.Max01Changed = true;
    }
    if (Result.Rate10 > Max10) {
        Max10 = Result.Rate10;
        Result.Max10Changed = true;
    }
    if (Result.Rate60 > Max60) {
        Max60 = Result.Rate60;
        Result.Max60Changed = true;
    }

    AddSample(TRateSample{true, false, Result.Rate01, Result.Rate10, Result.Rate60});
    Ticked_ = true;
    LastTick_ = Now;
    ExpireReset(0);
    return Result;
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
        // So many at once that the difference to the reset may have turned round.
        ExpireReset(Ticks >= (1u << 30) / 1000 ? 1u << 30 : 0);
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
    Waiting_ = 0;
    ResetEdge_ = false;
}

void TRateMeter::Reset(uint32_t Now) {
    Reset();
    ResetEdge_ = true;
    ResetAt_ = Now;
}

}  // namespace clackwise
