// Where the history window was and how big, kept in a small profile file
// of its own beside the history (the settings file keeps its six keys).
#pragma once

#include <string>

namespace clackwise {

struct THistoryPlacement {
    bool Known = false;
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// Unknown when the file or a key is missing or a size is implausible.
THistoryPlacement ReadHistoryPlacement(const std::string& FileName);
// False when the file cannot be written (the window then forgets).
bool WriteHistoryPlacement(const std::string& FileName, const THistoryPlacement& Placement);

}  // namespace clackwise
