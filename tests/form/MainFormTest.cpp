// The form logic on its own: its sequences and handlers against a view that
// records what the form asks of the window, with the stand-in hook library
// and no display. The Qt window's own tests cover the same paths on screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/plonqkhlib.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "platform/TickClock.h"
#include "settings/Settings.h"
#include "tests/capture/TestHookLibrary.h"
#include "ui/MainForm.h"
#include "ui/MainFormView.h"

namespace clackwise {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Keeps the state a window would have and a log of the calls that change
// more than a value (showing, the tray, the timer, painting).
class TRecordingView : public TMainFormView {
  public:
    std::map<TFormLabel, std::string> Labels;
    std::map<TFormCheck, bool> Checks{{TFormCheck::C01, false},
                                      {TFormCheck::C10, true},
                                      {TFormCheck::C60, true},
                                      {TFormCheck::CIgnoreModifiers, true}};
    int32_t Zoom = 2;
    bool Visible = false;
    bool Minimized = false;
    bool ShowAtStart = true;
    bool EverShown = false;
    bool Tray = true;
    bool MenuChecked = false;
    std::vector<std::string> Calls;
    std::vector<TNotifyIconData> Notified;

    void SetLabelText(TFormLabel Label, const std::string& Text) override { Labels[Label] = Text; }
    bool Checked(TFormCheck Check) const override { return Checks.at(Check); }
    void SetChecked(TFormCheck Check, bool On) override { Checks[Check] = On; }
    int32_t ZoomValue() const override { return Zoom; }
    void SetZoomValue(int32_t Value) override { Zoom = std::clamp(Value, 1, 10); }
    bool WindowShown() const override { return Visible && !Minimized; }
    bool WindowVisible() const override { return Visible; }
    void ShowWindow() override {
        Calls.push_back("show");
        Visible = EverShown = true;
        Minimized = false;
    }
    void HideWindow() override {
        Calls.push_back("hide");
        Visible = false;
    }
    void MinimizeWindow() override {
        Calls.push_back("minimize");
        Minimized = true;
    }
    void CloseWindow() override { Calls.push_back("close"); }
    uintptr_t WindowHandle() const override { return 0xC0FFEE; }
    void SetShowAtStart(bool Show) override { ShowAtStart = Show; }
    bool AboutToBeShown() const override { return !EverShown && ShowAtStart; }
    void RepaintBox() override { Calls.push_back("repaint"); }
    bool TrayAvailable() const override { return Tray; }
    bool NotifyIcon(uint32_t Message, const TNotifyIconData& Data) override {
        Calls.push_back("notify " + std::to_string(Message));
        Notified.push_back(Data);
        return true;
    }
    TIconHandle MainIcon() const override { return 77; }
    void PopupTrayMenu() override { Calls.push_back("menu"); }
    void SetShowWindowChecked(bool On) override { MenuChecked = On; }
    void SetTimerEnabled(bool Enabled) override {
        Calls.push_back(Enabled ? "timer on" : "timer off");
    }

    std::vector<std::string> TakeCalls() { return std::exchange(Calls, {}); }
};

class MainFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Dir = std::filesystem::temp_directory_path() /
              ("clackwise-form-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
        Previous = std::filesystem::current_path();
        std::filesystem::current_path(Dir);
        SetMessageBoxHandler([this](const std::string& Text, const std::string&, TMessageBoxIcon) {
            Messages.push_back(Text);
        });
        const std::string Library = std::string(TEST_HOOKLIB_DIR) + "/full";
        plonqkhlib::LoadHookLibrary(Library);
        void* Handle = dlopen((Library + "/libplonqkhlib.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(Handle, nullptr);
        Hook = reinterpret_cast<TestHookRecord* (*)()>(dlsym(Handle, "TestHookState"))();
        dlclose(Handle);
        *Hook = TestHookRecord{};
    }
    void TearDown() override {
        plonqkhlib::FreeHookLibrary();
        SetMessageBoxHandler({});
        std::filesystem::current_path(Previous);
        std::filesystem::remove_all(Dir);
    }

    void WriteSettingsText(const std::string& Text) { std::ofstream("Clackwise.ini") << Text; }
    std::string SettingsText() {
        std::stringstream Text;
        Text << std::ifstream("Clackwise.ini").rdbuf();
        return Text.str();
    }
    void Type(TMainForm& Form, int32_t Key, uint32_t Flags) {
        bool Discard = false;
        Form.KeyNotifyKeyboardMessage(nullptr, Key, static_cast<int32_t>(Flags), Discard);
        EXPECT_FALSE(Discard);
    }

    std::filesystem::path Dir, Previous;
    std::vector<std::string> Messages;
    TestHookRecord* Hook = nullptr;
    TRecordingView View;
};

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
    EXPECT_EQ(Icon.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    EXPECT_EQ(Icon.uCallbackMessage, 3093u);
    EXPECT_EQ(Icon.hIcon, 77u);
    EXPECT_STREQ(Icon.szTip, "Clackwise");

    EXPECT_TRUE(Form.GetKeyNotify().GetEnabled());
    EXPECT_EQ(Hook->InstallCalls, 1);
    EXPECT_EQ(Hook->InstallWindow, Form.GetKeyNotify().WindowHandle());
    EXPECT_EQ(Hook->InstallMessage, 1060u);
    EXPECT_TRUE(Messages.empty());
}

// Writes that were killed half way leave their temporary files beside the
// settings file; the next start-up removes exactly those: this program's
// names, the user's own files, with no live writer holding them.
TEST_F(MainFormTest, StartUpRemovesOnlyStaleTemporaryFilesOfKilledWrites) {
    WriteSettingsText("[Clackwise]\nZoom=4\n[Other]\n" + std::string(4 << 20, 'x') + "\n");
    // Writers killed at random moments of their write.
    for (int Round = 0; Round < 12; ++Round) {
        const pid_t Writer = fork();
        ASSERT_GE(Writer, 0);
        if (Writer == 0) {
            for (int32_t I = 0;; ++I) {
                try {
                    WriteSettings(TSettings{.Zoom = 4, .Max01 = I});
                } catch (...) {
                    _exit(1);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * Round));
        kill(Writer, SIGKILL);
        waitpid(Writer, nullptr, 0);
    }
    const pid_t Dead = fork();
    ASSERT_GE(Dead, 0);
    if (Dead == 0) _exit(0);
    waitpid(Dead, nullptr, 0);
    const std::string D = std::to_string(Dead);
    for (const std::string& Name :
         {"Clackwise.ini.tmp" + D + ".0.1a2b3c", "Clackwise.ini.tmp" + D + ".1f.0"})
        std::ofstream(Name) << "stale";

    // Not this program's, or not stale.
    const std::vector<std::string> Kept = {"Clackwise.ini.tmp" + D,
                                           "Clackwise.ini.tmp" + D + ".0.1234567",
                                           "Clackwise.ini.tmp" + D + ".0.1A",
                                           "Clackwise.ini.tmp" + D + ".0.1.bak",
                                           "Clackwise.ini.tmp-" + D + ".0.1",
                                           "Clackwise.ini.tmp0" + D + ".0.1",
                                           "clackwise.ini.tmp" + D + ".0.1",
                                           "Other.ini.tmp" + D + ".0.1",
                                           "Clackwise.ini.bak",
                                           "Clackwise.ini.tmp" + D + ".2.1",
                                           "Clackwise.ini.tmp" + D + ".3.1",
                                           "Clackwise.ini.tmp" + D + ".4.1",
                                           "notes.txt"};
    for (const std::string& Name : Kept) std::ofstream(Name) << "keep";
    std::filesystem::remove(Kept[9]);
    std::filesystem::create_directory(Kept[9]);
    std::filesystem::remove(Kept[10]);
    std::filesystem::create_symlink("notes.txt", Kept[10]);
    const bool AsRoot = geteuid() == 0;
    if (AsRoot) {
        ASSERT_EQ(chown(Kept[11].c_str(), 65534, 65534), 0);  // another user's
    }
    // A live writer holds its temporary file locked while it writes.
    int Ready[2];
    ASSERT_EQ(pipe(Ready), 0);
    const pid_t Live = fork();
    ASSERT_GE(Live, 0);
    const std::string Held = "Clackwise.ini.tmp" + D + ".5.1";
    if (Live == 0) {
        const int Fd = open(Held.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (Fd < 0 || flock(Fd, LOCK_EX) != 0) _exit(1);
        [[maybe_unused]] const ssize_t Said = write(Ready[1], "r", 1);
        pause();
        _exit(0);
    }
    char Byte = 0;
    ASSERT_EQ(read(Ready[0], &Byte, 1), 1);

    {
        TMainForm Form(View);
        Form.FormCreate(nullptr);
        EXPECT_EQ(Form.GetZoom(), 4);
    }
    kill(Live, SIGKILL);
    waitpid(Live, nullptr, 0);
    close(Ready[0]);
    close(Ready[1]);

    std::vector<std::string> Expected = Kept;
    if (!AsRoot) Expected.erase(Expected.begin() + 11);
    Expected.push_back(Held);
    Expected.push_back("Clackwise.ini");
    std::sort(Expected.begin(), Expected.end());
    std::vector<std::string> Left;
    for (const auto& Entry : std::filesystem::directory_iterator("."))
        Left.push_back(Entry.path().filename().string());
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Left, Expected);
    EXPECT_EQ(std::filesystem::read_symlink(Kept[10]), "notes.txt");
    EXPECT_EQ(ReadSettings().Zoom, 4);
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
    Form.WMTrayIcon(2069, WM_LBUTTONDBLCLK);
    Form.WMTrayIcon(2069, WM_LBUTTONDBLCLK);
    Form.WMTrayIcon(2069, 513);  // other mouse messages do nothing
    Form.WMTrayIcon(2069, 514);
    Form.WMTrayIcon(2069, WM_RBUTTONUP);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("show", "hide", "menu"));

    // With no tray to come back from, the button minimises instead of hiding.
    View.Tray = false;
    Form.BMinimizeClick(nullptr);
    Form.BMinimizeClick(nullptr);
    Form.BMinimizeClick(nullptr);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("show", "minimize", "minimize"));

    Form.BCloseClick(nullptr);
    EXPECT_THAT(View.TakeCalls(), ElementsAre("close"));
    Form.FormDestroy(nullptr);
}

TEST_F(MainFormTest, TheMenusCheckMarkFollowsTheWindow) {
    TMainForm Form(View);
    for (const bool Visible : {true, false, true}) {
        View.Visible = Visible;
        Form.IconPopupPopup(nullptr);
        EXPECT_EQ(View.MenuChecked, Visible);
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
    Form.WMTrayIcon(2069, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(Form.Sleeping());
    EXPECT_THAT(View.TakeCalls(), ElementsAre("timer on", "show"));
    SetTickCountOffset(0);
    Form.FormDestroy(nullptr);
}

}  // namespace
}  // namespace clackwise
