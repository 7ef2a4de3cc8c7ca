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
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("X11"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Notify.GetEnabled());
    EXPECT_EQ(Notify.WindowHandle(), 0u);
    EXPECT_EQ(Changes, 0);
}

TEST(ComponentWithoutDisplayTest, EnablingFailsCleanly) {
    SetMessageBoxHandler([](const std::string&, const std::string&, TMessageBoxIcon) {});
    plonqkhlib::LoadHookLibrary(std::string(TEST_HOOKLIB_DIR) + "/full");
    ASSERT_FALSE(plonqkhlib::HookLibraryLoadFailed());
    int changes = 0;
    {
        TPlonqKeyboardNotify notify;
        notify.OnChange = [&](TPlonqKeyboardNotify*) { ++changes; };
        ExpectEnableFails(notify, changes);
    }
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        int argc = 1;
        char name[] = "capture_test";
        char* argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        TPlonqKeyboardNotify notify;
        notify.OnChange = [&](TPlonqKeyboardNotify*) { ++changes; };
        ExpectEnableFails(notify, changes);
    }
    plonqkhlib::FreeHookLibrary();
    SetMessageBoxHandler({});
}

}  // namespace
}  // namespace clackwise
