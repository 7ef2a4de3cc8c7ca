// The real hook library on private X servers: keys typed through XTEST reach
// the component as presses and releases with the desktop's codes and flags,
// a held key repeats, doubled releases are dropped, and neither a second
// install, a missing display nor a dying server does harm.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/PlonqKbdNtfy.h"
#include "capture/plonqkhlib.h"
#include "meter/KeyCodes.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "platform/TickClock.h"
#include "plonqkhlib/HookInterface.h"
#include "tests/capture/KeyMessage.h"
#include "tests/support/Wait.h"
#include "tests/support/XTestKeyboard.h"
#include "tests/support/XvfbServer.h"

namespace clackwise {
namespace {

using namespace clackwise::test::keys;
using namespace clackwise::test::messages;
using test::TXTestKeyboard;

// Press or release of a key with its scan code.
Message Key(int32_t Code, uint8_t Scan, uint32_t Flags) {
    return {Code, Flags | (uint32_t{Scan} << 16)};
}

using test::HoldsFor;
using test::Pump;
using test::WaitUntil;

int Shell(const std::string& Command) {
    return std::system(Command.c_str());
}

// A component on the real library that keeps what it is told.
struct Listener {
    Listener() {
        Notify.OnKeyboardMessage = [this](TPlonqKeyboardNotify*, int32_t Key, int32_t lParam,
                                          bool&) {
            Messages.push_back({Key, static_cast<uint32_t>(lParam)});
            Times.push_back(GetMessageTime());
        };
        Notify.SetEnabled(true);
    }
    // Everything up to the release of the marker key, which is then dropped
    // with its press; typing the marker last makes the wait exact.
    std::vector<Message> Until(TXTestKeyboard& Keyboard) {
        Keyboard.Tap({Return});
        const Message End = Key(0x0D, 0x1C, ReleaseBits);
        EXPECT_TRUE(WaitUntil([&] { return !Messages.empty() && Messages.back() == End; }));
        std::vector<Message> Result = Messages;
        LastTimes = Times;
        Messages.clear();
        Times.clear();
        if (Result.size() >= 2) Result.resize(Result.size() - 2);
        return Result;
    }
    TPlonqKeyboardNotify Notify;
    std::vector<Message> Messages;
    std::vector<uint32_t> Times;      // each message's time (GetMessageTime)
    std::vector<uint32_t> LastTimes;  // those of what Until returned last
};

// Each case runs with keystrokes posted within the process (what the program
// does) and with the library's own ClientMessages (what any other host gets).
class HookLibraryTest : public ::testing::TestWithParam<bool> {
  protected:
    static void SetUpTestSuite() {
        // Found beside the test, as the program finds it beside itself.
        plonqkhlib::LoadHookLibrary();
        ASSERT_FALSE(plonqkhlib::HookLibraryLoadFailed());
    }
    static void TearDownTestSuite() { plonqkhlib::FreeHookLibrary(); }
    void SetUp() override { plonqkhlib::SetInProcessDelivery(GetParam()); }

    TXTestKeyboard Keyboard;
};

// Counts the ClientMessages that reach this process.
class TClientMessageCount final : public QAbstractNativeEventFilter {
  public:
    TClientMessageCount() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~TClientMessageCount() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
        if (Type == "xcb_generic_event_t" &&
            (static_cast<const xcb_generic_event_t*>(Message)->response_type & 0x7f) ==
                XCB_CLIENT_MESSAGE)
            ++Count;
        return false;
    }
    int Count = 0;
};

TEST_P(HookLibraryTest, TypedTextArrivesAsPressesAndReleases) {
    Listener Listener;
    TClientMessageCount ClientMessages;  // after the window's own filter, so it is asked first
    // "Hi 1" with the left Shift, then Ctrl+Left, Alt and the right Shift.
    Keyboard.Press(ShiftL);
    Keyboard.Tap({KeyH});
    Keyboard.Release(ShiftL);
    Keyboard.Tap({KeyI, Space, Key1});
    Keyboard.Press(ControlL);
    Keyboard.Tap({Left});
    Keyboard.Release(ControlL);
    Keyboard.Tap({AltL, ShiftR});
    EXPECT_THAT(
        Listener.Until(Keyboard),
        ::testing::ElementsAre(
            Key(16, 0x2A, PressBits), Key('H', 0x23, PressBits), Key('H', 0x23, ReleaseBits),
            Key(16, 0x2A, ReleaseBits), Key('I', 0x17, PressBits), Key('I', 0x17, ReleaseBits),
            Key(0x20, 0x39, PressBits), Key(0x20, 0x39, ReleaseBits), Key('1', 0x02, PressBits),
            Key('1', 0x02, ReleaseBits), Key(17, 0x1D, PressBits), Key(0x25, 0x4B, PressBits),
            Key(0x25, 0x4B, ReleaseBits), Key(17, 0x1D, ReleaseBits), Key(18, 0x38, PressBits),
            Key(18, 0x38, ReleaseBits), Key(16, 0x36, PressBits), Key(16, 0x36, ReleaseBits)));
    // Posted within the process, nothing goes through the X server.
    if (GetParam())
        EXPECT_EQ(ClientMessages.Count, 0);
    else
        EXPECT_GE(ClientMessages.Count, 20);
}

TEST_P(HookLibraryTest, KeysHeldBackKeepTheTimesTheyWereTypedAt) {
    Listener Listener;
    if (!GetParam()) {
        // A ClientMessage has no room for a time: each is posted as it is read.
        EXPECT_EQ(Listener.Notify.SampleLag(), 0u);
        return;
    }
    EXPECT_EQ(Listener.Notify.SampleLag(), 55u);  // a 50 ms hold and the wake-up that ends it
    // The library's mapping of the server's clock settles on the quickest arrival.
    for (int i = 0; i < 5; ++i) {
        Keyboard.Tap({KeyX});
        Pump(std::chrono::milliseconds(20));
    }
    Listener.Until(Keyboard);
    // Keys a few ms apart, so that several come within one hold; each must
    // carry the time the server took it, between sending it and the server's
    // answer, not the later time it was read or posted.
    struct TSent {
        uint32_t Before, After;
    };
    std::vector<TSent> Sent;
    for (const uint8_t Key : {KeyA, KeyB, KeyC}) {
        for (const bool PressBits : {true, false}) {
            const uint32_t Before = GetTickCount();
            PressBits ? Keyboard.Press(Key) : Keyboard.Release(Key);
            Keyboard.Sync();
            Sent.push_back({Before, GetTickCount()});
            Pump(std::chrono::milliseconds(8));
        }
    }
    EXPECT_THAT(Listener.Until(Keyboard),
                ::testing::ElementsAre(Key('A', 0x1E, PressBits), Key('A', 0x1E, ReleaseBits),
                                       Key('B', 0x30, PressBits), Key('B', 0x30, ReleaseBits),
                                       Key('C', 0x2E, PressBits), Key('C', 0x2E, ReleaseBits)));
    ASSERT_GE(Listener.LastTimes.size(), Sent.size());
    // Room for the server's coarse clock and the mapping's own error.
    constexpr int32_t Slack = 10;
    for (size_t i = 0; i < Sent.size(); ++i) {
        const uint32_t Time = Listener.LastTimes[i];
        EXPECT_GE(static_cast<int32_t>(Time - Sent[i].Before), -Slack) << i;
        EXPECT_LE(static_cast<int32_t>(Time - Sent[i].After), Slack) << i;
    }
}

TEST_P(HookLibraryTest, ReleasesWithoutAPressAreDropped) {
    Listener Listener;
    Keyboard.Press(ShiftL);
    Keyboard.Release(ShiftL);
    Keyboard.Release(ShiftL);  // XTEST's doubled modifier release
    Keyboard.Release(KeyB);    // never pressed
    EXPECT_THAT(Listener.Until(Keyboard),
                ::testing::ElementsAre(Key(16, 0x2A, PressBits), Key(16, 0x2A, ReleaseBits)));
}

class RepeatTest : public HookLibraryTest {
  protected:
    void TearDown() override { Shell("xset r on r rate 660 25"); }

    // Holds Key for Ms milliseconds and returns what was reported.
    std::vector<Message> Hold(Listener& L, uint8_t Key, int Ms) {
        Keyboard.Press(Key);
        Pump(std::chrono::milliseconds(Ms));  // the time held is what the test is about
        Keyboard.Release(Key);
        return L.Until(Keyboard);
    }
};

TEST_P(RepeatTest, HeldKeyRepeatsAtTheServersRate) {
    Listener Listener;
    // Changed while the hook is in place: the library follows the server.
    ASSERT_EQ(Shell("xset r on r rate 150 50"), 0);
    const std::vector<Message> Held = Hold(Listener, KeyA, 700);
    ASSERT_GE(Held.size(), 4u);
    EXPECT_EQ(Held.front(), Key('A', 0x1E, PressBits));
    EXPECT_EQ(Held.back(), Key('A', 0x1E, ReleaseBits));
    for (size_t i = 1; i + 1 < Held.size(); ++i) EXPECT_EQ(Held[i], Key('A', 0x1E, RepeatBits));
}

TEST_P(RepeatTest, KeysTheServerDoesNotRepeatStaySingle) {
    Listener Listener;
    ASSERT_EQ(Shell("xset r on r rate 150 50"), 0);
    // Modifiers do not repeat.
    EXPECT_THAT(Hold(Listener, ShiftL, 500),
                ::testing::ElementsAre(Key(16, 0x2A, PressBits), Key(16, 0x2A, ReleaseBits)));
    // Nor a key whose repeat is off.
    ASSERT_EQ(Shell("xset -r " + std::to_string(KeyA)), 0);
    EXPECT_THAT(Hold(Listener, KeyA, 500),
                ::testing::ElementsAre(Key('A', 0x1E, PressBits), Key('A', 0x1E, ReleaseBits)));
    // Nor any key, with repeat off.
    ASSERT_EQ(Shell("xset r on r rate 150 50 -r"), 0);
    EXPECT_THAT(Hold(Listener, KeyB, 500),
                ::testing::ElementsAre(Key('B', 0x30, PressBits), Key('B', 0x30, ReleaseBits)));
}

TEST_P(HookLibraryTest, CodesFollowTheKeyboardLayout) {
    Listener Listener;
    ASSERT_EQ(Shell("setxkbmap de"), 0);
    Keyboard.Tap({KeyY, KeyZ});
    const std::vector<Message> German = Listener.Until(Keyboard);
    ASSERT_EQ(Shell("setxkbmap us"), 0);
    Keyboard.Tap({KeyY});
    EXPECT_THAT(German,
                ::testing::ElementsAre(Key('Z', 0x15, PressBits), Key('Z', 0x15, ReleaseBits),
                                       Key('Y', 0x2C, PressBits), Key('Y', 0x2C, ReleaseBits)));
    EXPECT_THAT(Listener.Until(Keyboard),
                ::testing::ElementsAre(Key('Y', 0x15, PressBits), Key('Y', 0x15, ReleaseBits)));
}

TEST_P(HookLibraryTest, BackspaceAndDeleteCarryTheEraseFlagOnEveryLayoutAndNoOtherKeyDoes) {
    Listener Listener;
    constexpr uint32_t Erase = PLONQKHLIB_KF_ERASE;
    static_assert(IsCorrection(static_cast<int32_t>(Erase)) && !IsCorrection(PressBits));
    // Layouts whose letters move about; the erase keys keep their symbols.
    for (const char* Layout : {"us", "de", "fr", "us -variant dvorak", "ru"}) {
        SCOPED_TRACE(Layout);
        ASSERT_EQ(Shell(std::string("setxkbmap ") + Layout), 0);
        Keyboard.Tap({BackSpace, Delete, KeyX, Space});
        const std::vector<Message> Got = Listener.Until(Keyboard);
        ASSERT_EQ(Got.size(), 8u);
        EXPECT_EQ(Got[0], Key(0x08, 0x0E, PressBits | Erase));
        EXPECT_EQ(Got[1], Key(0x08, 0x0E, ReleaseBits | Erase));
        EXPECT_EQ(Got[2], Key(0x2E, 0x53, PressBits | Erase));
        EXPECT_EQ(Got[3], Key(0x2E, 0x53, ReleaseBits | Erase));
        for (size_t i = 4; i < Got.size(); ++i) EXPECT_EQ(Got[i].Flags & Erase, 0u) << Got[i];
    }
    ASSERT_EQ(Shell("setxkbmap us"), 0);
}

TEST_P(HookLibraryTest, DisablingStopsDeliveryToThatWindowOnly) {
    Listener First, Second;
    Keyboard.Tap({KeyX});
    const std::vector<Message> X = {Key('X', 0x2D, PressBits), Key('X', 0x2D, ReleaseBits)};
    EXPECT_EQ(Second.Until(Keyboard), X);
    WaitUntil([&] { return First.Messages.size() >= 4; });
    ASSERT_EQ(First.Messages.size(), 4u);
    First.Messages.clear();

    First.Notify.SetEnabled(false);
    Keyboard.Tap({KeyC});
    EXPECT_EQ(Second.Until(Keyboard).size(), 2u);
    EXPECT_TRUE(HoldsFor([&] { return First.Messages.empty(); }, std::chrono::milliseconds(200)));

    // And on again.
    First.Notify.SetEnabled(true);
    Keyboard.Tap({KeyX});
    EXPECT_EQ(First.Until(Keyboard), X);
}

std::string DeliveryName(const ::testing::TestParamInfo<bool>& Info) {
    return Info.param ? "Posted" : "ClientMessage";
}
INSTANTIATE_TEST_SUITE_P(Delivery, HookLibraryTest, ::testing::Bool(), DeliveryName);
INSTANTIATE_TEST_SUITE_P(Delivery, RepeatTest, ::testing::Bool(), DeliveryName);

// The library's own contract, called directly.
class HookEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto Dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        ASSERT_TRUE(Library.LoadLibrary((Dir / CLACKWISE_HOOKLIB_FILE_NAME).string()))
            << Library.Error();
        Install =
            reinterpret_cast<PLONQKHLIB_INSTALL_PROC>(Library.GetProcAddress("InstallKbdHook"));
        Uninstall =
            reinterpret_cast<PLONQKHLIB_UNINSTALL_PROC>(Library.GetProcAddress("UninstallKbdHook"));
        ASSERT_TRUE(Install && Uninstall);
    }

    static size_t Count(const char* Path) {
        size_t Count = 0;
        if (DIR* Dir = opendir(Path)) {
            while (readdir(Dir)) ++Count;
            closedir(Dir);
        }
        return Count;
    }

    TDynamicLibrary Library;
    PLONQKHLIB_INSTALL_PROC Install = nullptr;
    PLONQKHLIB_UNINSTALL_PROC Uninstall = nullptr;
};

// A window of a client of its own on Display.
class RawWindow {
  public:
    explicit RawWindow(const std::string& Display) {
        Connection_ = xcb_connect(Display.c_str(), nullptr);
        const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection_)).data;
        Id_ = xcb_generate_id(Connection_);
        xcb_create_window(Connection_, 0, Id_, Screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        std::free(
            xcb_get_input_focus_reply(Connection_, xcb_get_input_focus(Connection_), nullptr));
    }
    ~RawWindow() { xcb_disconnect(Connection_); }
    uint32_t Id() const { return Id_; }
    xcb_connection_t* Connection() const { return Connection_; }

  private:
    xcb_connection_t* Connection_;
    uint32_t Id_;
};

TEST_F(HookEntryTest, EachWindowOnceAndOnlyRealWindows) {
    RawWindow A(std::getenv("DISPLAY")), B(std::getenv("DISPLAY"));
    EXPECT_EQ(Install(A.Id(), 1060), 0);
    EXPECT_EQ(Install(A.Id(), 1060), -1);  // twice is refused
    EXPECT_EQ(Install(B.Id(), 2000), 0);   // several at once
    EXPECT_EQ(Uninstall(A.Id()), 0);
    EXPECT_EQ(Uninstall(A.Id()), -1);
    EXPECT_EQ(Install(A.Id(), 1060), 0);  // and again after removal
    EXPECT_EQ(Uninstall(A.Id()), 0);
    EXPECT_EQ(Uninstall(B.Id()), 0);

    EXPECT_EQ(Install(0, 1060), -1);
    EXPECT_EQ(Install(A.Id() + 0x1000, 1060), -1);  // no such window
}

TEST_F(HookEntryTest, FailedInstallLeavesNothingBehind) {
    RawWindow Window(std::getenv("DISPLAY"));
    const std::string Display = std::getenv("DISPLAY");
    const size_t Threads = Count("/proc/self/task"), Fds = Count("/proc/self/fd");
    unsetenv("DISPLAY");
    EXPECT_EQ(Install(Window.Id(), 1060), -1);
    setenv("DISPLAY", ":", 1);  // not a display name
    EXPECT_EQ(Install(Window.Id(), 1060), -1);
    setenv("DISPLAY", Display.c_str(), 1);
    EXPECT_EQ(Install(Window.Id() + 0x1000, 1060), -1);  // display there, window not
    EXPECT_EQ(Count("/proc/self/task"), Threads);
    EXPECT_EQ(Count("/proc/self/fd"), Fds);
}

TEST_F(HookEntryTest, LostServerEndsTheThreadQuietly) {
    const size_t Threads = Count("/proc/self/task");
    auto Server = std::make_unique<test::XvfbServer>();
    const std::string Display = std::getenv("DISPLAY");
    {
        RawWindow Window(Server->Display());
        setenv("DISPLAY", Server->Display().c_str(), 1);
        const int32_t Installed = Install(Window.Id(), 1060);
        setenv("DISPLAY", Display.c_str(), 1);
        ASSERT_EQ(Installed, 0);
        EXPECT_EQ(Count("/proc/self/task"), Threads + 1);

        // Keys in flight while the server dies.
        TXTestKeyboard Keyboard(Server->Display());
        std::signal(SIGPIPE, SIG_IGN);  // our own clients write to a closed socket
        for (int i = 0; i < 200; ++i) Keyboard.Tap({KeyA});
        Server->Kill();

        // The thread notices and ends by itself; removal is still safe.
        EXPECT_TRUE(WaitUntil([&] { return Count("/proc/self/task") == Threads; }));
        EXPECT_EQ(Uninstall(Window.Id()), 0);
    }
    EXPECT_EQ(Count("/proc/self/task"), Threads);
}

}  // namespace
}  // namespace clackwise
