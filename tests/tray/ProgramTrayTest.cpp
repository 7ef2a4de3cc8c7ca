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
        const std::optional<uint32_t> Icon = test::FindTrayedWindow(Display_, "clackwise");
        std::istringstream Ids(Xdotool({"search", "--onlyvisible", "--name", "^Clackwise$"}));
        size_t N = 0;
        for (std::string Id; std::getline(Ids, Id);)
            if (!Id.empty() && (!Icon || std::stoul(Id) != *Icon)) ++N;
        return N;
    }
    // Its exit code once it has ended by itself.
    int WaitForExit() { return Program_->Wait(15s).value_or(-1); }
    bool Running() { return Program_ && Program_->Running(); }

    // The main window is mapped (the icon's own window in an XEmbed tray is not it).
    bool WindowVisible() {
        std::istringstream Ids(Run({"xdotool", "search", "--onlyvisible", "--name", "^Clackwise$"},
                                   {{"DISPLAY", Display_}}));
        const std::optional<uint32_t> Icon = test::FindTrayedWindow(Display_, "clackwise");
        for (std::string Id; std::getline(Ids, Id);)
            if (!Id.empty() && (!Icon || std::stoul(Id) != *Icon)) return true;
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
        const std::string Xterm = Xdotool({"search", "--onlyvisible", "--class", "xterm"});
        Xdotool({"windowfocus", "--sync", Xterm.substr(0, Xterm.find('\n'))});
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
        std::optional<uint32_t> Icon;
        WaitUntil(
            [&] {
                Icon = test::FindTrayedWindow(D.Display(), "clackwise");
                return Icon &&
                       test::HoldsFor(
                           [&] { return test::FindTrayedWindow(D.Display(), "clackwise") == Icon; },
                           400ms);
            },
            15s);
        return Icon.value_or(0);
    }
    void Click(const std::string& Button, int Times) {
        D.Xdotool({"mousemove", "--window", std::to_string(Icon()), "8", "8"});
        D.Xdotool({"click", "--repeat", std::to_string(Times), "--delay", "80", Button});
    }
    // The program opens the menu at the cursor; its accelerators choose an item.
    void Choose(const std::string& Accelerator) {
        const auto Windows = [&] {
            return Count(D.Xdotool({"search", "--onlyvisible", "--class", "clackwise"}), "\n");
        };
        const size_t Before = Windows();
        Click("3", 1);
        ASSERT_TRUE(WaitUntil([&] { return Windows() > Before; }));  // the menu is up
        D.Xdotool({"key", Accelerator});
    }

    TDesktop D;
    std::unique_ptr<test::TTrayer> Trayer = std::make_unique<test::TTrayer>(D.Display());
};

TEST_F(ProgramXEmbed, DoubleClickTogglesAndQuittingHiddenStartsHiddenNextTime) {
    ASSERT_TRUE(Trayer->Ready());
    D.Start(NoBus(D));
    ASSERT_NE(Icon(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return D.WindowVisible(); }));

    Click("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return !D.WindowVisible(); }));
    Click("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return D.WindowVisible(); }));

    // The menu's first item toggles too; then quit while hidden.
    Choose("a");
    EXPECT_TRUE(WaitUntil([&] { return !D.WindowVisible(); }));
    Choose("b");
    EXPECT_EQ(D.WaitForExit(), 0) << D.Errors();
    EXPECT_NE(D.Settings().find("Minimized=1"), std::string::npos) << D.Settings();

    // Next start: only the icon, until it is double-clicked.
    D.Start(NoBus(D));
    ASSERT_NE(Icon(), 0u);
    EXPECT_TRUE(test::HoldsFor([&] { return !D.WindowVisible(); }, 1500ms));
    Click("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return D.WindowVisible(); }));
    Choose("b");
    EXPECT_EQ(D.WaitForExit(), 0) << D.Errors();
    EXPECT_NE(D.Settings().find("Minimized=0"), std::string::npos) << D.Settings();
}

// With a window manager, minimised from outside as its title-bar button does:
// the first double-click on the icon brings the window back.
TEST_F(ProgramXEmbed, AMinimisedWindowComesBackAtTheFirstDoubleClick) {
    ASSERT_TRUE(Trayer->Ready());
    TChild Wm({"openbox", "--sm-disable"}, TChildOptions{.Env = {{"DISPLAY", D.Display()}}});
    ASSERT_TRUE(WaitUntil([&] { return test::SelectionOwner(D.Display(), "WM_S0") != 0; }));
    D.Start(NoBus(D));
    ASSERT_NE(Icon(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return D.WindowVisible(); }));
    const std::string Ids = D.Xdotool({"search", "--onlyvisible", "--name", "^Clackwise$"});
    std::string Window;
    for (std::istringstream Lines(Ids); std::getline(Lines, Window);)
        if (std::stoul(Window) != Icon()) break;

    D.Xdotool({"windowminimize", "--sync", Window});
    ASSERT_TRUE(WaitUntil([&] { return !D.WindowVisible(); }));
    Click("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return D.WindowVisible(); }, 5s)) << "still minimised or withdrawn";
    Click("1", 2);
    EXPECT_TRUE(WaitUntil([&] { return !D.WindowVisible(); }));
    Choose("b");
    EXPECT_EQ(D.WaitForExit(), 0) << D.Errors();
}

// A second start in the same folder, here reached through a link, brings the
// first one's window up and ends; a start in another folder is a program of
// its own.
TEST_F(ProgramXEmbed, OneInstancePerFolder) {
    ASSERT_TRUE(Trayer->Ready());
    std::ofstream(D.Dir() + "/Clackwise.ini") << "[Clackwise]\nMinimized=1\n";
    D.Start(NoBus(D));
    const uint32_t Docked = Icon();
    ASSERT_NE(Docked, 0u);
    ASSERT_FALSE(D.WindowVisible());

    test::TTempDir Elsewhere;
    const std::string Link = Elsewhere.Path() + "/same";
    std::filesystem::create_directory_symlink(D.Dir(), Link);
    EXPECT_EQ(D.StartIn(Link, NoBus(D))->Wait(15s), 0) << D.Errors();
    EXPECT_TRUE(WaitUntil([&] { return D.WindowVisible(); }));
    // Shown, it stays one window with one icon.
    EXPECT_EQ(D.StartIn(D.Dir(), NoBus(D))->Wait(15s), 0) << D.Errors();
    EXPECT_TRUE(test::HoldsFor([&] { return D.WindowsShown() == 1u; }, 500ms));
    EXPECT_EQ(D.WindowsShown(), 1u);
    EXPECT_EQ(test::FindTrayedWindow(D.Display(), "clackwise"), Docked);
    EXPECT_TRUE(D.Running());

    const std::string Other = Elsewhere.Path() + "/other";
    std::filesystem::create_directory(Other);
    std::unique_ptr<TChild> Second = D.StartIn(Other, NoBus(D));
    EXPECT_TRUE(WaitUntil([&] { return D.WindowsShown() == 2; }, 15s));
    EXPECT_TRUE(Second->Running());
    Second->Signal(SIGTERM);
    EXPECT_EQ(Second->Wait(15s), 0);
    EXPECT_TRUE(std::filesystem::exists(Other + "/Clackwise.ini"));
    EXPECT_TRUE(D.Running());
}

// Any user may bind a name in the abstract namespace, as older versions'
// claim was: one held by another user's process, however it answers, does
// not stand in the way; the program runs as the folder's own instance.
// (tests/ui/SingleInstanceTest.cpp tries the claim's fallbacks and floods.)
TEST(ProgramInstance, ANameHeldByAnotherUserIsNotTrusted) {
    if (getuid() != 0) GTEST_SKIP() << "needs root, to run a process as another user";
    TDesktop D;
    const std::string Squat = R"(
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
    TChild Squatter({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                     "/usr/bin/python3", "-c", Squat, D.Dir()},
                    // From a folder nobody may enter (ours may be closed to it).
                    TChildOptions{.Dir = "/", .CaptureStdout = true});
    ASSERT_EQ(Squatter.ReadLine(10s), std::optional<std::string>("ready"));
    D.Start(NoBus(D));
    EXPECT_TRUE(WaitUntil([&] { return D.WindowVisible(); }, 15s)) << D.Errors();
    EXPECT_TRUE(D.Running());
    EXPECT_EQ(D.Errors().find("running anyway"), std::string::npos) << D.Errors();
    EXPECT_EQ(D.Errors().find("may use this folder too"), std::string::npos) << D.Errors();
}

// ---- no tray at all ----

TEST(ProgramNoTray, RunsWithItsWindowShownAndSaysSoOnce) {
    TDesktop D;
    std::ofstream(D.Dir() + "/Clackwise.ini") << "[Clackwise]\nMinimized=1\n";
    D.Start(NoBus(D));
    EXPECT_TRUE(WaitUntil([&] { return D.WindowVisible(); }, 15s));
    // A few ticks, and it says so once.
    EXPECT_TRUE(test::HoldsFor(
        [&] { return D.Running() && Count(D.Errors(), "no system tray available") <= 1; }, 2500ms));
    EXPECT_TRUE(D.Running());
    EXPECT_EQ(Count(D.Errors(), "no system tray available"), 1u) << D.Errors();
}

// ---- StatusNotifierItem: a private bus with the tests' watcher and host ----

class ProgramSni : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Host.Ready()); }
    std::string Item() {
        std::string Item;
        WaitUntil(
            [&] {
                const auto Items = Host.Items();
                if (!Items.empty()) Item = Items.front();
                return !Item.empty();
            },
            15s);
        return Item;
    }
    std::string Tip(const std::string& Item) {
        const std::string Out = test::GdbusProperty(Host, Item, "/StatusNotifierItem",
                                                    "org.kde.StatusNotifierItem", "ToolTip");
        std::smatch M;
        static const std::regex Title(R"(\(<\('[^']*', @?a?\(?[^,]*, '((?:[^'\\]|\\.)*)', )");
        return std::regex_search(Out, M, Title) ? std::string(M[1]) : Out;
    }
    std::string Menu(const std::string& Item, const std::string& Method,
                     const std::vector<std::string>& Args) {
        return test::GdbusCall(Host, Item, "/MenuBar", "com.canonical.dbusmenu." + Method, Args);
    }
    // The layout as the host sees it right before showing the menu.
    std::string PreparedMenu(const std::string& Item) {
        Menu(Item, "AboutToShow", {"0"});
        return Menu(Item, "GetLayout", {"0", "10", "[]"});
    }
    void Activate(const std::string& Item) {
        test::GdbusCall(Host, Item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                        {"5", "5"});
    }

    TDesktop D;
    test::TSniHost Host{D.Dir(), CLACKWISE_SNI_WATCHER};
};

TEST_F(ProgramSni, TooltipCarriesTheRatesOfTypedKeys) {
    D.Start(Host.Address());
    const std::string Path = Item();
    ASSERT_FALSE(Path.empty());
    D.Type("the quick brown fox jumps over the lazy dog");
    const std::regex Rates(
        R"(^Clackwise\\nMom: (-?\d+) / (-?\d+) / (-?\d+)\\nMax: (-?\d+) / (-?\d+) / (-?\d+)$)");
    std::smatch Match;
    std::string TipText;
    ASSERT_TRUE(WaitUntil(
        [&] {
            TipText = Tip(Path);
            return std::regex_match(TipText, Match, Rates) && std::stoi(Match[6]) > 0;
        },
        15s))
        << TipText;
    // 43 keystrokes: the 1-minute rate is their count; its maximum stays in the tip.
    EXPECT_GE(std::stoi(Match[4]), 60);
    EXPECT_LE(std::stoi(Match[6]), 43);
}

TEST_F(ProgramSni, ActivateTogglesAndTheMenuFollowsTheWindow) {
    D.Start(Host.Address());
    const std::string Path = Item();
    ASSERT_FALSE(Path.empty());
    ASSERT_TRUE(WaitUntil([&] { return D.WindowVisible(); }));
    const std::regex ShowEntry(R"(\((\d+), \{[^}]*'label': <'Clackwise _anzeigen'>[^}]*\})");
    const std::regex QuitEntry(R"(\((\d+), \{[^}]*'label': <'_Beenden'>)");
    std::smatch M;
    std::string Layout = PreparedMenu(Path);
    ASSERT_TRUE(std::regex_search(Layout, M, ShowEntry)) << Layout;
    EXPECT_NE(std::string(M[0]).find("'toggle-state': <1>"), std::string::npos) << M[0];

    Activate(Path);
    EXPECT_TRUE(WaitUntil([&] { return !D.WindowVisible(); }));
    Layout = PreparedMenu(Path);
    ASSERT_TRUE(std::regex_search(Layout, M, ShowEntry)) << Layout;
    EXPECT_NE(std::string(M[0]).find("'toggle-state': <0>"), std::string::npos) << M[0];

    Activate(Path);
    EXPECT_TRUE(WaitUntil([&] { return D.WindowVisible(); }));
    Activate(Path);
    EXPECT_TRUE(WaitUntil([&] { return !D.WindowVisible(); }));

    Layout = PreparedMenu(Path);
    ASSERT_TRUE(std::regex_search(Layout, M, QuitEntry)) << Layout;
    Menu(Path, "Event", {M[1], "clicked", "<0>", "0"});
    EXPECT_EQ(D.WaitForExit(), 0) << D.Errors();
    EXPECT_NE(D.Settings().find("Minimized=1"), std::string::npos) << D.Settings();
}

TEST_F(ProgramSni, LongMaximaAreCutTo63Characters) {
    std::ofstream(D.Dir() + "/Clackwise.ini")
        << "[Clackwise]\nMax01=2147483647\nMax10=2147483647\nMax60=2147483647\n";
    D.Start(Host.Address());
    const std::string Path = Item();
    ASSERT_FALSE(Path.empty());
    // 63 characters; gdbus shows each line break as the two characters \n.
    const std::string Cut = "Clackwise\\nMom: 0 / 0 / 0\\nMax: 2147483647 / 2147483647 / 2147483";
    std::string TipText;
    EXPECT_TRUE(WaitUntil([&] { return (TipText = Tip(Path)) == Cut; }, 15s)) << TipText;
}

}  // namespace
}  // namespace clackwise
