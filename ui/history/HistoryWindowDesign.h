// The "Verlauf" window as designed: the one table both toolkits build it
// from, and its controls' identities.
#pragma once

#include "i18n/Translate.h"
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
    CWords,  // speeds in words per minute instead of characters
};

constexpr int IdOf(THistoryControl Control) {
    return static_cast<int>(Control);
}

// The window "HistoryForm": caption, client size, smallest size, controls.
const TWindowDesign& HistoryWindowDesign();
const TControlDesign& HistoryWindowControl(THistoryControl Control);

// The captions of the range choice, in the order of THistoryRange, and the
// machine choice's first item: German, marked for the catalogues; the windows
// show them through Tr.
inline constexpr const char* HistoryRangeCaptions[] = {
    TrNoop("Letzte 4 Wochen"), TrNoop("Letzte 3 Monate"), TrNoop("Letztes Jahr"), TrNoop("Alles")};
inline constexpr const char* AllMachinesCaption = TrNoop("alle Rechner");

}  // namespace clackwise
