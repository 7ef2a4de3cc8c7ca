// The history window's figures on ten years of synthetic history: opening
// (reading the day rows and the range's hour sums) to the first full paint,
// switching the range to everything, opening a day, and the memory added.
// The same work on every platform, with that platform's font; each
// platform's main() gives the font and its way to read the memory in use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/history/HistoryReaderSource.h"

namespace clackwise {

class TCanvasFont;
class THistoryWindowView;

// A source's read ends (on its worker), waited for as a host's event loop
// waits for them.
class TReadEnds {
  public:
    std::function<void()> Callback();
    // Until a read has ended since the last wait.
    void Wait();

  private:
    std::mutex Lock_;
    std::condition_variable Ended_;
    uint64_t Count_ = 0, Seen_ = 0;
};

// The files' source, with the hour sums from a source of their own that
// Fresh() makes again, its files open and nothing read: a range clicked is
// timed as one not read before while the window is open.
class TFreshHours final : public THistorySource {
  public:
    explicit TFreshHours(const std::filesystem::path& Folder);
    void Fresh();

    std::vector<std::string> Machines() override { return Files_.Machines(); }
    std::vector<TDayRecord> Days(const std::string& Machine) override;
    THourSums HourSums(TDayNumber From, TDayNumber To, const std::string& Machine) override;
    std::vector<TMinuteRecord> Minutes(TDayNumber Day, const std::string& Machine) override;
    void Release() override;
    void SetReadEnd(std::function<void()> ReadEnd) override;
    uint64_t Revision() override;
    std::vector<std::string> Problems() const override { return Files_.Problems(); }

  private:
    std::filesystem::path Folder_;
    THistoryReaderSource Files_;
    std::unique_ptr<THistoryReaderSource> Hours_;
    std::function<void()> ReadEnd_;
    TReadEnds Opened_;
};

// The source's machines, waited for.
void ListMachines(THistorySource& Source, TReadEnds& Ends);
// Every read the view wants, to the end, as the host does them: a read's
// end resumes the view, a long range's slices follow one a turn.
void CompleteReads(THistoryWindowView& View, TReadEnds& Ends);

// Makes the history in Folder when it is missing (about 1.3 million minute
// rows), then prints the figures. Returns the process's exit code.
int RunHistoryWindowBench(const std::filesystem::path& Folder, const TCanvasFont& Font,
                          const std::function<long()>& ResidentKb);

// Milliseconds of a call, the best of Runs.
double BestMs(int Runs, const std::function<void()>& Call);

}  // namespace clackwise
