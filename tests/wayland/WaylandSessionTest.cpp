// The whole program in a Wayland session: weston with XWayland in a runtime
// directory of its own, the key helper's test daemon (logind's part played
// by the test) under umockdev-run with an emulated keyboard and an evemu
// script, and bin/clackwise on XWayland in a temporary directory. The helper's keys and XTEST
// typing on XWayland are two sources no real session would keep apart, so the counts in the
// settings file tell which of them the program took.
//
// Headless weston has no seat: the helper's keys stand for what a user types
// into Wayland programs, XTEST for what is typed into X11 programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xcb/xcb.h>
// xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "history/HistoryFiles.h"
#include "history/HistoryRecord.h"
#include "settings/Settings.h"
#include "tests/keyhelper/KeyHelperTestSupport.h"
#include "tests/support/Child.h"
#include "tests/support/Files.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/support/XTestKeyboard.h"
#include "tests/support/XvfbServer.h"

namespace clackwise::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string Notice = "Clackwise sieht nicht jede Taste";

// A file that may not be there yet.
std::string ReadIfThere(const std::string& Path) {
    return std::filesystem::exists(Path) ? ReadFile(Path) : std::string();
}

// Weston with XWayland on a socket of its own, in a runtime directory of its
// own. Its X display number is its own choice, so it is read from its log.
class TWeston {
  public:
    // Backend: "headless", or "x11" on the X display named by HostDisplay.
    TWeston(const std::string& Dir, const std::string& Ini, const std::string& Backend = "headless",
            const std::string& HostDisplay = {})
        : Runtime_(Dir + "/runtime"), Log_(Dir + "/weston.log") {
        RemoveStaleXSockets();
        std::filesystem::create_directory(Runtime_);
        std::filesystem::permissions(Runtime_, std::filesystem::perms::owner_all);
        std::ofstream(Dir + "/weston.ini") << Ini;
        std::vector<std::string> Argv = {"weston",
                                         "--backend=" + Backend + "-backend.so",
                                         "--xwayland",
                                         "--socket=" + Socket(),
                                         "--config=" + Dir + "/weston.ini",
                                         "--log=" + Log_,
                                         "--idle-time=0"};
        if (Backend == "x11") Argv.push_back("--use-pixman");
        std::optional<std::string> Host;
        if (!HostDisplay.empty()) Host = HostDisplay;
        Child_.emplace(Argv, TChildOptions{.Env = {{"XDG_RUNTIME_DIR", Runtime_},
                                                   {"DISPLAY", Host},
                                                   {"WAYLAND_DISPLAY", std::nullopt}}});
        const std::regex Listening("xserver listening on display (:[0-9]+)");
        WaitUntil(
            [&] {
                std::smatch Match;
                const std::string Log = ReadIfThere(Log_);
                if (std::regex_search(Log, Match, Listening)) XDisplay_ = Match[1];
                return !XDisplay_.empty() || !Child_->Running();
            },
            20s);
    }

    bool Ready() const { return !XDisplay_.empty(); }
    std::string Log() const { return ReadIfThere(Log_); }
    static std::string Socket() { return "clackwise-test-wayland"; }
    const std::string& Runtime() const { return Runtime_; }
    const std::string& XDisplay() const { return XDisplay_; }

  private:
    std::string Runtime_;
    std::string Log_;
    std::string XDisplay_;
    std::optional<TChild> Child_;
};

// One key event of a script: seconds after the helper started, code, value
// (1 press, 0 release, 2 the kernel's repeat).
struct TScriptKey {
    double At;
    unsigned Code;
    int Value;
};

// Each key pressed, released 20 ms later, and the next one pressed 50 ms after it.
std::vector<TScriptKey> Taps(double From, const std::vector<unsigned>& Codes) {
    std::vector<TScriptKey> Script;
    for (const unsigned Code : Codes) {
        Script.push_back({From, Code, 1});
        Script.push_back({From + 0.02, Code, 0});
        From += 0.05;
    }
    return Script;
}

// The key helper's test daemon (its session open), under umockdev-run with
// one emulated keyboard that plays Script. umockdev plays it from its start,
// timed from its first event (so the script begins with an empty report at
// 0), and what no client has read yet waits in the device.
class THelper {
  public:
    THelper(const std::string& Dir, const std::string& Socket,
            const std::vector<TScriptKey>& Script)
        : Socket_(Socket) {
        std::ofstream(Dir + "/keyboard.ioctl")
            << keyhelper::test::IoctlText(keyhelper::test::FullKeyboard());
        std::ofstream(Dir + "/keyboard.umockdev")
            << "P: /devices/virtual/input/input7/event0\nN: input/event0\n"
               "E: DEVNAME=/dev/input/event0\nE: ID_INPUT=1\nE: ID_INPUT_KEYBOARD=1\n"
               "E: MAJOR=13\nE: MINOR=64\nE: SUBSYSTEM=input\nA: dev=13:64\n";
        std::ofstream Events(Dir + "/keys.evemu");
        Events << "E: 0.000000 0000 0000 0\n";
        char Line[96];
        for (const TScriptKey& Key : Script) {
            std::snprintf(Line, sizeof Line, "E: %.6f 0001 %04x %d\nE: %.6f 0000 0000 0\n", Key.At,
                          Key.Code, Key.Value, Key.At);
            Events << Line;
            End_ = std::max(End_, Key.At);
        }
        Events.close();
        Started_ = Clock::now();
        Child_.emplace(
            std::vector<std::string>{"umockdev-run", "-d", Dir + "/keyboard.umockdev", "-i",
                                     "/dev/input/event0=" + Dir + "/keyboard.ioctl", "-e",
                                     "/dev/input/event0=" + Dir + "/keys.evemu", "--",
                                     CLACKWISE_KEYHELPER_TEST_DAEMON, "--socket", Socket},
            TChildOptions{.Env = {{"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}},
                          .CaptureStdout = true});
        const std::optional<std::string> Ready = Child_->ReadLine(10s);
        if (Ready && Ready->starts_with("ready ")) Pid_ = std::stoi(Ready->substr(6));
    }

    bool Up() const { return Pid_ > 0; }
    // The clients it has now: its connected sockets in the kernel's table.
    int Clients() const {
        std::istringstream Table(ReadFile("/proc/net/unix"));
        std::string Line;
        int Count = 0;
        while (std::getline(Table, Line)) {
            std::istringstream Fields(Line);
            std::string Num, RefCount, Protocol, Flags, Type, State, Inode, Path;
            Fields >> Num >> RefCount >> Protocol >> Flags >> Type >> State >> Inode >> Path;
            if (Path == Socket_ && State == "03") ++Count;
        }
        return Count;
    }
    bool WaitForClient() const {
        return WaitUntil([&] { return Clients() > 0; }, 20s);
    }
    // Until the script has played and the program has had a tick after it.
    void WaitForTheScript() const {
        const auto Played = Started_ + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(End_));
        std::this_thread::sleep_until(std::max(Played, Clock::now()) + 1500ms);
    }
    Clock::duration SinceStart() const { return Clock::now() - Started_; }
    // Ends it as systemd would (the daemon, not umockdev-run); its exit code.
    std::optional<int> Stop() {
        kill(Pid_, SIGTERM);
        const std::optional<int> Code = Child_->Wait(5s);
        Child_.reset();
        return Code;
    }

  private:
    std::string Socket_;
    double End_ = 0;
    Clock::time_point Started_;
    std::optional<TChild> Child_;
    pid_t Pid_ = -1;
};

// XKB's repeat controls of the core keyboard on an X display: delay and interval in ms.
std::optional<std::pair<int, int>> RepeatControls(const std::string& Display) {
    xcb_connection_t* Connection = xcb_connect(Display.c_str(), nullptr);
    std::optional<std::pair<int, int>> Controls;
    if (!xcb_connection_has_error(Connection)) {
        xcb_xkb_use_extension_reply_t* Use = xcb_xkb_use_extension_reply(
            Connection, xcb_xkb_use_extension(Connection, 1, 0), nullptr);
        xcb_xkb_get_controls_reply_t* Reply = xcb_xkb_get_controls_reply(
            Connection, xcb_xkb_get_controls(Connection, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        if (Use && Use->supported && Reply) Controls = {Reply->repeatDelay, Reply->repeatInterval};
        std::free(Use);
        std::free(Reply);
    }
    xcb_disconnect(Connection);
    return Controls;
}

// Maps an X11 window of this process and gives it the keyboard's focus, as
// a user who clicks into an X11 program would; false when it never shows.
bool FocusNewWindow(TXTestKeyboard& Keyboard) {
    xcb_connection_t* Connection = Keyboard.Connection();
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    const xcb_window_t Window = xcb_generate_id(Connection);
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Window, Keyboard.Root(), 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, 0, nullptr);
    xcb_map_window(Connection, Window);
    // The window manager maps it in its own time.
    if (!WaitUntil(
            [&] {
                xcb_get_window_attributes_reply_t* Attributes = xcb_get_window_attributes_reply(
                    Connection, xcb_get_window_attributes(Connection, Window), nullptr);
                const bool Viewable = Attributes && Attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(Attributes);
                return Viewable;
            },
            10s))
        return false;
    xcb_set_input_focus(Connection, XCB_INPUT_FOCUS_POINTER_ROOT, Window, XCB_CURRENT_TIME);
    xcb_get_input_focus_reply_t* Focus =
        xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr);
    const bool Focused = Focus && Focus->focus == Window;
    std::free(Focus);
    return Focused;
}

class WaylandSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HelperSocket = Dir.Path() + "/keyhelper.socket";
        std::filesystem::create_directory(WorkDir());
    }
    void TearDown() override {
        for (const char* Name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", KEYHELPER_SOCKET_ENV})
            unsetenv(Name);
    }

    // The program's environment is this process's: the session's variables go here.
    void EnterSession(const TWeston& Weston) {
        setenv("WAYLAND_DISPLAY", TWeston::Socket().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", Weston.Runtime().c_str(), 1);
        setenv(KEYHELPER_SOCKET_ENV, HelperSocket.c_str(), 1);
    }

    std::string WorkDir() const { return Dir.Path() + "/work"; }
    std::string HelperDir(const char* Name) const {
        const std::string Path = Dir.Path() + "/" + Name;
        std::filesystem::create_directory(Path);
        return Path;
    }

    std::unique_ptr<TChildProcess> StartProgram(const TWeston& Weston) {
        EnterSession(Weston);
        return std::make_unique<TChildProcess>(
            QCoreApplication::applicationDirPath() + "/clackwise", QStringList{},
            QString::fromStdString(WorkDir()), QString::fromStdString(Weston.XDisplay()));
    }

    // Waits up to Timeout for Text on the program's standard error; all of it in Errors.
    bool StderrShows(TChildProcess& Program, const std::string& Text,
                     std::chrono::milliseconds Timeout) {
        return WaitUntil(
            [&] {
                Errors = Program.Stderr();
                return Errors.find(Text) != std::string::npos;
            },
            Timeout);
    }

    // Ends the program as a session's end would and reads what it saved.
    TSettings Close(TChildProcess& Program) {
        Program.Signal(SIGTERM);
        EXPECT_EQ(Program.Finish(), std::optional<int>(0));
        Errors = Program.Stderr();
        return ReadSettings(WorkDir() + "/Clackwise.ini");
    }

    TTempDir Dir;
    std::string HelperSocket;
    std::string Errors;
};

TEST_F(WaylandSessionTest, TheHelpersKeysReachTheSettingsAndXTestIsNotCountedToo) {
    TWeston Weston(Dir.Path(), "[core]\nidle-time=0\n");
    ASSERT_TRUE(Weston.Ready()) << Weston.Log();
    // Shift+H e l l o, the "o" held with the kernel's repeats (below the X
    // server's delay, so no repeat of ours either), then " you": Shift is not
    // counted (IgnoreModifiers), nor are the kernel's repeats.
    // Typed once the program is likely up, though keys it reads late still
    // count: what waits in the device is read when it connects.
    constexpr double Begin = 3.0;
    std::vector<TScriptKey> Script = {{Begin, KEY_LEFTSHIFT, 1}};
    for (const TScriptKey& Key : Taps(Begin + 0.02, {KEY_H})) Script.push_back(Key);
    Script.push_back({Begin + 0.06, KEY_LEFTSHIFT, 0});
    for (const TScriptKey& Key : Taps(Begin + 0.1, {KEY_E, KEY_L, KEY_L})) Script.push_back(Key);
    Script.push_back({Begin + 0.25, KEY_O, 1});
    for (int I = 1; I <= 5; ++I) Script.push_back({Begin + 0.25 + 0.033 * I, KEY_O, 2});
    Script.push_back({Begin + 0.5, KEY_O, 0});
    for (const TScriptKey& Key : Taps(Begin + 0.55, {KEY_SPACE, KEY_Y, KEY_O, KEY_U}))
        Script.push_back(Key);
    constexpr int Counted = 9;
    THelper Helper(HelperDir("helper"), HelperSocket, Script);
    ASSERT_TRUE(Helper.Up());

    auto Program = StartProgram(Weston);
    ASSERT_TRUE(Helper.WaitForClient()) << "the program never connected to the key helper";
    ASSERT_TRUE(WaitUntil(
        [&] {
            return VisibleWindow(QStringLiteral("Clackwise"),
                                 QString::fromStdString(Weston.XDisplay()))
                .has_value();
        },
        20s));
    // While the helper is connected, what XTEST types on XWayland is not counted as well.
    // The library takes the helper's first record just after connecting, and
    // nothing outside it shows when: a grace period, not a condition.
    std::this_thread::sleep_for(300ms);
    TXTestKeyboard Typist(Weston.XDisplay());
    Typist.Tap({keys::KeyA, keys::KeyB, keys::KeyC});
    Typist.Sync();
    Helper.WaitForTheScript();

    // What the meter counted: each of the helper's keys once, none of XTEST's.
    // How many of them fall within one second depends on how fast umockdev
    // plays them under the machine's load, so the 1 s maximum is held only
    // to having seen some of the same keys.
    const TSettings Saved = Close(*Program);
    EXPECT_EQ(Saved.Max60, Counted) << "Max01 " << Saved.Max01;
    EXPECT_GT(Saved.Max01, 0);
    EXPECT_LE(Saved.Max01, 60 * Counted);
    EXPECT_THAT(Errors, Not(HasSubstr(Notice)));
}

TEST_F(WaylandSessionTest, TheHelpersEraseKeysAreCorrectionsInTheHistory) {
    TWeston Weston(Dir.Path(), "[core]\nidle-time=0\n");
    ASSERT_TRUE(Weston.Ready()) << Weston.Log();
    const std::filesystem::path Folder = Dir.Path() + "/data/clackwise";
    std::filesystem::create_directories(Folder);
    WriteFile(history::ChoiceFileIn(Folder, history::ThisMachine()).string(),
              "[History]\nRecord=1\n");
    setenv("XDG_DATA_HOME", (Dir.Path() + "/data").c_str(), 1);
    // 10:00:02 on a day of its own: the typing falls in one minute.
    const int64_t Start = int64_t{history::DaysFromCivil(2026, 3, 2)} * 86400 + 36002;
    setenv("CLACKWISE_TEST_WALL_CLOCK", std::to_string(Start).c_str(), 1);
    // Seven keys, three of them erase keys (Backspace, Delete, Backspace).
    const std::vector<TScriptKey> Script =
        Taps(3.0, {KEY_A, KEY_B, KEY_BACKSPACE, KEY_C, KEY_DELETE, KEY_BACKSPACE, KEY_D});
    THelper Helper(HelperDir("helper"), HelperSocket, Script);
    ASSERT_TRUE(Helper.Up());
    auto Program = StartProgram(Weston);
    ASSERT_TRUE(Helper.WaitForClient()) << "the program never connected to the key helper";
    Helper.WaitForTheScript();
    const TSettings Saved = Close(*Program);
    unsetenv("XDG_DATA_HOME");
    unsetenv("CLACKWISE_TEST_WALL_CLOCK");
    EXPECT_EQ(Saved.Max60, 7);
    const std::string File = history::HistoryFileIn(Folder, history::ThisMachine()).string();
    EXPECT_EQ(test::Run({"sqlite3", "-readonly", File,
                         "SELECT start, chars, corrections FROM minute; "
                         "SELECT chars, corrections FROM day"}),
              std::to_string(Start - 2) + "|7|3\n7|3\n")
        << Errors;
}

TEST_F(WaylandSessionTest, WithoutTheHelperXTestCountsAndWhenItComesBackItsKeysCountOnce) {
    TWeston Weston(Dir.Path(), "[core]\nidle-time=0\n");
    ASSERT_TRUE(Weston.Ready()) << Weston.Log();
    std::optional<THelper> Helper;
    Helper.emplace(HelperDir("first"), HelperSocket, Taps(0.2, {KEY_A, KEY_B, KEY_C}));
    ASSERT_TRUE(Helper->Up());
    auto Program = StartProgram(Weston);
    ASSERT_TRUE(Helper->WaitForClient()) << "the program never connected to the key helper";
    Helper->WaitForTheScript();
    EXPECT_THAT(Program->Stderr(), Not(HasSubstr(Notice)));

    // The helper goes: the program says it sees only X11 programs, and counts them.
    ASSERT_EQ(Helper->Stop(), std::optional<int>(0));
    ASSERT_TRUE(StderrShows(*Program, Notice, 5s)) << Errors;
    EXPECT_THAT(Errors, HasSubstr("X11"));
    TXTestKeyboard Typist(Weston.XDisplay());
    ASSERT_TRUE(FocusNewWindow(Typist));
    Typist.Tap({keys::KeyH, keys::KeyI, keys::Space, keys::KeyX, keys::KeyY, keys::KeyZ});
    Typist.Sync();

    // It comes back: its keys count, XTEST's no longer.
    Helper.emplace(HelperDir("second"), HelperSocket, Taps(0.6, {KEY_D, KEY_E, KEY_F, KEY_G}));
    ASSERT_TRUE(Helper->Up());
    ASSERT_TRUE(Helper->WaitForClient()) << "the program did not come back to the key helper";
    std::this_thread::sleep_for(300ms);  // a grace period, as above
    Typist.Tap({keys::KeyA, keys::KeyB, keys::KeyC, keys::KeyA, keys::KeyB});
    Typist.Sync();
    Helper->WaitForTheScript();

    const TSettings Saved = Close(*Program);
    EXPECT_EQ(Saved.Max60, 3 + 6 + 4);
    EXPECT_EQ(Errors.find(Notice), Errors.rfind(Notice)) << "told once: " << Errors;
}

// With a seat (weston's X11 backend on a private Xvfb has one), XWayland's XKB
// controls carry the compositor's repeat delay and rate, and a key held on
// the helper's keyboard repeats at that rate, not at the kernel's.
TEST_F(WaylandSessionTest, HeldKeysRepeatAtTheCompositorsRate) {
    XvfbServer Host;
    TWeston Weston(Dir.Path(),
                   "[core]\nidle-time=0\n[keyboard]\nrepeat-delay=150\nrepeat-rate=40\n", "x11",
                   Host.Display());
    ASSERT_TRUE(Weston.Ready()) << Weston.Log();
    std::optional<std::pair<int, int>> Controls;
    EXPECT_TRUE(WaitUntil(
        [&] {
            Controls = RepeatControls(Weston.XDisplay());
            return Controls == std::pair{150, 25};
        },
        5s))
        << "XWayland's repeat controls: "
        << (Controls ? std::to_string(Controls->first) + " ms, every " +
                           std::to_string(Controls->second) + " ms"
                     : "none");

    // The program first, so that it is there when the helper's key goes down
    // and up, and sees how long it is held.
    auto Program = StartProgram(Weston);
    ASSERT_TRUE(StderrShows(*Program, Notice, 20s)) << Errors;
    // Held 600 ms, with the kernel's own repeats every 33 ms after 250 ms.
    std::vector<TScriptKey> Script = {{1.5, KEY_J, 1}};
    for (double At = 1.75; At < 2.1; At += 0.033) Script.push_back({At, KEY_J, 2});
    Script.push_back({2.1, KEY_J, 0});
    THelper Helper(HelperDir("helper"), HelperSocket, Script);
    ASSERT_TRUE(Helper.Up());
    ASSERT_TRUE(Helper.WaitForClient());
    ASSERT_LT(Helper.SinceStart(), 1400ms) << "connected too late to see the key held";
    Helper.WaitForTheScript();

    // 1 press and a repeat at 150 ms, then every 25 ms up to 600 ms: 20. The
    // kernel's rate would give about 12, the X server's default (660 ms) 1.
    const TSettings Saved = Close(*Program);
    EXPECT_GE(Saved.Max60, 17) << "keystrokes of one key held 600 ms";
    EXPECT_LE(Saved.Max60, 26);
}

}  // namespace
}  // namespace clackwise::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // No desktop services: the program's tray finds none, so its notice goes
    // to standard error. A dead address, so libdbus starts no bus of its own.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/clackwise-test-no-bus", 1);
    unsetenv("WAYLAND_DISPLAY");
    QCoreApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
