#include "history/HistoryRecorder.h"

#include <algorithm>

namespace clackwise::history {

namespace {

int64_t MinuteOf(int64_t WallMs) {
    return FloorDiv(WallMs, 60000) * 60;
}

}  // namespace

THistoryRecorder::THistoryRecorder(TWriter Writer, TOffsetAt OffsetAt)
    : Writer_(std::move(Writer)), OffsetAt_(std::move(OffsetAt)) {
    Queue_.reserve(64);
}

void THistoryRecorder::MoveTo(int64_t MinuteStart) {
    if (HasCurrent_ && Current_.Start == MinuteStart) return;
    if (EndMinute()) WriteQueue();
    HasCurrent_ = true;
    Current_ = TMinuteRecord{};
    Current_.Start = MinuteStart;
    Current_.UtcOffset = OffsetAt_(MinuteStart);
    Seconds_.reset();
}

void THistoryRecorder::Keystroke(int64_t WallMs, bool Erase) {
    MoveTo(MinuteOf(WallMs));
    ++Current_.Chars;
    if (Erase) ++Current_.Corrections;
    Seconds_.set(static_cast<size_t>(FloorDiv(WallMs, 1000) - Current_.Start));
    Current_.ActiveSeconds = static_cast<int64_t>(Seconds_.count());
}

void THistoryRecorder::Sample(int64_t WallMs, int32_t Rate01, int32_t Rate10, int32_t Rate60) {
    MoveTo(MinuteOf(WallMs));
    Current_.Peak01 = std::max(Current_.Peak01, std::max(Rate01, 0));
    Current_.Peak10 = std::max(Current_.Peak10, std::max(Rate10, 0));
    Current_.Peak60 = std::max(Current_.Peak60, std::max(Rate60, 0));
}

bool THistoryRecorder::EndMinute() {
    if (!HasCurrent_) return false;
    HasCurrent_ = false;
    if (Current_.Chars == 0) return false;
    // A minute met again before its first part was written joins it.
    auto Same = std::find_if(Queue_.begin(), Queue_.end(), [&](const TMinuteRecord& Minute) {
        return Minute.Start == Current_.Start;
    });
    if (Same != Queue_.end()) {
        AddInto(*Same, Current_);
    } else {
        if (Queue_.size() >= MaxQueued) Queue_.erase(Queue_.begin());
        Queue_.push_back(Current_);
    }
    return true;
}

void THistoryRecorder::WriteQueue() {
    if (Queue_.empty()) return;
    if (Writer_(Queue_)) Queue_.clear();
}

void THistoryRecorder::Flush() {
    EndMinute();
    WriteQueue();
}

void THistoryRecorder::Retry() {
    WriteQueue();
}

void THistoryRecorder::Discard() {
    HasCurrent_ = false;
    Queue_.clear();
}

}  // namespace clackwise::history
