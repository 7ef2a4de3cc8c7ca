// The main window as designed: the one table both toolkits build it from,
// and the controls' identities, by which the views find the controls the
// form logic names.
#pragma once

#include "ui/MainFormView.h"
#include "ui/WindowDesign.h"

namespace clackwise {

// Every control of the main window. The numbers are the controls' ids, by
// which other programs (and the tests) find them on Windows.
enum class TMainControl : int {
    C01 = 101,
    C10,
    C60,
    CIgnoreModifiers,
    CZoom,
    BMinimize,
    BReset,
    BClose,
    GAverages,
    PBox,
    A01,  // 111, then A10, A60, M01, M10, M60: where tools read the rates
    A10,
    A60,
    M01,
    M10,
    M60,
    LC,
    LA,
    LM,
    Bevel1,
    Bevel2,
    Bevel3,
    LZoom,
};

constexpr int IdOf(TMainControl Control) {
    return static_cast<int>(Control);
}
TMainControl ControlOf(TFormLabel Label);
TMainControl ControlOf(TFormCheck Check);

// The window "MainForm": caption, place, client size, smallest size, and the
// controls in the order they are made (a parent before what it holds).
const TWindowDesign& MainFormDesign();

// The row of one control of the main window.
const TControlDesign& MainFormControl(TMainControl Control);

}  // namespace clackwise
