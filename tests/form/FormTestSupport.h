// The form logic's test bench: a view that records what the form asks of the
// window, and a fixture with the stand-in hook library, in a temporary folder
// of its own (the settings file lives in the current folder).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capture/plonqkhlib.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"
#include "tests/capture/TestHookLibrary.h"
#include "tests/support/TempDir.h"
#include "ui/MainForm.h"
#include "ui/MainFormView.h"

namespace clackwise::test {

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
    bool NotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data) override {
        Calls.push_back("notify " + std::to_string(static_cast<uint32_t>(Message)));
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

class TMainFormFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageBoxHandler([this](const std::string& Text, const std::string&, TMessageBoxIcon) {
            Messages.push_back(Text);
        });
        const std::string Library = std::string(TEST_HOOKLIB_DIR) + "/full";
        plonqkhlib::LoadHookLibrary(Library);
        // The library the binding holds, loaded once more to reach its record.
        TDynamicLibrary Loaded;
        ASSERT_TRUE(
            Loaded.LoadLibrary(Library + "/" + TDynamicLibrary::ModuleFileName("plonqkhlib")))
            << Loaded.Error();
        Hook = reinterpret_cast<TestHookRecord* (*)()>(Loaded.GetProcAddress("TestHookState"))();
        *Hook = TestHookRecord{};
    }
    void TearDown() override {
        plonqkhlib::FreeHookLibrary();
        SetMessageBoxHandler({});
    }

    void WriteSettingsText(const std::string& Text) {
        std::ofstream("Clackwise.ini", std::ios::binary) << Text;
    }
    // Binary, so that the bytes are the file's own on every platform.
    std::string SettingsText() {
        std::stringstream Text;
        Text << std::ifstream("Clackwise.ini", std::ios::binary).rdbuf();
        return Text.str();
    }
    void Type(TMainForm& Form, int32_t Key, uint32_t Flags) {
        bool Discard = false;
        Form.KeyNotifyKeyboardMessage(nullptr, Key, static_cast<int32_t>(Flags), Discard);
        EXPECT_FALSE(Discard);
    }

    TWorkDir Dir;  // the current folder for the test
    std::vector<std::string> Messages;
    TestHookRecord* Hook = nullptr;
    TRecordingView View;
};

}  // namespace clackwise::test
