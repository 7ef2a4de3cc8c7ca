// What a history window needs from the program around it.
#pragma once

#include <functional>
#include <string>

namespace clackwise {

struct THistoryWindowHooks {
    // Where the window's place is kept ("" to keep it for the session only).
    std::string PlacementFile;
    // Whether recording is on, and turning it on from the empty state.
    std::function<bool()> RecordingOn;
    std::function<void()> TurnRecordingOn;
    // The history folder (UTF-8), watched while the window is open so that
    // it shows what is written meanwhile; "" for none.
    std::string Folder = {};
};

}  // namespace clackwise
