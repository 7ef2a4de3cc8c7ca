#include "tests/support/SyntheticHistoryFile.h"

#include <vector>

#include "history/HistoryStore.h"
#include "platform/WallClock.h"
#include "tests/support/SyntheticHistory.h"

namespace clackwise {

history::TMinuteRecord MinuteRecordOf(const THistoryMinute& Minute) {
    history::TMinuteRecord R;
    R.Start = Minute.Minute * 60;
    R.UtcOffset = Minute.UtcOffset;
    R.Chars = Minute.Chars;
    R.ActiveSeconds = Minute.ActiveSeconds;
    R.Peak01 = Minute.Best01;
    R.Peak10 = Minute.Best10;
    R.Peak60 = Minute.Best60;
    return R;
}

int64_t WriteSyntheticHistory(const std::filesystem::path& Folder, const std::string& Machine,
                              TDayNumber From, TDayNumber To, uint32_t Seed, int MinutesPerDay,
                              std::string& Error) {
    std::error_code Ignored;
    std::filesystem::create_directories(Folder, Ignored);
    // The store writes only to an absolute path, never the current folder's.
    history::THistoryStore Store(
        history::HistoryFileIn(std::filesystem::absolute(Folder, Ignored), Machine));
    const int64_t Now = WallClockMs() / 1000;
    std::vector<history::TMinuteRecord> Batch;
    int64_t Rows = 0;
    bool Ok = true;
    // A transaction a month: each commit waits for the disk.
    const auto Flush = [&] {
        if (!Batch.empty() && !Store.Write(Batch, Now)) Ok = false;
        Rows += static_cast<int64_t>(Batch.size());
        Batch.clear();
    };
    GenerateHistory(From, To, Seed, MinutesPerDay, [&](const THistoryMinute& M) {
        if (M.Minute * 60 > Now) return;  // the store takes nothing from the future
        Batch.push_back(MinuteRecordOf(M));
        if (Batch.size() >= 10000) Flush();
    });
    Flush();
    Store.Close();
    if (!Ok) {
        Error = Store.TakeNotice();
        return -1;
    }
    return Rows;
}

}  // namespace clackwise
