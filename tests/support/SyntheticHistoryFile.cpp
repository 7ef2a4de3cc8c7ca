#include "tests/support/SyntheticHistoryFile.h"

#include <vector>

#include "history/HistoryStore.h"
#include "platform/WallClock.h"
#include "tests/support/SyntheticHistory.h"

namespace clackwise {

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
    GenerateHistory(From, To, Seed, MinutesPerDay, [&](const TMinuteRecord& M) {
        if (M.Start > Now) return;  // the store takes nothing from the future
        Batch.push_back(M);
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
