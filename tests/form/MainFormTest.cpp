// The form logic on its own: its sequences and handlers against a view that
// records what the form asks of the window, with the stand-in hook library
// and no display. The Qt window's own tests cover the same paths on screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageWindow.h"
#include "platform/TickClock.h"
#include "settings/Settings.h"
#include "tests/form/FormTestSupport.h"

namespace clackwise {
namespace {

using MainFormTest = test::TMainFormFixture;

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(MainFormTest, StartUpAppliesTheSettingsThenAddsTheIconCaptureAndTheTimer) {
    WriteSettingsText("[Clackwise]\nIgnoreModifiers=0\nZoom=25\nMax01=16\nMax10=500\nMax60=-7\n");
    TMainForm Form(View);
    Form.FormCreate(nullptr);

    EXPECT_THAT(View.TakeCalls(), ElementsAre("repaint", "notify 0", "timer on"));
    EXPECT_TRUE(View.ShowAtStart);
    EXPECT_FALSE(View.Checks[TFormCheck::CIgnoreModifiers]);
    EXPECT_FALSE(Form.GetMeter().IgnoreModifiers);
    EXPECT_EQ(View.Zoom, 10);
    EXPECT_EQ(Form.GetZoom(), 10);
    EXPECT_EQ(Form.GetMeter().KeyHead, 2047);
    EXPECT_EQ(View.Labels[TFormLabel::M01], "16");
    EXPECT_EQ(View.Labels[TFormLabel::M10], "500");
    EXPECT_EQ(View.Labels[TFormLabel::M60], "-7");
    EXPECT_EQ(View.Labels[TFormLabel::A01], "0");

    const TNotifyIconData& Icon = View.Notified.at(0);
    EXPECT_EQ(Icon.cbSize, 88u);
    EXPECT_EQ(Icon.hWnd, 0xC0FFEEu);
    EXPECT_EQ(Icon.uID, 2069u);
    EXPECT_EQ(Icon.uFlags,
              TNotifyIconFlags::Message | TNotifyIconFlags::Icon | TNotifyIconFlags::Tip);
    EXPECT_EQ(Icon.uCallbackMessage, 3093u);
    EXPECT_EQ(Icon.hIcon, 77u);
    EXPECT_STREQ(Icon.szTip, "Clackwise");

    EXPECT_TRUE(Form.GetKeyNotify().GetEnabled());
    EXPECT_EQ(Hook->InstallCalls, 1);
    EXPECT_EQ(Hook->InstallWindow, Form.GetKeyNotify().WindowHandle());
    EXPECT_EQ(Hook->InstallMessage, 1060u);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(MainFormTest, StartUpHiddenOnlyWhenThereIsATrayToComeBackFrom) {
    WriteSettingsText("[Clackwise]\nMinimized=1\n");
    for (const bool Tray : {true, false}) {
        View.Tray = Tray;
        TMainForm Form(View);
        Form.FormCreate(nullptr);
        EXPECT_EQ(View.ShowAtStart, !Tray) << Tray;
        Form.FormDestroy(nullptr);
    }
}

TEST_F(MainFormTest, AFailedHookInstallStopsTheStartUpBeforeTheTimer) {
    Hook->InstallResult = -1;
    TMainForm Form(View);
    EXPECT_THROW(Form.FormCreate(nullptr), EKbdNotifyError);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("repaint", "notify 0"));
    EXPECT_FALSE(Form.GetKeyNotify().GetEnabled());
}

TEST_F(MainFormTest, ShutDownStopsTheTimerCaptureAndIconThenWritesTheSettings) {
    WriteSettingsText("[Other]\r\nKeep=me\r\n");
    TMainForm Form(View);
    Form.FormCreate(nullptr);
    View.Visible = View.EverShown = true;
    Type(Form, 'A', 0x001E0001);
    Form.UpdateTimerTimer(nullptr);
    View.TakeCalls();

    Form.FormDestroy(nullptr);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("timer off", "notify 2"));
    EXPECT_EQ(Hook->UninstallCalls, 1);
    EXPECT_FALSE(Form.GetKeyNotify().GetEnabled());
    EXPECT_EQ(SettingsText(),
              "[Other]\r\nKeep=me\r\n[Clackwise]\r\nMinimized=0\r\nIgnoreModifiers=1\r\n"
              "Zoom=2\r\nMax01=60\r\nMax10=6\r\nMax60=1\r\n");
}

TEST_F(MainFormTest, TheSettingsRecordWhetherTheWindowWasVisibleOrAboutToBe) {
    struct Case {
        bool Visible, EverShown, ShowAtStart, Minimized;
    };
    for (const Case& C : {Case{true, true, true, false}, Case{false, true, true, true},
                          Case{false, false, true, false}, Case{false, false, false, true}}) {
        TMainForm Form(View);
        Form.FormCreate(nullptr);
        View.Visible = C.Visible;
        View.EverShown = C.EverShown;
        View.ShowAtStart = C.ShowAtStart;
        Form.FormDestroy(nullptr);
        EXPECT_EQ(ReadSettings().Minimized, C.Minimized)
            << C.Visible << C.EverShown << C.ShowAtStart;
    }
}

TEST_F(MainFormTest, TicksShowRatesTheTipAndRepaintOnlyAVisibleWindow) {
    TMainForm Form(View);
    Form.FormCreate(nullptr);
    View.TakeCalls();
    for (int i = 0; i < 3; ++i) Type(Form, 'A', 0x001E0001);
    Type(Form, 'A', 0xC01E0001u);  // a release
    Type(Form, 16, 0x002A0001);    // Shift, ignored
    Form.UpdateTimerTimer(nullptr);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("notify 1"));
    EXPECT_EQ(View.Labels[TFormLabel::A01], "180");
    EXPECT_EQ(View.Labels[TFormLabel::A10], "18");
    EXPECT_EQ(View.Labels[TFormLabel::A60], "3");
    EXPECT_EQ(View.Labels[TFormLabel::M01], "180");
    EXPECT_STREQ(View.Notified.back().szTip, "Clackwise\rMom: 180 / 18 / 3\rMax: 180 / 18 / 3");

    // A maximum that did not change keeps its label as it is.
    View.Labels[TFormLabel::M10] = "untouched";
    View.Visible = true;
    Form.UpdateTimerTimer(nullptr);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("notify 1", "repaint"));
    EXPECT_EQ(View.Labels[TFormLabel::M10], "untouched");

    // Unticking the box counts the modifiers too.
    View.Checks[TFormCheck::CIgnoreModifiers] = false;
    Form.CIgnoreModifiersClick(nullptr);
    Type(Form, 17, 0x001D0001);
    Form.UpdateTimerTimer(nullptr);
    EXPECT_EQ(View.Labels[TFormLabel::A10], "24");
    Form.FormDestroy(nullptr);
}

TEST_F(MainFormTest, ResetClearsTheMeterAndLabelsAndRepaintsOnlyWhenClicked) {
    TMainForm Form(View);
    Form.FormCreate(nullptr);
    Type(Form, 'A', 1);
    Form.UpdateTimerTimer(nullptr);
    ASSERT_EQ(View.Labels[TFormLabel::M01], "60");
    View.TakeCalls();
    Form.BResetClick(&View);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("repaint"));
    for (const auto& [Label, Text] : View.Labels) EXPECT_EQ(Text, "0");
    EXPECT_EQ(Form.GetMeter().Max01, 0);
    EXPECT_EQ(Form.GetMeter().SampleCount(), 0);
    EXPECT_EQ(Form.GetMeter().KeyHead, 2046) << "a reset leaves the log's head where it is";
    Form.BResetClick(nullptr);
    EXPECT_TRUE(View.TakeCalls().empty());
    Form.FormDestroy(nullptr);
}

TEST_F(MainFormTest, ZoomIsTakenAsTypedWithinItsLimit) {
    TMainForm Form(View);
    for (const auto& [Typed, Zoom] :
         std::vector<std::pair<int32_t, int32_t>>{{7, 7},
                                                  {0, 0},
                                                  {-5, -5},
                                                  {2147483647, TMainForm::ZoomLimit},
                                                  {-2147483647 - 1, -TMainForm::ZoomLimit}}) {
        View.Zoom = Typed;  // typed into the field, not yet brought into range
        Form.CZoomChange(nullptr);
        EXPECT_EQ(Form.GetZoom(), Zoom) << Typed;
    }
    EXPECT_EQ(View.TakeCalls().size(), 5u) << "every change repaints";
}

TEST_F(MainFormTest, TheTrayAndTheMinimizeButtonToggleTheWindow) {
    TMainForm Form(View);
    Form.FormCreate(nullptr);
    View.TakeCalls();
    Form.WMTrayIcon(2069, MouseMessage(TTrayMouse::LeftButtonDoubleClick));
    Form.WMTrayIcon(2069, MouseMessage(TTrayMouse::LeftButtonDoubleClick));
    Form.WMTrayIcon(2069, 513);  // other mouse messages do nothing
    Form.WMTrayIcon(2069, 514);
    Form.WMTrayIcon(2069, MouseMessage(TTrayMouse::RightButtonUp));
    EXPECT_THAT(View.TakeCalls(), ElementsAre("show", "hide", "menu"));

    // With no tray to come back from, the button minimises instead of hiding;
    // the toggle restores a minimised window.
    View.Tray = false;
    Form.BMinimizeClick(nullptr);
    Form.BMinimizeClick(nullptr);
    Form.BMinimizeClick(nullptr);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("show", "minimize", "show"));

    Form.BCloseClick(nullptr);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("close"));
    Form.FormDestroy(nullptr);
}

TEST_F(MainFormTest, AMinimisedWindowCountsAsNotShown) {
    TMainForm Form(View);
    Form.FormCreate(nullptr);
    View.Visible = View.EverShown = true;
    // Minimised from its title bar: the first double-click brings it back.
    View.Minimized = true;
    View.TakeCalls();
    Form.WMTrayIcon(2069, MouseMessage(TTrayMouse::LeftButtonDoubleClick));
    EXPECT_THAT(View.TakeCalls(), ElementsAre("show"));
    EXPECT_TRUE(View.WindowShown());

    // Minimised by the button while there was no tray, which has turned up since.
    View.Tray = false;
    Form.BMinimizeClick(nullptr);
    View.Tray = true;
    Form.WMTrayIcon(2069, MouseMessage(TTrayMouse::LeftButtonDoubleClick));
    EXPECT_THAT(View.TakeCalls(), ElementsAre("minimize", "show"));
    EXPECT_TRUE(View.WindowShown());

    // The menu's item restores it the same way.
    View.Minimized = true;
    Form.BMinimizeClick(nullptr);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("show"));

    // A minimised window is still recorded as not hidden at exit.
    View.Minimized = true;
    Form.FormDestroy(nullptr);
    EXPECT_FALSE(ReadSettings().Minimized);
}

TEST_F(MainFormTest, TheMenusCheckMarkFollowsTheWindow) {
    TMainForm Form(View);
    struct Case {
        bool Visible, Minimized, Checked;
    };
    for (const Case& C : {Case{true, false, true}, Case{false, false, false},
                          Case{true, true, false}, Case{true, false, true}}) {
        View.Visible = C.Visible;
        View.Minimized = C.Minimized;
        Form.IconPopupPopup(nullptr);
        EXPECT_EQ(View.MenuChecked, C.Checked) << C.Visible << C.Minimized;
    }
}

TEST_F(MainFormTest, KeystrokesReachTheMeterThroughTheComponentsWindow) {
    TMainForm Form(View);
    Form.FormCreate(nullptr);
    const TWindowHandle Window = Form.GetKeyNotify().WindowHandle();
    EXPECT_EQ(SendMessage(Window, 1060, 'A', 0x001E0001), 0);
    EXPECT_EQ(SendMessage(Window, 1060, 'A', 0xC01E0001u), 0);
    EXPECT_EQ(SendMessage(Window, 1061, 'A', 0x001E0001), 0);  // not a keyboard message
    EXPECT_EQ(Form.GetMeter().CountWithin(GetTickCount(), 1000), 1);
    Form.FormDestroy(nullptr);
}

TEST_F(MainFormTest, HiddenAndIdleTheTimerSleepsUntilAKeyOrTheWindowWakesIt) {
    TMainForm Form(View);
    Form.FormCreate(nullptr);
    View.TakeCalls();
    // Shown, it ticks on; hidden with a keystroke in the last minute too.
    View.Visible = true;
    Form.UpdateTimerTimer(nullptr);
    View.Visible = false;
    Type(Form, 'A', 0x001E0001);
    Form.UpdateTimerTimer(nullptr);
    EXPECT_FALSE(Form.Sleeping());
    EXPECT_THAT(View.TakeCalls(), ElementsAre("notify 1", "repaint", "notify 1"));

    // A minute later nothing is left to count: the tip says so and the timer stops.
    SetTickCountOffset(61000);
    Form.UpdateTimerTimer(nullptr);
    EXPECT_TRUE(Form.Sleeping());
    EXPECT_THAT(View.TakeCalls(), ElementsAre("notify 1", "timer off"));
    EXPECT_STREQ(View.Notified.back().szTip, "Clackwise\rMom: 0 / 0 / 0\rMax: 60 / 6 / 1");
    const int32_t Samples = Form.GetMeter().SampleCount();

    // Ten minutes on, a keystroke wakes it: the missed seconds are zero samples.
    SetTickCountOffset(61000 + 600500);
    Type(Form, 'A', 0x001E0001);
    EXPECT_FALSE(Form.Sleeping());
    EXPECT_THAT(View.TakeCalls(), ElementsAre("timer on"));
    EXPECT_EQ(Form.GetMeter().SampleCount(), Samples + 600);
    EXPECT_EQ(Form.GetMeter().History()[2047].Rate01, 0);
    Form.UpdateTimerTimer(nullptr);
    EXPECT_EQ(View.Labels[TFormLabel::A01], "60");

    // Asleep again, showing the window wakes it too.
    SetTickCountOffset(61000 + 600500 + 61000);
    Form.UpdateTimerTimer(nullptr);
    ASSERT_TRUE(Form.Sleeping());
    View.TakeCalls();
    Form.WMTrayIcon(2069, MouseMessage(TTrayMouse::LeftButtonDoubleClick));
    EXPECT_FALSE(Form.Sleeping());
    EXPECT_THAT(View.TakeCalls(), ElementsAre("timer on", "show"));
    SetTickCountOffset(0);
    Form.FormDestroy(nullptr);
}

// Started again in its folder, the program shows this window instead: it
// comes to the front whether hidden (its timer woken), minimised or shown.
TEST_F(MainFormTest, AnotherStartHereBringsTheWindowToTheFront) {
    TMainForm Form(View);
    Form.FormCreate(nullptr);
    SetTickCountOffset(61000);
    Form.UpdateTimerTimer(nullptr);
    ASSERT_TRUE(Form.Sleeping());
    View.TakeCalls();
    Form.AnotherStartHere(nullptr);
    EXPECT_FALSE(Form.Sleeping());
    EXPECT_THAT(View.TakeCalls(), ElementsAre("timer on", "show"));
    for (const bool Minimized : {true, false}) {
        View.Minimized = Minimized;
        Form.AnotherStartHere(nullptr);
        EXPECT_THAT(View.TakeCalls(), ElementsAre("show")) << Minimized;
        EXPECT_TRUE(View.WindowShown());
    }
    SetTickCountOffset(0);
    Form.FormDestroy(nullptr);
}

}  // namespace
}  // namespace clackwise
