// What a history window needs from the program around it, and the program's
// own: the history files in its folder, the window's place kept beside them,
// and the form's recording behind the window's button.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/history/HistorySource.h"

namespace clackwise {

class TMainForm;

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

// The program's history window's source and hooks; the window owns the
// source.
struct TProgramHistory {
    std::unique_ptr<THistorySource> Source;
    THistoryWindowHooks Hooks;
};

// The history files in Folder (UTF-8), the window's place in a file beside
// them, and Form's recording, turned on by the button as if from Sender.
TProgramHistory ProgramHistory(const std::string& Folder, TMainForm& Form, const void* Sender);

}  // namespace clackwise
