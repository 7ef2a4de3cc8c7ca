// Watches a folder while it lives: a moment after something in it changed
// (a file made, removed, renamed over, grown or written to), calls back on
// the GUI thread. Only the files Watched accepts by name (UTF-8, no folder;
// asked on any thread, so a pure test of the name) count, and only when
// one of them differs in size or modification time from the last callback
// (an empty file counts as none): readers that open and close a database,
// which makes and removes its empty log, never call back, this window's own
// included. Writes into a file that leave the folder itself as it was (a
// database's log appended to) count too; a file replaced by a rename is
// watched again. Nothing runs while nothing changes. A folder that does not
// exist, or cannot be watched, is not watched. Made and destroyed on the GUI
// thread; after the destructor returns, the callback is never called again.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace clackwise {

class TFolderWatch {
  public:
    // How long after the first change of a burst the files are compared.
    static constexpr std::chrono::milliseconds Settle{1000};

    static std::unique_ptr<TFolderWatch> Start(const std::filesystem::path& Folder,
                                               std::function<bool(std::string_view Name)> Watched,
                                               std::function<void()> Changed);
    virtual ~TFolderWatch() = default;

  protected:
    TFolderWatch(std::filesystem::path Folder, std::function<bool(std::string_view Name)> Watched);
    // Whether the accepted files differ from when last asked (or made).
    bool FilesDiffer();
    const std::filesystem::path& Folder() const { return Folder_; }
    bool Watches(std::string_view Name) const { return Watched_(Name); }

  private:
    using TStamps = std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>>;
    TStamps Stamps() const;

    std::filesystem::path Folder_;
    std::function<bool(std::string_view)> Watched_;
    TStamps Last_;
};

}  // namespace clackwise
