// The history window's data from the history files of a folder, through the
// store's reader. Each call to Machines() (the window opening) reads the
// folder afresh; the files stay open until Release() (the window closing),
// so a closed window holds nothing open and nothing of it runs.
//
// Every read runs on a worker (history/HistoryWorker.h) and is waited for
// at most ReadLimit: a file that blocks or reads that long is left behind
// with its reader, named in Problems(), and left out until the source is
// made again; the call throws with its name.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ui/history/HistorySource.h"

namespace clackwise {

namespace history {
class THistoryReader;
}

class THistoryReaderSource final : public THistorySource {
  public:
    static constexpr std::chrono::milliseconds ReadLimit{2000};

    explicit THistoryReaderSource(std::filesystem::path Folder);
    ~THistoryReaderSource() override;

    std::vector<std::string> Machines() override;
    std::vector<THistoryDay> Days(const std::string& Machine) override;
    THourSums HourSums(TDayNumber From, TDayNumber To, const std::string& Machine) override;
    std::vector<THistoryMinute> Minutes(TDayNumber Day, const std::string& Machine) override;
    void Release() override;

    // The files the reader left out ("<file>: <why>"), from the last Machines().
    const std::vector<std::string>& Problems() const { return Problems_; }

  private:
    using TReader = std::shared_ptr<history::THistoryReader>;
    // Runs Read on the machine's reader (opened first if need be) on a worker.
    void Read(const std::string& Machine, std::function<void(const history::THistoryReader&)> Read);

    std::filesystem::path Folder_;
    std::map<std::string, TReader> Readers_;
    std::vector<std::filesystem::path> LeftBehind_;
    // Hour sums already read while the window is open: going back to a
    // range costs nothing (a file of the previous schema is a scan of
    // every minute row).
    std::map<std::tuple<std::string, TDayNumber, TDayNumber>, THourSums> Hours_;
    std::vector<std::string> Problems_;
};

}  // namespace clackwise
