// Where the history window was and how big, and the unit it shows speeds
// in, kept in a small profile file of its own beside the history (the
// settings file keeps its six keys).
#pragma once

#include <string>

#include "ui/history/HistoryLayout.h"

namespace clackwise {

struct THistoryPlacement {
    bool Known = false;
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// Unknown when the file or a key is missing or a size is implausible.
THistoryPlacement ReadHistoryPlacement(const std::string& FileName);
// False when the file cannot be written (the window then forgets).
bool WriteHistoryPlacement(const std::string& FileName, const THistoryPlacement& Placement);

// Characters per minute unless the file says words.
TSpeedUnit ReadHistorySpeedUnit(const std::string& FileName);
bool WriteHistorySpeedUnit(const std::string& FileName, TSpeedUnit Unit);

}  // namespace clackwise
