// The history window's data from the history files of a folder, through the
// store's reader. The first call to Machines() after the window opened reads
// the folder afresh; the files stay open until Release() (the window
// closing), so a closed window holds nothing open and nothing of it runs.
//
// No call waits on a file: each answer is read on a worker, one read at a
// time, and kept until Release(). A call whose answer is not there yet
// starts its read (when none runs) and throws THistoryPending; the read-end
// callback then says when to ask again. A read that takes longer than the
// limit (ReadLimit unless told) is abandoned with its reader: its file is
// named in Problems() and left out until the source is made again, and the
// answers so far are dropped, so that what is asked next comes from the
// other files alone. A file that fails in the middle of a read (it broke
// while the window was open) is named and left out the same way, until the
// files change again: every figure is then read from the others alone.
#pragma once

#include <any>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/history/HistorySource.h"

namespace clackwise {

namespace history {
class THistoryReader;
}

class THistoryReaderSource final : public THistorySource {
  public:
    static constexpr std::chrono::milliseconds ReadLimit{2000};

    explicit THistoryReaderSource(std::filesystem::path Folder,
                                  std::chrono::milliseconds Limit = ReadLimit);
    ~THistoryReaderSource() override;

    std::vector<std::string> Machines() override;
    std::vector<TDayRecord> Days(const std::string& Machine) override;
    THourSums HourSums(TDayNumber From, TDayNumber To, const std::string& Machine) override;
    std::vector<TMinuteRecord> Minutes(TDayNumber Day, const std::string& Machine) override;
    void Release() override;
    void SetReadEnd(std::function<void()> ReadEnd) override;
    uint64_t Revision() override;
    void Changed() override;
    // Whether a change to the file of that name in the folder (UTF-8, no
    // folder) may change an answer: a history file, its log, a sync conflict.
    static bool Concerns(std::string_view Name);

    // The files left out ("<file>: <why>"): the reader's, from the last
    // Machines(), and every file abandoned since the source was made.
    std::vector<std::string> Problems() const override { return Problems_; }

  private:
    struct TOpened;
    using TReader = std::shared_ptr<TOpened>;
    using TWork = std::function<std::any(const history::THistoryReader&)>;
    struct TFlight;
    struct TReadEnd;

    // The answer to Key, read by Work on the machine's reader (opened first
    // if need be), or THistoryPending.
    std::any Ask(const std::string& Key, const std::string& Machine, TWork Work);
    void Start(const std::string& Key, const std::string& Machine, TWork Work);
    // Takes in the read that ended, if one has.
    void Settle();
    void GatherProblems();

    std::filesystem::path Folder_;
    std::chrono::milliseconds Limit_;
    std::shared_ptr<TReadEnd> ReadEnd_;  // shared with the workers
    std::shared_ptr<TFlight> Flight_;    // the read running, if any
    uint64_t Generation_ = 0;            // counts Release(): older answers are dropped
    uint64_t Revision_ = 0;              // counts the files left out and the changes
    bool MachinesTaken_ = false;
    std::map<std::string, TReader> Readers_;
    std::map<std::string, std::any> Answers_;
    std::map<std::string, std::string> Failures_;
    std::vector<std::filesystem::path> LeftBehind_;
    std::vector<std::string> ReaderProblems_, Abandoned_, Problems_;
    // Files that failed mid-read, with why, left out until the next change.
    std::map<std::filesystem::path, std::string> Broken_;
};

}  // namespace clackwise
