// The "Verlauf" window as designed: the one table both toolkits build it
// from, and its controls' identities.
#pragma once

#include "ui/WindowDesign.h"

namespace clackwise {

enum class THistoryControl : int {
    LMachine = 201,
    CMachine,
    LRange,
    CRange,
    PHistory,  // the canvas the history view is drawn on
    BRecord,
    BClose,
};

constexpr int IdOf(THistoryControl Control) {
    return static_cast<int>(Control);
}

// The window "HistoryForm": caption, client size, smallest size, controls.
const TWindowDesign& HistoryWindowDesign();
const TControlDesign& HistoryWindowControl(THistoryControl Control);

// The captions of the range choice, in the order of THistoryRange.
inline constexpr const char* HistoryRangeCaptions[] = {"Letzte 4 Wochen", "Letzte 3 Monate",
                                                       "Letztes Jahr", "Alles"};
inline constexpr const char* AllMachinesCaption = "alle Rechner";

}  // namespace clackwise
