// The real program with a tray of either kind: started in a temporary directory
// on a private X server, typed at through an xterm, driven from its tray icon.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "tests/support/Child.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/Trayer.h"
#include "tests/support/Wait.h"
#include "tests/support/XvfbServer.h"
#include "tests/tray/TraySupport.h"

namespace clackwise {
namespace {

using namespace std::chrono_literals;
using test::Count;
using test::ReadFile;
using test::Run;
using test::TChild;
using test::TChildOptions;
using test::WaitUntil;

// One desktop: an X server, a temporary directory to run in, and the program.
class TDesktop {
  public:
    TDesktop() : Display_(Server_.Display()) {}

    const std::string& Display() const { return Display_; }
    const std::string& Dir() const { return Dir_.Path(); }
    std::string Settings() const { return ReadFile(Dir() + "/Clackwise.ini"); }
    std::string Errors() const { return ReadFile(Dir() + "/stderr.txt"); }

    void Start(const std::string& Bus) { Program_ = StartIn(Dir(), Bus); }
    // Another start of the program, in a folder of its choice; its standard
    // error goes to stderr.txt there.
    std::unique_ptr<TChild> StartIn(const std::string& Folder, const std::string& Bus) {
        // The address is always set: without one, libdbus would start a bus of its own.
        return std::make_unique<TChild>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>>stderr.txt",
                                     CLACKWISE_PROGRAM},
            TChildOptions{.Env = {{"DISPLAY", Display_},
                                  {"QT_QPA_PLATFORM", "xcb"},
                                  {"DBUS_SESSION_BUS_ADDRESS", Bus},
                                  {"ASAN_OPTIONS", "detect_leaks=0"}},
                          .Dir = Folder});
    }
    // The program's main windows on the screen.
    size_t WindowsShown() {
        const std::optional<uint32_t> icon = test::FindTrayedWindow(Display_, "clackwise");
        std::istringstream ids(Xdotool({"search", "--onlyvisible", "--name", "^Clackwise$"}));
        size_t n = 0;
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && (!icon || std::stoul(id) != *icon)) ++n;
        return n;
    }
    // Its exit code once it has ended by itself.
    int WaitForExit() { return Program_->Wait(15s).value_or(-1); }
    bool Running() { return Program_ && Program_->Running(); }

    // The main window is mapped (the icon's own window in an XEmbed tray is not it).
    bool WindowVisible() {
        std::istringstream ids(Run({"xdotool", "search", "--onlyvisible", "--name", "^Clackwise$"},
                                   {{"DISPLAY", Display_}}));
        const std::optional<uint32_t> icon = test::FindTrayedWindow(Display_, "clackwise");
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && (!icon || std::stoul(id) != *icon)) return true;
        return false;
    }

    void Type(const std::string& Text) {
        if (!Xterm_) {
            Xterm_ = std::make_unique<TChild>(
                std::vector<std::string>{"xterm", "-geometry", "60x10+520+90"},
                TChildOptions{.Env = {{"DISPLAY", Display_}}});
            WaitUntil([&] {
                return !Xdotool({"search", "--onlyvisible", "--class", "xterm"}).empty();
            });
        }
        const std::string xterm = Xdotool({"search", "--onlyvisible", "--class", "xterm"});
        Xdotool({"windowfocus", "--sync", xterm.substr(0, xterm.find('\n'))});
        Xdotool({"type", "--delay", "30", Text});
    }

    std::string Xdotool(std::vector<std::string> Args) {
        Args.insert(Args.begin(), "xdotool");
        return Run(Args, {{"DISPLAY", Display_}});
    }

  private:
    test::XvfbServer Server_;
    std::string Display_;
    test::TTempDir Dir_;
    std::unique_ptr<TChild> Xterm_;
    std::unique_ptr<TChild> Program_;
};

std::string NoBus(const TDesktop& D) {
    return "unix:path=" + D.Dir() + "/no-session-bus";
}

// ---- XEmbed: trayer ----

class ProgramXEmbed : public testing::Test {
  protected:
    // The icon's window in trayer once it has settled.
    uint32_t Icon() {
        std::optional<uint32_t> icon;
        WaitUntil(
            [&] {
                icon = test::FindTrayedWindow(D_.Display(), "clackwise");
                return icon &&
                       test::HoldsFor(
                           [&] {
                               return test::FindTrayedWindow(D_.Display(), "clackwise") == icon;
                           },
                           400ms);
            },
            15s);
        return icon.value_or(0);
    }
    void Click(const std::string& Button, int Times) {
        D_.Xdotool({"mousemove", "--window", std::to_string(Icon()), "8", "8"});
        D_.Xdotool({"click", "--repeat", std::to_string(Times), "--delay", "80", Button});
    }
    // The program opens the menu at the cursor; its accelerators choose an item.
    void Choose(const std::string& Accelerator) {
        const auto windows = [&] {
            return Count(D_.Xdotool({"search", "--onlyvisible", "--class", "clackwise"}), "\n");
        };
        const size_t before = windows();
        Click("3", 1);
        ASSERT_TRUE(WaitUntil([&] { return windows() > before; }));  // the menu is up
        D_.Xdotool({"key", Accelerator});
    }

    TDesktop D_;
    std::unique_ptr<test::TTrayer> Trayer_ = std::make_unique<test::TTrayer>(D_.Display());
};

TEST_F(ProgramXEmbed, DoubleClickTogglesAndQuittingHiddenStartsHiddenNextTime) {
    ASSERT_TRUE(Trayer_->Ready());
    D_.Start(NoBus(D_));
    ASSERT_NE(Icon(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return D_.WindowVisible(); }));

    Click("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return !D_.WindowVisible(); }));
    Click("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return D_.WindowVisible(); }));

    // The menu's first item toggles too; then quit while hidden.
    Choose("a");
    EXPECT_TRUE(WaitUntil([&] { return !D_.WindowVisible(); }));
    Choose("b");
    EXPECT_EQ(D_.WaitForExit(), 0) << D_.Errors();
    EXPECT_NE(D_.Settings().find("Minimized=1"), std::string::npos) << D_.Settings();

    // Next start: only the icon, until it is double-clicked.
    D_.Start(NoBus(D_));
    ASSERT_NE(Icon(), 0u);
    EXPECT_TRUE(test::HoldsFor([&] { return !D_.WindowVisible(); }, 1500ms));
    Click("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return D_.WindowVisible(); }));
    Choose("b");
    EXPECT_EQ(D_.WaitForExit(), 0) << D_.Errors();
    EXPECT_NE(D_.Settings().find("Minimized=0"), std::string::npos) << D_.Settings();
}

// With a window manager, minimised from outside as its title-bar button does:
// the first double-click on the icon brings the window back.
TEST_F(ProgramXEmbed, AMinimisedWindowComesBackAtTheFirstDoubleClick) {
    ASSERT_TRUE(Trayer_->Ready());
    TChild wm({"openbox", "--sm-disable"}, TChildOptions{.Env = {{"DISPLAY", D_.Display()}}});
    ASSERT_TRUE(WaitUntil([&] { return test::SelectionOwner(D_.Display(), "WM_S0") != 0; }));
    D_.Start(NoBus(D_));
    ASSERT_NE(Icon(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return D_.WindowVisible(); }));
    const std::string ids = D_.Xdotool({"search", "--onlyvisible", "--name", "^Clackwise$"});
    std::string window;
    for (std::istringstream lines(ids); std::getline(lines, window);)
        if (std::stoul(window) != Icon()) break;

    D_.Xdotool({"windowminimize", "--sync", window});
    ASSERT_TRUE(WaitUntil([&] { return !D_.WindowVisible(); }));
    Click("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return D_.WindowVisible(); }, 5s))
        << "still minimised or withdrawn";
    Click("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return !D_.WindowVisible(); }));
    Choose("b");
    EXPECT_EQ(D_.WaitForExit(), 0) << D_.Errors();
}

// A second start in the same folder, here reached through a link, brings the
// first one's window up and ends; a start in another folder is a program of
// its own.
TEST_F(ProgramXEmbed, OneInstancePerFolder) {
    ASSERT_TRUE(Trayer_->Ready());
    std::ofstream(D_.Dir() + "/Clackwise.ini") << "[Clackwise]\nMinimized=1\n";
    D_.Start(NoBus(D_));
    const uint32_t icon = Icon();
    ASSERT_NE(icon, 0u);
    ASSERT_FALSE(D_.WindowVisible());

    test::TTempDir elsewhere;
    const std::string link = elsewhere.Path() + "/same";
    std::filesystem::create_directory_symlink(D_.Dir(), link);
    EXPECT_EQ(D_.StartIn(link, NoBus(D_))->Wait(15s), 0) << D_.Errors();
    EXPECT_TRUE(WaitUntil([&] { return D_.WindowVisible(); }));
    // Shown, it stays one window with one icon.
    EXPECT_EQ(D_.StartIn(D_.Dir(), NoBus(D_))->Wait(15s), 0) << D_.Errors();
    EXPECT_TRUE(test::HoldsFor([&] { return D_.WindowsShown() == 1u; }, 500ms));
    EXPECT_EQ(D_.WindowsShown(), 1u);
    EXPECT_EQ(test::FindTrayedWindow(D_.Display(), "clackwise"), icon);
    EXPECT_TRUE(D_.Running());

    const std::string other = elsewhere.Path() + "/other";
    std::filesystem::create_directory(other);
    std::unique_ptr<TChild> second = D_.StartIn(other, NoBus(D_));
    EXPECT_TRUE(WaitUntil([&] { return D_.WindowsShown() == 2; }, 15s));
    EXPECT_TRUE(second->Running());
    second->Signal(SIGTERM);
    EXPECT_EQ(second->Wait(15s), 0);
    EXPECT_TRUE(std::filesystem::exists(other + "/Clackwise.ini"));
    EXPECT_TRUE(D_.Running());
}

// Any user may bind a name in the abstract namespace, as older versions'
// claim was: one held by another user's process, however it answers, does
// not stand in the way; the program runs as the folder's own instance.
// (tests/ui/SingleInstanceTest.cpp tries the claim's fallbacks and floods.)
TEST(ProgramInstance, ANameHeldByAnotherUserIsNotTrusted) {
    if (getuid() != 0) GTEST_SKIP() << "needs root, to run a process as another user";
    TDesktop d;
    const std::string squat = R"(
import hashlib, os, socket, sys
# The name the program (run as root here) looks for in this folder.
name = "clackwise-0-" + hashlib.sha256(os.path.realpath(sys.argv[1]).encode()).hexdigest()
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind("\0" + name)
s.listen(4)
print("ready", flush=True)
while True:
    c, _ = s.accept()
    c.sendall(b"shown\n")
)";
    TChild squatter({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                     "/usr/bin/python3", "-c", squat, d.Dir()},
                    // From a folder nobody may enter (ours may be closed to it).
                    TChildOptions{.Dir = "/", .CaptureStdout = true});
    ASSERT_EQ(squatter.ReadLine(10s), std::optional<std::string>("ready"));
    d.Start(NoBus(d));
    EXPECT_TRUE(WaitUntil([&] { return d.WindowVisible(); }, 15s)) << d.Errors();
    EXPECT_TRUE(d.Running());
    EXPECT_EQ(d.Errors().find("running anyway"), std::string::npos) << d.Errors();
    EXPECT_EQ(d.Errors().find("may use this folder too"), std::string::npos) << d.Errors();
}

// ---- no tray at all ----

TEST(ProgramNoTray, RunsWithItsWindowShownAndSaysSoOnce) {
    TDesktop d;
    std::ofstream(d.Dir() + "/Clackwise.ini") << "[Clackwise]\nMinimized=1\n";
    d.Start(NoBus(d));
    EXPECT_TRUE(WaitUntil([&] { return d.WindowVisible(); }, 15s));
    // A few ticks, and it says so once.
    EXPECT_TRUE(test::HoldsFor(
        [&] { return d.Running() && Count(d.Errors(), "no system tray available") <= 1; }, 2500ms));
    EXPECT_TRUE(d.Running());
    EXPECT_EQ(Count(d.Errors(), "no system tray available"), 1u) << d.Errors();
}

// ---- StatusNotifierItem: a private bus with the tests' watcher and host ----

class ProgramSni : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Host_.Ready()); }
    std::string Item() {
        std::string item;
        WaitUntil(
            [&] {
                const auto items = Host_.Items();
                if (!items.empty()) item = items.front();
                return !item.empty();
            },
            15s);
        return item;
    }
    std::string Tip(const std::string& Item) {
        const std::string out = test::GdbusProperty(Host_, Item, "/StatusNotifierItem",
                                                    "org.kde.StatusNotifierItem", "ToolTip");
        std::smatch m;
        static const std::regex title(R"(\(<\('[^']*', @?a?\(?[^,]*, '((?:[^'\\]|\\.)*)', )");
        return std::regex_search(out, m, title) ? std::string(m[1]) : out;
    }
    std::string Menu(const std::string& Item, const std::string& Method,
                     const std::vector<std::string>& Args) {
        return test::GdbusCall(Host_, Item, "/MenuBar", "com.canonical.dbusmenu." + Method, Args);
    }
    // The layout as the host sees it right before showing the menu.
    std::string PreparedMenu(const std::string& Item) {
        Menu(Item, "AboutToShow", {"0"});
        return Menu(Item, "GetLayout", {"0", "10", "[]"});
    }
    void Activate(const std::string& Item) {
        test::GdbusCall(Host_, Item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                        {"5", "5"});
    }

    TDesktop D_;
    test::TSniHost Host_{D_.Dir(), CLACKWISE_SNI_WATCHER};
};

TEST_F(ProgramSni, TooltipCarriesTheRatesOfTypedKeys) {
    D_.Start(Host_.Address());
    const std::string item = Item();
    ASSERT_FALSE(item.empty());
    D_.Type("the quick brown fox jumps over the lazy dog");
    const std::regex rates(
        R"(^Clackwise\\nMom: (-?\d+) / (-?\d+) / (-?\d+)\\nMax: (-?\d+) / (-?\d+) / (-?\d+)$)");
    std::smatch m;
    std::string tip;
    ASSERT_TRUE(WaitUntil(
        [&] {
            tip = Tip(item);
            return std::regex_match(tip, m, rates) && std::stoi(m[6]) > 0;
        },
        15s))
        << tip;
    // 43 keystrokes: the 1-minute rate is their count; its maximum stays in the tip.
    EXPECT_GE(std::stoi(m[4]), 60);
    EXPECT_LE(std::stoi(m[6]), 43);
}

TEST_F(ProgramSni, ActivateTogglesAndTheMenuFollowsTheWindow) {
    D_.Start(Host_.Address());
    const std::string item = Item();
    ASSERT_FALSE(item.empty());
    ASSERT_TRUE(WaitUntil([&] { return D_.WindowVisible(); }));
    const std::regex showEntry(R"(\((\d+), \{[^}]*'label': <'Clackwise _anzeigen'>[^}]*\})");
    const std::regex quitEntry(R"(\((\d+), \{[^}]*'label': <'_Beenden'>)");
    std::smatch m;
    std::string layout = PreparedMenu(item);
    ASSERT_TRUE(std::regex_search(layout, m, showEntry)) << layout;
    EXPECT_NE(std::string(m[0]).find("'toggle-state': <1>"), std::string::npos) << m[0];

    Activate(item);
    EXPECT_TRUE(WaitUntil([&] { return !D_.WindowVisible(); }));
    layout = PreparedMenu(item);
    ASSERT_TRUE(std::regex_search(layout, m, showEntry)) << layout;
    EXPECT_NE(std::string(m[0]).find("'toggle-state': <0>"), std::string::npos) << m[0];

    Activate(item);
    EXPECT_TRUE(WaitUntil([&] { return D_.WindowVisible(); }));
    Activate(item);
    EXPECT_TRUE(WaitUntil([&] { return !D_.WindowVisible(); }));

    layout = PreparedMenu(item);
    ASSERT_TRUE(std::regex_search(layout, m, quitEntry)) << layout;
    Menu(item, "Event", {m[1], "clicked", "<0>", "0"});
    EXPECT_EQ(D_.WaitForExit(), 0) << D_.Errors();
    EXPECT_NE(D_.Settings().find("Minimized=1"), std::string::npos) << D_.Settings();
}

TEST_F(ProgramSni, LongMaximaAreCutTo63Characters) {
    std::ofstream(D_.Dir() + "/Clackwise.ini")
        << "[Clackwise]\nMax01=2147483647\nMax10=2147483647\nMax60=2147483647\n";
    D_.Start(Host_.Address());
    const std::string item = Item();
    ASSERT_FALSE(item.empty());
    // 63 characters; gdbus shows each line break as the two characters \n.
    const std::string cut = "Clackwise\\nMom: 0 / 0 / 0\\nMax: 2147483647 / 2147483647 / 2147483";
    std::string tip;
    EXPECT_TRUE(WaitUntil([&] { return (tip = Tip(item)) == cut; }, 15s)) << tip;
}

}  // namespace
}  // namespace clackwise
