// A window's controls in Win32, made from its design table: one factory for
// every window of the program, so that a new window needs only its table and
// its handlers. Each row becomes its child window of the window, with its
// caption in the user's language, its start state and its place in the tab
// order; the window places them (they are made with no size) and may give
// them a font later. Bevels get no window: a group box draws them.
#pragma once

#include <vector>

#include "ui/WindowDesign.h"

// After the portable headers: <windows.h> makes macros of names they use.
#include "platform/win32/WindowsWin32.h"

namespace clackwise {

// What sets a window's controls apart.
struct TControlOptions {
    // The font every control gets; nullptr to give them one later.
    HFONT Font = nullptr;
    // A graph panel's window class (a static control for nullptr), extended
    // style and creation parameter.
    const wchar_t* PanelClass = nullptr;
    DWORD PanelExStyle = WS_EX_CLIENTEDGE;
    void* PanelParam = nullptr;
    // Labels whose '&' marks a mnemonic, which moves the focus to the control
    // made after the label: the controls are made in the table's order, which
    // is then the tab order, and the arrow keys move between all tab stops.
    // Otherwise '&' shows as itself, the tab stops are made first in their
    // tab order, and each starts a group of its own (within which the arrow
    // keys move) unless it sits in the same group box as the stop before it.
    bool Mnemonics = false;
};

struct TControlsWin32 {
    std::vector<HWND> Controls;  // per row of the design, in its order; nullptr for a bevel
    std::vector<HWND> Arrows;    // per row: a spin edit's up-down control, else nullptr
};

// Every row of Design as a child of Window; throws std::runtime_error when
// Windows refuses one.
TControlsWin32 MakeControls(const TWindowDesign& Design, HWND Window,
                            const TControlOptions& Options);

}  // namespace clackwise
