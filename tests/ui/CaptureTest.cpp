// The main window with the real hook library loaded: the start-up sequence
// runs to its end, keys typed anywhere on the display (through XTEST) reach
// the meter, and the labels show the rates after the next tick.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <memory>

#include "capture/PlonqKbdNtfy.h"
#include "capture/plonqkhlib.h"
#include "platform/qt/ApplicationQt.h"
#include "settings/Settings.h"
#include "tests/support/Child.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/qt/MainWindowQt.h"

namespace clackwise::test {
namespace {

TEST(CaptureTest, TypedKeysShowAsRatesAfterTheNextTick) {
    const QString BinDir = QCoreApplication::applicationDirPath();
    TWorkDir Dir;
    TMessageLog Log;
    plonqkhlib::LoadHookLibrary(BinDir.toStdString());
    ASSERT_FALSE(plonqkhlib::HookLibraryLoadFailed());
    {
        TApplication App;
        std::unique_ptr<TMainWindow> Form = App.CreateForm<TMainWindow>();
        EXPECT_TRUE(Log.Messages.empty());
        EXPECT_TRUE(Form->Form().GetKeyNotify().GetEnabled());
        EXPECT_TRUE(Control<QTimer>(Form.get(), "UpdateTimer")->isActive());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));

        // Ten letters, typed through XTEST into whatever has the focus.
        TChild Typist({"xdotool", "type", "--delay", "20", "clackwise!"});
        ASSERT_TRUE(WaitUntil([&] { return !Typist.Running(); }));
        ASSERT_EQ(Typist.Wait(), 0);

        auto* M60 = Control<QLabel>(Form.get(), "M60");
        // The "!" is typed with Shift, which is not counted.
        ASSERT_TRUE(
            WaitUntil([&] { return M60->text() == QStringLiteral("10"); }, std::chrono::seconds(5)))
            << M60->text().toStdString();
        EXPECT_EQ(Control<QLabel>(Form.get(), "M10")->text(), QStringLiteral("60"));
        EXPECT_GT(Control<QLabel>(Form.get(), "M01")->text().toInt(), 0);
        EXPECT_THAT(Form->Form().GetIconData().szTip, ::testing::StartsWith("Clackwise\rMom: "));
        Form.reset();
    }
    plonqkhlib::FreeHookLibrary();
    const TSettings Written = ReadSettings();
    EXPECT_EQ(Written.Max60, 10);
    EXPECT_EQ(Written.Max10, 60);
}

}  // namespace
}  // namespace clackwise::test
