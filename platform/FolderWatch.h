// Watches a folder while it lives: a moment after something in it changed
// (a file made, removed, renamed over, grown or written to), calls back on
// the GUI thread, once for a burst of changes. Nothing runs while nothing
// changes. Writes into a file that leave the folder itself as it was (a
// database's log appended to) count too, for the files Watched accepts by
// name (UTF-8, no folder; asked on any thread, so a pure test of the
// name); a file replaced by a rename is watched again.
// A folder that does not exist, or cannot be watched, is simply not
// watched. Made and destroyed on the GUI thread; after the destructor
// returns, the callback is never called again.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace clackwise {

class TFolderWatch {
  public:
    // How long the folder stays quiet before the callback is called.
    static constexpr std::chrono::milliseconds Settle{1000};

    static std::unique_ptr<TFolderWatch> Start(const std::filesystem::path& Folder,
                                               std::function<bool(std::string_view Name)> Watched,
                                               std::function<void()> Changed);
    virtual ~TFolderWatch() = default;
};

}  // namespace clackwise
