// The recorder: the minute in progress in memory, written with its day when
// it ends. Times are wall-clock milliseconds (UTC), always passed in.
//
// A keystroke counts in the UTC minute of its own time; a sample (the
// sampler's three rates at a tick) raises the peaks of the minute of the
// tick's time. When either falls in another minute than the one in memory,
// that one has ended: it is handed to the writer if anything was counted in
// it, and the new minute starts. A clock that jumps therefore only ends a
// minute early; a minute met again (the clock set back) adds to its row in
// the file instead of doubling it. A minute with no keystroke is never
// written, so idle costs nothing.
//
// Minutes the writer refused (a full disk, say) stay queued, oldest first,
// and go with the next write; the queue keeps at most a week of typing.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

#include "history/HistoryRecord.h"

namespace clackwise::history {

class THistoryRecorder {
  public:
    // Writes the minutes in one go; false keeps them queued.
    using TWriter = std::function<bool(const std::vector<TMinuteRecord>& Minutes)>;
    // The local UTC offset, in minutes east, at a UTC time in Unix seconds.
    using TOffsetAt = std::function<int32_t(int64_t UnixSeconds)>;

    static constexpr size_t MaxQueued = 7 * 24 * 60;

    THistoryRecorder(TWriter Writer, TOffsetAt OffsetAt);

    // Erase: the key was Backspace or Delete, a correction as well.
    void Keystroke(int64_t WallMs, bool Erase = false);
    void Sample(int64_t WallMs, int32_t Rate01, int32_t Rate10, int32_t Rate60);
    // Ends the minute in memory now (quit, session end) and writes the queue.
    void Flush();
    // Writes the queue again, without ending the minute in memory.
    void Retry();
    // Forgets the minute in memory and the queue (the history was deleted).
    void Discard();

    // Minutes waiting for the writer, not counting the one in memory.
    size_t Queued() const { return Queue_.size(); }
    // The minute in memory has a keystroke.
    bool InProgress() const { return Current_.Chars > 0; }

  private:
    void MoveTo(int64_t MinuteStart);
    // Queues the minute in memory if it has a keystroke; true if it did.
    bool EndMinute();
    void WriteQueue();

    TWriter Writer_;
    TOffsetAt OffsetAt_;
    bool HasCurrent_ = false;
    TMinuteRecord Current_;
    std::bitset<60> Seconds_;  // the seconds of Current_ with a keystroke
    std::vector<TMinuteRecord> Queue_;
};

}  // namespace clackwise::history
