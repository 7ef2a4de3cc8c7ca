#include "ui/MainForm.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "history/HistoryReader.h"
#include "i18n/Translate.h"
#include "platform/Autostart.h"
#include "platform/DataFolder.h"
#include "platform/Guard.h"
#include "platform/MessageWindow.h"
#include "platform/ProgramLog.h"
#include "platform/TickClock.h"
#include "platform/WallClock.h"
#include "plonqkhlib/HookInterface.h"
#include "settings/Settings.h"
#include "ui/Graph.h"
#include "ui/TrayTip.h"

namespace clackwise {

namespace {

// The meter filters the library's own codes.
static_assert(KeyShift == PLONQKHLIB_VK_SHIFT && KeyControl == PLONQKHLIB_VK_CONTROL &&
              KeyAlt == PLONQKHLIB_VK_MENU);

void CopyText(char* To, size_t Size, const char* Text) {
    std::snprintf(To, Size, "%s", Text);
}

}  // namespace

TMainForm::TMainForm(TMainFormView& FormView)
    : View_(FormView),
      History_(UserDataFolder(), history::ThisMachine(), LocalUtcOffsetMinutes),
      BreaksFile_(history::BreaksFileIn(History_.Folder(), history::ThisMachine())) {
    KeyNotify_.OnKeyboardMessage = [this](TPlonqKeyboardNotify* Sender, int32_t Key, int32_t lParam,
                                          bool& fDiscard) {
        Guarded([&] { KeyNotifyKeyboardMessage(Sender, Key, lParam, fDiscard); });
    };
}

void TMainForm::FormCreate(TSender) {
    BResetClick(nullptr);

    RemoveStaleSettingsFiles();
    const TSettings Stored = ReadSettings();
    View_.SetShowAtStart(!Stored.Minimized);
    // Hidden with no tray to bring it back, the window would be out of reach
    // for good.
    if (Stored.Minimized && !View_.TrayAvailable()) {
        LogLine("no system tray to start hidden in; showing the window");
        View_.SetShowAtStart(true);
    }
    View_.SetChecked(TFormCheck::CIgnoreModifiers, Stored.IgnoreModifiers);
    View_.SetZoomValue(Stored.Zoom);
    Meter_.Max01 = Stored.Max01;
    ShowLabel(TFormLabel::M01, Meter_.Max01);
    Meter_.Max10 = Stored.Max10;
    ShowLabel(TFormLabel::M10, Meter_.Max10);
    Meter_.Max60 = Stored.Max60;
    ShowLabel(TFormLabel::M60, Meter_.Max60);

    CIgnoreModifiersClick(this);
    CZoomChange(this);

    Meter_.KeyHead = TRateMeter::KeySlots - 1;

    IconData_.cbSize = 88;
    IconData_.hWnd = View_.WindowHandle();
    IconData_.uID = TrayIconId;
    IconData_.uFlags = TNotifyIconFlags::Message | TNotifyIconFlags::Icon | TNotifyIconFlags::Tip;
    IconData_.uCallbackMessage = FirstUserMessage + TrayIconId;
    IconData_.hIcon = View_.MainIcon();
    InitTrayTip(IconData_.szTip);
    View_.NotifyIcon(TNotifyIconMessage::Add, IconData_);

    History_.Start(WallClockMs());
    View_.SetRecordHistoryChecked(History_.Recording());
    ShowHistoryNotice();
    std::string BreaksNotice;
    Breaks_.SetSettings(history::ReadBreakSettings(BreaksFile_, BreaksNotice));
    View_.SetSuggestBreaksChecked(Breaks_.Settings().Suggest);
    ShowNotice(Tr("Clackwise: Pausen"), BreaksNotice);

    KeyNotify_.SetEnabled(true);
    CheckCoverage();

    View_.SetTimerEnabled(true);
    View_.StatusChanged();
}

void TMainForm::CheckCoverage() {
    const int32_t Now = KeyNotify_.Coverage();
    if (Now == Coverage_) return;
    Coverage_ = Now;
    if (Coverage_ == PLONQKHLIB_COVERAGE_ALL) return;
    TNotifyIconData Notice = IconData_;
    Notice.uFlags = TNotifyIconFlags::Info;
    CopyText(Notice.szInfoTitle, sizeof Notice.szInfoTitle, Tr("Clackwise sieht nicht jede Taste"));
    CopyText(Notice.szInfo, sizeof Notice.szInfo,
             Coverage_ == PLONQKHLIB_COVERAGE_X11_ONLY
                 ? Tr("In dieser Wayland-Sitzung zählt Clackwise nur, was in X11-Programme getippt "
                      "wird. Alle Tasten zählt es mit dem Tastenhelfer clackwise-keyhelper: siehe "
                      "README, Abschnitt „Wayland“.")
                 : Tr("Der Tastenhelfer clackwise-keyhelper findet keine Tastatur, also zählt "
                      "Clackwise nichts. Siehe README, Abschnitt „Wayland“."));
    View_.NotifyIcon(TNotifyIconMessage::Modify, Notice);
}

void TMainForm::FormDestroy(TSender) {
    View_.SetTimerEnabled(false);
    if (Asleep_) {
        Asleep_ = false;
        SetWakeOnPost(false);
    }
    // First, so that an error in a later step cannot lose the minute in
    // progress; no keystroke is handled during the sequence.
    History_.Stop();
    KeyNotify_.SetEnabled(false);
    View_.NotifyIcon(TNotifyIconMessage::Delete, IconData_);
    WriteSettingsFile();
}

void TMainForm::WriteSettingsFile() {
    TSettings Values;
    // Ended before the loop could show it (during a start-up message box),
    // the window counts as shown if it was about to be.
    Values.Minimized = !View_.WindowVisible() && !View_.AboutToBeShown();
    Values.IgnoreModifiers = Meter_.IgnoreModifiers;
    Values.Zoom = Zoom_;
    Values.Max01 = Meter_.Max01;
    Values.Max10 = Meter_.Max10;
    Values.Max60 = Meter_.Max60;
    WriteSettings(Values);
}

void TMainForm::SaveSettingsOnExit() noexcept {
    History_.Stop();
    try {
        WriteSettingsFile();
    } catch (...) {
        LogLine(CurrentExceptionMessage());
    }
}

void TMainForm::ShowLabel(TFormLabel Label, int32_t Value) {
    Shown_[static_cast<int>(Label)] = Value;
    View_.SetLabelText(Label, std::to_string(Value));
}

TStatusFigures TMainForm::Status() {
    ReadToday(WallClockMs());
    const auto Of = [this](TFormLabel Label) { return Shown_[static_cast<int>(Label)]; };
    TStatusFigures Figures;
    Figures.Rate01 = Of(TFormLabel::A01);
    Figures.Rate10 = Of(TFormLabel::A10);
    Figures.Rate60 = Of(TFormLabel::A60);
    Figures.Max01 = Of(TFormLabel::M01);
    Figures.Max10 = Of(TFormLabel::M10);
    Figures.Max60 = Of(TFormLabel::M60);
    Figures.WindowShown = View_.WindowShown();
    Figures.HistoryRecording = History_.Recording();
    Figures.TodayCharacters = TodayCharacters_;
    Figures.TodayActiveMinutes = TodayActiveMinutes_;
    return Figures;
}

void TMainForm::ReadToday(int64_t NowMs) {
    // Minutes are written when they end, so the totals change at most once a
    // minute: one read a minute, and none while nobody asks.
    const int64_t Minute = history::FloorDiv(NowMs, 60000);
    if (Minute == TodayReadMinute_) return;
    TodayReadMinute_ = Minute;
    const int64_t Seconds = history::FloorDiv(NowMs, 1000);
    const int32_t Today = history::LocalDay(Seconds, LocalUtcOffsetMinutes(Seconds));
    // This machine's file alone, read as any other: defensively, with a bound.
    history::TReadOptions Options;
    Options.OnlyFile = History_.File();
    const std::vector<history::TDayRecord> Days =
        history::THistoryReader::Open(History_.Folder(), Options).Days(Today, Today);
    TodayCharacters_ = Days.empty() ? 0 : Days.front().Chars;
    TodayActiveMinutes_ =
        Days.empty()
            ? 0
            : static_cast<int32_t>(std::min<int64_t>(Days.front().ActiveSeconds / 60, 1440));
}

void TMainForm::BMinimizeClick(TSender) {
    // A minimised window is out of sight too: the toggle brings it back
    // rather than withdrawing it.
    if (!View_.WindowShown()) {
        if (Asleep_) WakeUp(GetTickCount());
        View_.ShowWindow();
    } else if (View_.TrayAvailable()) {
        View_.HideWindow();  // its taskbar entry goes with it; the tray icon brings it back
    } else {
        // Hidden with no tray icon, nothing could bring it back: keep it on
        // the taskbar instead.
        View_.MinimizeWindow();
    }
    View_.StatusChanged();
}

void TMainForm::BCloseClick(TSender) {
    View_.CloseWindow();
}

void TMainForm::CxxClick(TSender) {
    View_.RepaintBox();
}

void TMainForm::CZoomChange(TSender) {
    Zoom_ = std::clamp(View_.ZoomValue(), -ZoomLimit, ZoomLimit);
    View_.RepaintBox();
}

void TMainForm::CIgnoreModifiersClick(TSender) {
    Meter_.IgnoreModifiers = View_.Checked(TFormCheck::CIgnoreModifiers);
}

void TMainForm::KeyNotifyKeyboardMessage(TPlonqKeyboardNotify*, int32_t Key, int32_t lParam,
                                         bool&) {
    // fDiscard stays false: every keystroke goes on to its application. It
    // counts at its own time, however late the message was delivered.
    const uint32_t Time = GetMessageTime();
    if (Asleep_) WakeUp(Time);
    if (Meter_.KeyboardMessage(Key, lParam, Time)) {
        // Dated by the wall clock, as long ago as the message is old.
        const uint32_t Age = std::min<uint32_t>(GetTickCount() - Time, 60000);
        const int64_t WallMs = WallClockMs() - Age;
        if (History_.Recording()) History_.Keystroke(WallMs, IsCorrection(lParam));
        Breaks_.Keystroke(WallMs);
    }
}

void TMainForm::UpdateTimerTimer(TSender) {
    // The hook library may hold keystrokes back briefly to read them in
    // batches, each with its own time: the sample closes the second that
    // ended that long ago, so every keystroke counts in its own second.
    const uint32_t Lag = KeyNotify_.SampleLag();
    const TTickResult Sample = Meter_.Tick(GetTickCount() - Lag);
    ShowLabel(TFormLabel::A01, Sample.Rate01);
    ShowLabel(TFormLabel::A10, Sample.Rate10);
    ShowLabel(TFormLabel::A60, Sample.Rate60);
    if (Sample.Max01Changed) ShowLabel(TFormLabel::M01, Meter_.Max01);
    if (Sample.Max10Changed) ShowLabel(TFormLabel::M10, Meter_.Max10);
    if (Sample.Max60Changed) ShowLabel(TFormLabel::M60, Meter_.Max60);
    BuildTrayTip(IconData_.szTip, Sample.Rate01, Sample.Rate10, Sample.Rate60, Meter_.Max01,
                 Meter_.Max10, Meter_.Max60);
    View_.NotifyIcon(TNotifyIconMessage::Modify, IconData_);
    CheckCoverage();
    // Only between bursts, never while keys come.
    if (Breaks_.Due(WallClockMs()))
        ShowNotice(Tr("Clackwise: Zeit für eine Pause"),
                   TrFormat("Sie tippen seit %s min ohne eine Pause von %s min. Vielleicht "
                            "stehen Sie kurz auf und sehen in die Ferne.",
                            {std::to_string(Breaks_.Settings().TypingMinutes),
                             std::to_string(Breaks_.Settings().PauseMinutes)}));
    if (History_.Recording()) {
        const int64_t SampleMs = WallClockMs() - Lag;
        History_.Sample(SampleMs, Sample.Rate01, Sample.Rate10, Sample.Rate60);
        ShowHistoryNotice();
        // A sample in a new minute has just had the last one written: today's
        // totals are read again, even if a reader looked earlier this minute.
        if (const int64_t Minute = history::FloorDiv(SampleMs, 60000); Minute != SampleMinute_) {
            SampleMinute_ = Minute;
            TodayReadMinute_ = INT64_MIN;
        }
    }
    if (View_.WindowVisible()) {
        View_.RepaintBox();
    } else if (!Meter_.AnyWithinMinute(Meter_.LastTick())) {
        // Hidden and idle: nothing changes until a key is pressed or the
        // window is shown, so the timer stops waking the program; the
        // tooltip's zero rates stay true meanwhile.
        Asleep_ = true;
        View_.SetTimerEnabled(false);
        SetWakeOnPost(true);
    }
    View_.StatusChanged();
}

void TMainForm::WakeUp(uint32_t Now) {
    Asleep_ = false;
    SetWakeOnPost(false);
    const uint32_t Since = Now - Meter_.LastTick();
    if (static_cast<int32_t>(Since) > 0) Meter_.AddIdleTicks(Since / 1000);
    View_.SetTimerEnabled(true);
}

void TMainForm::BResetClick(TSender Sender) {
    // Keystrokes typed before the click may still be on their way.
    Meter_.Reset(GetTickCount());
    for (TFormLabel Label : {TFormLabel::A01, TFormLabel::M01, TFormLabel::A10, TFormLabel::M10,
                             TFormLabel::A60, TFormLabel::M60})
        ShowLabel(Label, 0);
    if (Sender) View_.RepaintBox();
    View_.StatusChanged();
}

void TMainForm::BoxPaint(TSender, TCanvas& Canvas) {
    DrawGraph(Canvas, Meter_,
              TGraphSeries{View_.Checked(TFormCheck::C01), View_.Checked(TFormCheck::C10),
                           View_.Checked(TFormCheck::C60)},
              Zoom_);
}

void TMainForm::WMTrayIcon(uint32_t, uint32_t lParam) {
    if (lParam == MouseMessage(TTrayMouse::LeftButtonDoubleClick))
        BMinimizeClick(this);
    else if (lParam == MouseMessage(TTrayMouse::RightButtonUp))
        View_.PopupTrayMenu();
}

void TMainForm::AnotherStartHere(TSender) {
    if (Asleep_) WakeUp(GetTickCount());
    View_.ShowWindow();
    View_.StatusChanged();
}

void TMainForm::IconPopupPopup(TSender) {
    View_.SetShowWindowChecked(View_.WindowShown());
    View_.SetAutostartChecked(AutostartEnabled());
    View_.SetRecordHistoryChecked(History_.Recording());
    View_.SetSuggestBreaksChecked(Breaks_.Settings().Suggest);
}

void TMainForm::MAutostartClick(TSender) {
    // The current folder, where the settings file is: the login starts it there.
    // A refusal leaves the item showing what is (the toolkit has ticked it).
    try {
        SetAutostart(!AutostartEnabled(), std::filesystem::current_path());
    } catch (...) {
        View_.SetAutostartChecked(AutostartEnabled());
        throw;
    }
    View_.SetAutostartChecked(AutostartEnabled());
}

void TMainForm::MShowHistoryClick(TSender) {
    std::error_code Error;
    std::filesystem::create_directories(History_.Folder(), Error);
    const std::u8string Folder = History_.Folder().u8string();
    View_.ShowHistory(std::string(Folder.begin(), Folder.end()));
}

void TMainForm::MRecordHistoryClick(TSender) {
    History_.SetRecording(!History_.Recording(), WallClockMs());
    View_.SetRecordHistoryChecked(History_.Recording());
    ShowHistoryNotice();
    TodayReadMinute_ = INT64_MIN;
    View_.StatusChanged();
}

void TMainForm::MDeleteHistoryClick(TSender) {
    if (!View_.ConfirmDeleteHistory()) return;
    History_.DeleteHistory();
    ShowHistoryNotice();
    TodayReadMinute_ = INT64_MIN;
    View_.StatusChanged();
}

void TMainForm::MSuggestBreaksClick(TSender) {
    Breaks_.SetSuggest(!Breaks_.Settings().Suggest);
    std::string Notice;
    // The choice holds for this run even when the file cannot keep it.
    history::WriteBreakChoice(BreaksFile_, Breaks_.Settings().Suggest, Notice);
    View_.SetSuggestBreaksChecked(Breaks_.Settings().Suggest);
    ShowNotice(Tr("Clackwise: Pausen"), Notice);
}

void TMainForm::ShowHistoryNotice() {
    ShowNotice(Tr("Clackwise: Verlauf"), History_.TakeNotice());
}

void TMainForm::ShowNotice(const char* Title, const std::string& Text) {
    if (Text.empty()) return;
    TNotifyIconData Notice = IconData_;
    Notice.uFlags = TNotifyIconFlags::Info;
    CopyText(Notice.szInfoTitle, sizeof Notice.szInfoTitle, Title);
    CopyText(Notice.szInfo, sizeof Notice.szInfo, Text.c_str());
    View_.NotifyIcon(TNotifyIconMessage::Modify, Notice);
}

}  // namespace clackwise
