// Without an X11 connection (no application yet, or a platform other than
// xcb) the component cannot make its window: enabling fails with a clear
// error, leaves it disabled and fires nothing.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "capture/PlonqKbdNtfy.h"
#include "capture/plonqkhlib.h"
#include "platform/MessageBox.h"

namespace clackwise {
namespace {

void ExpectEnableFails(TPlonqKeyboardNotify& Notify, int& Changes) {
    try {
        Notify.SetEnabled(true);
        ADD_FAILURE() << "enabled without a display";
    } catch (const std::runtime_error& E) {
        EXPECT_NE(std::string(E.what()).find("X11"), std::string::npos) << E.what();
    }
    EXPECT_FALSE(Notify.GetEnabled());
    EXPECT_EQ(Notify.WindowHandle(), 0u);
    EXPECT_EQ(Changes, 0);
}

TEST(ComponentWithoutDisplayTest, EnablingFailsCleanly) {
    SetMessageBoxHandler([](const std::string&, const std::string&, TMessageBoxIcon) {});
    plonqkhlib::LoadHookLibrary(std::string(TEST_HOOKLIB_DIR) + "/full");
    ASSERT_FALSE(plonqkhlib::HookLibraryLoadFailed());
    int Changes = 0;
    {
        TPlonqKeyboardNotify Notify;
        Notify.OnChange = [&](TPlonqKeyboardNotify*) { ++Changes; };
        ExpectEnableFails(Notify, Changes);
    }
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int Argc = 1;
        char Name[] = "capture_test";
        char* Argv[] = {Name, nullptr};
        QGuiApplication App(Argc, Argv);
        TPlonqKeyboardNotify Notify;
        Notify.OnChange = [&](TPlonqKeyboardNotify*) { ++Changes; };
        ExpectEnableFails(Notify, Changes);
    }
    plonqkhlib::FreeHookLibrary();
    SetMessageBoxHandler({});
}

}  // namespace
}  // namespace clackwise
