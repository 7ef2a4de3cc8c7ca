// What each toolkit's history window does alike around its view: it lists
// the machines the source knows, and lists them again once a read it waited
// for ends or the source takes an answer back; and while it is open it
// watches the history folder. The watch is defined here, in the windows'
// own code, since only they link the platform's folder watch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FolderWatch.h"
#include "ui/history/HistoryReaderSource.h"
#include "ui/history/HistorySource.h"
#include "ui/history/HistoryWindowHooks.h"

namespace clackwise {

struct TMachineList {
    std::vector<std::string> Names;  // empty as well when the source failed: the view names that
    bool Waiting = false;            // a read must end first
    uint64_t Revision = 0;           // the source's when listed

    // Whether to list them again: the list waited, or an answer was taken back.
    bool Stale(THistorySource& Source) const { return Waiting || Source.Revision() != Revision; }
};

TMachineList ListMachines(THistorySource& Source);

// Watches the hooks' folder (nullptr for no folder): at each change there,
// Source reads afresh and Changed runs; the view keeps the year, range and
// day the user is on.
inline std::unique_ptr<TFolderWatch> WatchHistoryFolder(const THistoryWindowHooks& Hooks,
                                                        THistorySource& Source,
                                                        std::function<void()> Changed) {
    if (Hooks.Folder.empty()) return nullptr;
    const std::filesystem::path Path(std::u8string(Hooks.Folder.begin(), Hooks.Folder.end()));
    return TFolderWatch::Start(Path, &THistoryReaderSource::Concerns,
                               [&Source, Changed = std::move(Changed)] {
                                   Source.Changed();
                                   Changed();
                               });
}

}  // namespace clackwise
