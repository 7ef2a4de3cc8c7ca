// TMainForm, the program's one window, without its toolkit: it owns the
// meter, the keyboard component and the tray record, runs the start-up and
// shut-down sequences and handles every event. It reads and changes the
// window only through its view, which the toolkit's main window implements
// and which calls the handlers below (each inside the application's guard).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "capture/PlonqKbdNtfy.h"
#include "history/BreakNudge.h"
#include "history/HistoryRecording.h"
#include "meter/RateMeter.h"
#include "platform/Canvas.h"
#include "platform/NotifyIcon.h"
#include "platform/StatusFigures.h"
#include "ui/MainFormView.h"

namespace clackwise {

// The object an event came from; the handlers only ask whether there is one.
using TSender = const void*;

class TMainForm {
  public:
    // The zoom the graph is given stays within this, so its pixel arithmetic
    // cannot overflow; beyond it every zoom looks the same.
    static constexpr int32_t ZoomLimit = 1000000;
    static constexpr uint32_t TrayIconId = 2069;

    explicit TMainForm(TMainFormView& View);
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // The start-up and shut-down sequences; the view runs them once each.
    void FormCreate(TSender Sender);
    void FormDestroy(TSender Sender);

    void BMinimizeClick(TSender Sender);
    void BCloseClick(TSender Sender);
    void CxxClick(TSender Sender);
    void CZoomChange(TSender Sender);
    void CIgnoreModifiersClick(TSender Sender);
    void KeyNotifyKeyboardMessage(TPlonqKeyboardNotify* Sender, int32_t Key, int32_t lParam,
                                  bool& fDiscard);
    void UpdateTimerTimer(TSender Sender);
    void BResetClick(TSender Sender);
    // Draws the graph onto the paint box's canvas, already cleared to its size.
    void BoxPaint(TSender Sender, TCanvas& Canvas);
    void WMTrayIcon(uint32_t wParam, uint32_t lParam);
    void IconPopupPopup(TSender Sender);
    // "Beim Anmelden starten": the login starts Clackwise in this folder, or no longer.
    void MAutostartClick(TSender Sender);
    // The program was started again in this folder: the window comes to the
    // front, restored if it was hidden or minimised.
    void AnotherStartHere(TSender Sender);

    // The typing history's tray items: "Verlauf anzeigen…", "Verlauf
    // aufzeichnen" (on and off, kept beside the history) and "Verlauf
    // löschen…" (this machine's, after the view's question).
    void MShowHistoryClick(TSender Sender);
    void MRecordHistoryClick(TSender Sender);
    void MDeleteHistoryClick(TSender Sender);
    const history::THistoryRecording& GetHistory() const { return History_; }
    // "Pausen vorschlagen": the nudge to pause on and off, kept beside the
    // history (off until chosen).
    void MSuggestBreaksClick(TSender Sender);
    const history::TBreakNudge& GetBreaks() const { return Breaks_; }

    // Shut-down step 4 alone, for an exit that bypasses the window's
    // destruction (the display lost): errors go to standard error.
    void SaveSettingsOnExit() noexcept;

    const TRateMeter& GetMeter() const { return Meter_; }
    int32_t GetZoom() const { return Zoom_; }
    const TNotifyIconData& GetIconData() const { return IconData_; }
    TPlonqKeyboardNotify& GetKeyNotify() { return KeyNotify_; }

    // What the status interface offers: the six numbers as the labels show
    // them, whether the window is shown and the history records, and today's
    // totals from this machine's history (read again when a minute began
    // since the last read, or the history was switched or deleted).
    TStatusFigures Status();

    // True while the timer sleeps: the window is hidden and the last minute
    // held no keystroke, so every tick would only add a zero sample.
    bool Sleeping() const { return Asleep_; }

  private:
    void WriteSettingsFile();
    // Adds the samples the sleeping timer missed up to Now and starts it again.
    void WakeUp(uint32_t Now);
    // Tells the user once, beside the tray icon, when the keyboard component
    // stops seeing every key, and again at each change.
    void CheckCoverage();
    void ShowLabel(TFormLabel Label, int32_t Value);
    // A problem of the history, told once beside the tray icon.
    void ShowHistoryNotice();
    void ShowNotice(const char* Title, const std::string& Text);
    void ReadToday(int64_t NowMs);

    TMainFormView& View_;
    TPlonqKeyboardNotify KeyNotify_;
    TNotifyIconData IconData_;
    TRateMeter Meter_;
    int32_t Zoom_ = 0;
    bool Asleep_ = false;
    int32_t Coverage_ = 0;
    // Records minutes of typing into this machine's history file, if chosen.
    history::THistoryRecording History_;
    // The numbers the labels show, by TFormLabel.
    int32_t Shown_[6] = {};
    // Today's totals and the minute (of the wall clock) they were read in.
    int64_t TodayCharacters_ = 0;
    int32_t TodayActiveMinutes_ = 0;
    int64_t TodayReadMinute_ = INT64_MIN;
    int64_t SampleMinute_ = INT64_MIN;  // of the latest sample the history took
    // The nudge to pause and the file its settings are kept in.
    history::TBreakNudge Breaks_;
    const std::filesystem::path BreaksFile_;
};

}  // namespace clackwise
