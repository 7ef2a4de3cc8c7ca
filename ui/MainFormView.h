// What the form logic needs of a window toolkit: the controls it reads and
// writes, the window's visibility, the paint box, the tray icon, the timer
// and the application's start-up choice. Each toolkit's main window
// implements it; the form logic's tests record it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/NotifyIcon.h"

namespace clackwise {

// The labels whose text the form logic sets.
enum class TFormLabel { A01, A10, A60, M01, M10, M60 };

// The check boxes whose state the form logic reads or sets.
enum class TFormCheck { C01, C10, C60, CIgnoreModifiers };

class TMainFormView {
  public:
    virtual ~TMainFormView() = default;

    virtual void SetLabelText(TFormLabel Label, const std::string& Text) = 0;
    virtual bool Checked(TFormCheck Check) const = 0;
    virtual void SetChecked(TFormCheck Check, bool On) = 0;

    // The zoom field: its value as typed, and setting it (brought into range).
    virtual int32_t ZoomValue() const = 0;
    virtual void SetZoomValue(int32_t Value) = 0;

    // Shown means on the screen: visible and not minimised.
    virtual bool WindowShown() const = 0;
    // Visible, minimised or not (what the settings file records).
    virtual bool WindowVisible() const = 0;
    // Restores, shows, raises and activates the window.
    virtual void ShowWindow() = 0;
    // Hides the window and its taskbar entry.
    virtual void HideWindow() = 0;
    // Minimises the window to the taskbar.
    virtual void MinimizeWindow() = 0;
    // Closes the window as its close button does.
    virtual void CloseWindow() = 0;
    // The window handle the tray icon is registered for.
    virtual uintptr_t WindowHandle() const = 0;

    // Whether the application shows the window when its loop starts, and
    // whether the window was never shown yet but is about to be.
    virtual void SetShowAtStart(bool Show) = 0;
    virtual bool AboutToBeShown() const = 0;

    // Asks for the paint box to be painted again (it calls BoxPaint).
    virtual void RepaintBox() = 0;

    // Whether there is a notification area to hide the window in.
    virtual bool TrayAvailable() const = 0;
    // The desktop's notification-icon call: add, modify or delete the icon.
    virtual bool NotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data) = 0;
    // The program's icon "MAINICON".
    virtual TIconHandle MainIcon() const = 0;
    // Opens the tray menu at the mouse cursor.
    virtual void PopupTrayMenu() = 0;
    // The check mark of the menu's "Clackwise anzeigen".
    virtual void SetShowWindowChecked(bool On) = 0;
    // The check mark of the menu's "Beim Anmelden starten" (a view without
    // that item ignores it).
    virtual void SetAutostartChecked(bool) {}

    // The one-second timer.
    virtual void SetTimerEnabled(bool Enabled) = 0;

    // The typing history's tray items: the check mark of "Verlauf
    // aufzeichnen", the question before "Verlauf löschen…" (true: delete),
    // and showing the history, whose folder is given in UTF-8.
    virtual void SetRecordHistoryChecked(bool) {}
    virtual bool ConfirmDeleteHistory() { return false; }
    virtual void ShowHistory(const std::string&) {}
    // The check mark of "Pausen vorschlagen".
    virtual void SetSuggestBreaksChecked(bool) {}

    // The figures of the form's Status() may have changed (a tick, a reset,
    // the window or the history switched): a view that publishes them looks.
    virtual void StatusChanged() {}
};

}  // namespace clackwise
