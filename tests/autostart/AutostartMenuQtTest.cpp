// "Beim Anmelden starten" in the Qt window's tray menu: ticking it writes the
// autostart entry for the folder the program runs in, the menu shows its state
// when it opens, and ticking it again removes the entry.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/qt/ApplicationQt.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/qt/MainWindowQt.h"

namespace clackwise::test {
namespace {

namespace fs = std::filesystem;

TEST(AutostartMenu, TickingTheItemStartsClackwiseAtLoginInThisFolderAndUntickingEndsIt) {
    TTempDir Config;
    setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
    const fs::path Entry = fs::path(Config.Path()) / "autostart/clackwise.desktop";
    TWorkDir Dir;
    TMessageLog Log;
    TApplication App;
    auto Form = App.CreateForm<TMainWindow>();
    const size_t Shown = Log.Messages.size();  // no hook library here: its message
    auto* Menu = Control<QMenu>(Form.get(), "IconPopup");
    auto* Item = Control<QAction>(Form.get(), "MAutostart");
    const auto OpenMenu = [&] {
        Form->Form().WMTrayIcon(2069, 517);
        EXPECT_TRUE(WaitUntil([&] { return Menu->isVisible(); }));
        const bool Checked = Item->isChecked();
        Menu->hide();
        return Checked;
    };

    EXPECT_FALSE(OpenMenu());
    Item->trigger();
    ASSERT_TRUE(fs::is_regular_file(Entry));
    std::stringstream Text;
    Text << std::ifstream(Entry).rdbuf();
    EXPECT_NE(Text.str().find("\nPath=" + fs::current_path().string() + "\n"), std::string::npos)
        << Text.str();
    EXPECT_TRUE(OpenMenu());

    Item->trigger();
    EXPECT_FALSE(fs::exists(Entry));
    EXPECT_FALSE(OpenMenu());
    EXPECT_EQ(Log.Messages.size(), Shown);
    Form.reset();
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace clackwise::test
