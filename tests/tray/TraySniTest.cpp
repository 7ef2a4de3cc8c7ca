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

#include "platform/qt/TrayIcon.h"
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
    TNotifyIconData data;
    data.hWnd = 0x1234;
    data.uID = 2069;
    data.uFlags = TNotifyIconFlags::Message | TNotifyIconFlags::Icon | TNotifyIconFlags::Tip;
    data.uCallbackMessage = FirstUserMessage + 2069;
    data.hIcon = MainIconHandle();
    InitTrayTip(data.szTip);
    return data;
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
    std::string item;
    WaitUntil([&] {
        const std::vector<std::string> items = Host->Items(true);
        if (items.size() == 1) item = items.front();
        return !item.empty();
    });
    return item;
}

class TraySni : public testing::Test {
  protected:
    void SetUp() override {
        Tray_.OnCallback = [this](uint32_t Msg, uint32_t W, uint32_t L) {
            Calls_.emplace_back(Msg, W, L);
        };
    }
    void TearDown() override {
        Tray_.Shell_NotifyIcon(TNotifyIconMessage::Delete, Record());
        // The next test starts with no item registered.
        WaitUntil([] { return Host->Items(true).empty(); });
    }

    TTrayIcon Tray_;
    std::vector<TCallback> Calls_;
};

TEST_F(TraySni, ItemRegistersAndCarriesTheTipWithLineBreaks) {
    TNotifyIconData data = Record();
    ASSERT_TRUE(Tray_.Shell_NotifyIcon(TNotifyIconMessage::Add, data));
    const std::string item = RegisteredItem();
    ASSERT_FALSE(item.empty());
    EXPECT_NE(ItemProperty(item, "ToolTip").find("'Clackwise'"), std::string::npos);

    BuildTrayTip(data.szTip, 120, 96, 85, 300, 150, 110);
    ASSERT_TRUE(Tray_.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));
    const std::string tip = ItemProperty(item, "ToolTip");
    // gdbus shows the line breaks as \n.
    EXPECT_NE(tip.find("'Clackwise\\nMom: 120 / 96 / 85\\nMax: 300 / 150 / 110'"),
              std::string::npos)
        << tip;
    // The picture travels as pixels, 16 x 16 among them.
    EXPECT_NE(ItemProperty(item, "IconPixmap").find("(16, 16, "), std::string::npos);

    ASSERT_TRUE(Tray_.Shell_NotifyIcon(TNotifyIconMessage::Delete, data));
    EXPECT_TRUE(WaitUntil([] { return Host->Items(true).empty(); }));
}

int NewToolTips(const std::string& Item) {
    const std::string reply =
        test::GdbusCall(*Host, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                        "org.clackwise.TestWatcher.NewToolTipCount", {Item});
    return std::atoi(reply.c_str() + reply.find_first_of("0123456789"));
}

// A host reads the tooltip again only when told: once per change, none without.
TEST_F(TraySni, EachChangeOfTheTipTellsTheHost) {
    TNotifyIconData data = Record();
    ASSERT_TRUE(Tray_.Shell_NotifyIcon(TNotifyIconMessage::Add, data));
    const std::string item = RegisteredItem();
    ASSERT_FALSE(item.empty());
    const int before = test::Settled([&] { return NewToolTips(item); }, 300ms).value_or(-1);
    ASSERT_GE(before, 0) << "the host kept reading the tip";
    for (int rate : {60, 120, 180}) {
        BuildTrayTip(data.szTip, rate, 6, 1, rate, 6, 1);
        ASSERT_TRUE(Tray_.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));
        const int want = before + rate / 60;
        EXPECT_TRUE(WaitUntil([&] { return NewToolTips(item) == want; }, 3s)) << rate;
        ASSERT_TRUE(
            Tray_.Shell_NotifyIcon(TNotifyIconMessage::Modify, data));  // the same tip again
        EXPECT_TRUE(test::HoldsFor([&] { return NewToolTips(item) == want; }, 300ms)) << rate;
    }
}

TEST_F(TraySni, ActivateIsTheDoubleClickAndTheHostOpensTheMenuItself) {
    QMenu menu;
    menu.addAction(QStringLiteral("Clackwise &anzeigen"));
    Tray_.SetHostMenu(&menu);
    ASSERT_TRUE(Tray_.Shell_NotifyIcon(TNotifyIconMessage::Add, Record()));
    const std::string item = RegisteredItem();
    ASSERT_FALSE(item.empty());

    ItemCall(item, "Activate", {"10", "10"});
    ASSERT_TRUE(WaitUntil([&] { return !Calls_.empty(); }));
    EXPECT_TRUE(test::HoldsFor([&] { return Calls_.size() == 1; }, 300ms)) << "more followed";
    EXPECT_EQ(Calls_, (std::vector<TCallback>{{3093, 2069, 515}}));

    // A context request opens nothing here: the host shows the exported menu.
    Calls_.clear();
    ItemCall(item, "ContextMenu", {"10", "10"});
    EXPECT_TRUE(test::HoldsFor([&] { return Calls_.empty(); }, 300ms));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(TraySni, MenuIsExportedAndPreparedBeforeTheHostShowsIt) {
    QMenu menu;
    QAction* show = menu.addAction(QStringLiteral("Clackwise &anzeigen"));
    show->setCheckable(true);
    menu.addSeparator();
    QAction* quit = menu.addAction(QStringLiteral("&Beenden"));
    bool visible = true;
    int prepared = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++prepared;
        show->setChecked(visible);
    });
    int quits = 0;
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });

    ASSERT_TRUE(Tray_.Shell_NotifyIcon(TNotifyIconMessage::Add, Record()));
    const std::string item = RegisteredItem();
    ASSERT_FALSE(item.empty());
    // Handed over after the icon was added, as well as before.
    EXPECT_NE(ItemProperty(item, "Menu").find("/NO_DBUSMENU"), std::string::npos);
    Tray_.SetHostMenu(&menu);
    EXPECT_NE(ItemProperty(item, "Menu").find("'/MenuBar'"), std::string::npos);

    // What a host does on a right click: AboutToShow on the root, then the layout.
    const std::regex showItem(R"(\((\d+), \{[^}]*'label': <'Clackwise _anzeigen'>[^}]*\})");
    const std::regex quitItem(R"(\((\d+), \{[^}]*'label': <'_Beenden'>)");
    for (const bool state : {true, false, true}) {
        visible = state;
        const int before = prepared;
        MenuCall(item, "AboutToShow", {"0"});
        EXPECT_EQ(prepared, before + 1);
        const std::string layout = MenuCall(item, "GetLayout", {"0", "10", "[]"});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(layout, m, showItem)) << layout;
        const std::string entry = m[0];
        EXPECT_NE(entry.find(std::string("'toggle-state': <") + (state ? "1" : "0") + ">"),
                  std::string::npos)
            << entry;
    }

    const std::string layout = MenuCall(item, "GetLayout", {"0", "10", "[]"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(layout, m, quitItem)) << layout;
    MenuCall(item, "Event", {m[1], "clicked", "<0>", "0"});
    EXPECT_TRUE(WaitUntil([&] { return quits == 1; }));
}

}  // namespace
}  // namespace clackwise

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const std::unique_ptr<clackwise::test::XvfbServer> server =
        clackwise::test::StartPrivateDisplay();
    if (!server) return 1;
    clackwise::test::TTempDir dir;
    clackwise::test::TSniHost host(dir.Path(), CLACKWISE_SNI_WATCHER);
    if (!host.Ready()) {
        std::fprintf(stderr, "the session bus or the tray watcher did not come up\n");
        return 1;
    }
    // Qt looks for a tray host once, when it makes its first icon: the host is up by then.
    setenv("DBUS_SESSION_BUS_ADDRESS", host.Address().c_str(), 1);
    clackwise::Host = &host;
    int rc;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
