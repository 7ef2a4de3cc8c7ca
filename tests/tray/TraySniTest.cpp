// The tray layer as a StatusNotifierItem, in this process: a private session bus
// with the watcher-and-host of the tests is up before Qt makes its first icon.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <tuple>
#include <vector>

#include "platform/qt/TrayIconQt.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/support/XvfbServer.h"
#include "tests/tray/TraySupport.h"
#include "ui/TrayTip.h"

namespace clackwise {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;
using TCallback = std::tuple<uint32_t, uint32_t, uint32_t>;

test::TSniHost* Host = nullptr;

TNotifyIconData Record() {
    TNotifyIconData Data;
    Data.hWnd = 0x1234;
    Data.uID = 2069;
    Data.uFlags = TNotifyIconFlags::Message | TNotifyIconFlags::Icon | TNotifyIconFlags::Tip;
    Data.uCallbackMessage = FirstUserMessage + 2069;
    Data.hIcon = MainIconHandle();
    InitTrayTip(Data.szTip);
    return Data;
}

// Calls into this very process, so Qt's events are processed while they run.
std::string ItemProperty(const std::string& Item, const std::string& Name) {
    return test::GdbusProperty(*Host, Item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                               Name, true);
}

std::string ItemCall(const std::string& Item, const std::string& Method,
                     const std::vector<std::string>& Args) {
    return test::GdbusCall(*Host, Item, "/StatusNotifierItem",
                           "org.kde.StatusNotifierItem." + Method, Args, true);
}

std::string MenuCall(const std::string& Item, const std::string& Method,
                     const std::vector<std::string>& Args) {
    return test::GdbusCall(*Host, Item, "/MenuBar", "com.canonical.dbusmenu." + Method, Args, true);
}

std::string RegisteredItem() {
    std::string Item;
    WaitUntil([&] {
        const std::vector<std::string> Items = Host->Items(true);
        if (Items.size() == 1) Item = Items.front();
        return !Item.empty();
    });
    return Item;
}

class TraySni : public testing::Test {
  protected:
    void SetUp() override {
        Tray.OnCallback = [this](uint32_t Msg, uint32_t W, uint32_t L) {
            Calls.emplace_back(Msg, W, L);
        };
    }
    void TearDown() override {
        Tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, Record());
        // The next test starts with no item registered.
        WaitUntil([] { return Host->Items(true).empty(); });
    }

    TTrayIcon Tray;
    std::vector<TCallback> Calls;
};

TEST_F(TraySni, ItemRegistersAndCarriesTheTipWithLineBreaks) {
    TNotifyIconData Data = Record();
    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Data));
    const std::string Item = RegisteredItem();
    ASSERT_FALSE(Item.empty());
    EXPECT_NE(ItemProperty(Item, "ToolTip").find("'Clackwise'"), std::string::npos);

    BuildTrayTip(Data.szTip, 120, 96, 85, 300, 150, 110);
    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));
    const std::string Tip = ItemProperty(Item, "ToolTip");
    // gdbus shows the line breaks as \n.
    EXPECT_NE(Tip.find("'Clackwise\\nMom: 120 / 96 / 85\\nMax: 300 / 150 / 110'"),
              std::string::npos)
        << Tip;
    // The picture travels as pixels, 16 x 16 among them.
    EXPECT_NE(ItemProperty(Item, "IconPixmap").find("(16, 16, "), std::string::npos);

    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Delete, Data));
    EXPECT_TRUE(WaitUntil([] { return Host->Items(true).empty(); }));
}

int NewToolTips(const std::string& Item) {
    const std::string Reply =
        test::GdbusCall(*Host, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                        "org.clackwise.TestWatcher.NewToolTipCount", {Item});
    return std::atoi(Reply.c_str() + Reply.find_first_of("0123456789"));
}

// A host reads the tooltip again only when told: once per change, none without.
TEST_F(TraySni, EachChangeOfTheTipTellsTheHost) {
    TNotifyIconData Data = Record();
    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Data));
    const std::string Item = RegisteredItem();
    ASSERT_FALSE(Item.empty());
    const int Before = test::Settled([&] { return NewToolTips(Item); }, 300ms).value_or(-1);
    ASSERT_GE(Before, 0) << "the host kept reading the tip";
    for (int Rate : {60, 120, 180}) {
        BuildTrayTip(Data.szTip, Rate, 6, 1, Rate, 6, 1);
        ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));
        const int Want = Before + Rate / 60;
        EXPECT_TRUE(WaitUntil([&] { return NewToolTips(Item) == Want; }, 3s)) << Rate;
        ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Modify, Data));  // the same tip again
        EXPECT_TRUE(test::HoldsFor([&] { return NewToolTips(Item) == Want; }, 300ms)) << Rate;
    }
}

TEST_F(TraySni, ActivateIsTheDoubleClickAndTheHostOpensTheMenuItself) {
    QMenu Menu;
    Menu.addAction(QStringLiteral("Clackwise &anzeigen"));
    Tray.SetHostMenu(&Menu);
    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Record()));
    const std::string Item = RegisteredItem();
    ASSERT_FALSE(Item.empty());

    ItemCall(Item, "Activate", {"10", "10"});
    ASSERT_TRUE(WaitUntil([&] { return !Calls.empty(); }));
    EXPECT_TRUE(test::HoldsFor([&] { return Calls.size() == 1; }, 300ms)) << "more followed";
    EXPECT_EQ(Calls, (std::vector<TCallback>{{3093, 2069, 515}}));

    // A context request opens nothing here: the host shows the exported menu.
    Calls.clear();
    ItemCall(Item, "ContextMenu", {"10", "10"});
    EXPECT_TRUE(test::HoldsFor([&] { return Calls.empty(); }, 300ms));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(TraySni, MenuIsExportedAndPreparedBeforeTheHostShowsIt) {
    QMenu Menu;
    QAction* ShowAction = Menu.addAction(QStringLiteral("Clackwise &anzeigen"));
    ShowAction->setCheckable(true);
    Menu.addSeparator();
    QAction* Quit = Menu.addAction(QStringLiteral("&Beenden"));
    bool Visible = true;
    int Prepared = 0;
    QObject::connect(&Menu, &QMenu::aboutToShow, [&] {
        ++Prepared;
        ShowAction->setChecked(Visible);
    });
    int Quits = 0;
    QObject::connect(Quit, &QAction::triggered, [&] { ++Quits; });

    ASSERT_TRUE(Tray.Shell_NotifyIcon(TNotifyIconMessage::Add, Record()));
    const std::string Item = RegisteredItem();
    ASSERT_FALSE(Item.empty());
    // Handed over after the icon was added, as well as before.
    EXPECT_NE(ItemProperty(Item, "Menu").find("/NO_DBUSMENU"), std::string::npos);
    Tray.SetHostMenu(&Menu);
    EXPECT_NE(ItemProperty(Item, "Menu").find("'/MenuBar'"), std::string::npos);

    // What a host does on a right click: AboutToShow on the root, then the layout.
    const std::regex ShowItem(R"(\((\d+), \{[^}]*'label': <'Clackwise _anzeigen'>[^}]*\})");
    const std::regex QuitItem(R"(\((\d+), \{[^}]*'label': <'_Beenden'>)");
    for (const bool State : {true, false, true}) {
        Visible = State;
        const int Before = Prepared;
        MenuCall(Item, "AboutToShow", {"0"});
        EXPECT_EQ(Prepared, Before + 1);
        const std::string Layout = MenuCall(Item, "GetLayout", {"0", "10", "[]"});
        std::smatch M;
        ASSERT_TRUE(std::regex_search(Layout, M, ShowItem)) << Layout;
        const std::string Entry = M[0];
        EXPECT_NE(Entry.find(std::string("'toggle-state': <") + (State ? "1" : "0") + ">"),
                  std::string::npos)
            << Entry;
    }

    const std::string Layout = MenuCall(Item, "GetLayout", {"0", "10", "[]"});
    std::smatch M;
    ASSERT_TRUE(std::regex_search(Layout, M, QuitItem)) << Layout;
    MenuCall(Item, "Event", {M[1], "clicked", "<0>", "0"});
    EXPECT_TRUE(WaitUntil([&] { return Quits == 1; }));
}

}  // namespace
}  // namespace clackwise

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const std::unique_ptr<clackwise::test::XvfbServer> Server =
        clackwise::test::StartPrivateDisplay();
    if (!Server) return 1;
    clackwise::test::TTempDir Dir;
    clackwise::test::TSniHost Host(Dir.Path(), CLACKWISE_SNI_WATCHER);
    if (!Host.Ready()) {
        std::fprintf(stderr, "the session bus or the tray watcher did not come up\n");
        return 1;
    }
    // Qt looks for a tray host once, when it makes its first icon: the host is up by then.
    setenv("DBUS_SESSION_BUS_ADDRESS", Host.Address().c_str(), 1);
    clackwise::Host = &Host;
    int Rc;
    {
        QApplication App(argc, argv);
        Rc = RUN_ALL_TESTS();
    }
    return Rc;
}
