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
        Keyboard.Tap({kReturn});
        const Message end = Key(0x0D, 0x1C, kRelease);
        EXPECT_TRUE(WaitUntil([&] { return !Messages.empty() && Messages.back() == end; }));
        std::vector<Message> result = Messages;
        LastTimes = Times;
        Messages.clear();
        Times.clear();
        if (result.size() >= 2) result.resize(result.size() - 2);
        return result;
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
    Listener listener;
    TClientMessageCount clientMessages;  // after the window's own filter, so it is asked first
    // "Hi 1" with the left Shift, then Ctrl+Left, Alt and the right Shift.
    Keyboard.Press(kShiftL);
    Keyboard.Tap({kH});
    Keyboard.Release(kShiftL);
    Keyboard.Tap({kI, kSpace, k1});
    Keyboard.Press(kControlL);
    Keyboard.Tap({kLeft});
    Keyboard.Release(kControlL);
    Keyboard.Tap({kAltL, kShiftR});
    EXPECT_THAT(listener.Until(Keyboard),
                ::testing::ElementsAre(
                    Key(16, 0x2A, kPress), Key('H', 0x23, kPress), Key('H', 0x23, kRelease),
                    Key(16, 0x2A, kRelease), Key('I', 0x17, kPress), Key('I', 0x17, kRelease),
                    Key(0x20, 0x39, kPress), Key(0x20, 0x39, kRelease), Key('1', 0x02, kPress),
                    Key('1', 0x02, kRelease), Key(17, 0x1D, kPress), Key(0x25, 0x4B, kPress),
                    Key(0x25, 0x4B, kRelease), Key(17, 0x1D, kRelease), Key(18, 0x38, kPress),
                    Key(18, 0x38, kRelease), Key(16, 0x36, kPress), Key(16, 0x36, kRelease)));
    // Posted within the process, nothing goes through the X server.
    if (GetParam())
        EXPECT_EQ(clientMessages.Count, 0);
    else
        EXPECT_GE(clientMessages.Count, 20);
}

TEST_P(HookLibraryTest, KeysHeldBackKeepTheTimesTheyWereTypedAt) {
    Listener listener;
    if (!GetParam()) {
        // A ClientMessage has no room for a time: each is posted as it is read.
        EXPECT_EQ(listener.Notify.SampleLag(), 0u);
        return;
    }
    EXPECT_EQ(listener.Notify.SampleLag(), 55u);  // a 50 ms hold and the wake-up that ends it
    // The library's mapping of the server's clock settles on the quickest arrival.
    for (int i = 0; i < 5; ++i) {
        Keyboard.Tap({kX});
        Pump(std::chrono::milliseconds(20));
    }
    listener.Until(Keyboard);
    // Keys a few ms apart, so that several come within one hold; each must
    // carry the time the server took it, between sending it and the server's
    // answer, not the later time it was read or posted.
    struct TSent {
        uint32_t Before, After;
    };
    std::vector<TSent> sent;
    for (const uint8_t key : {kA, kB, kC}) {
        for (const bool press : {true, false}) {
            const uint32_t before = GetTickCount();
            press ? Keyboard.Press(key) : Keyboard.Release(key);
            Keyboard.Sync();
            sent.push_back({before, GetTickCount()});
            Pump(std::chrono::milliseconds(8));
        }
    }
    EXPECT_THAT(listener.Until(Keyboard),
                ::testing::ElementsAre(Key('A', 0x1E, kPress), Key('A', 0x1E, kRelease),
                                       Key('B', 0x30, kPress), Key('B', 0x30, kRelease),
                                       Key('C', 0x2E, kPress), Key('C', 0x2E, kRelease)));
    ASSERT_GE(listener.LastTimes.size(), sent.size());
    // Room for the server's coarse clock and the mapping's own error.
    constexpr int32_t kSlack = 10;
    for (size_t i = 0; i < sent.size(); ++i) {
        const uint32_t time = listener.LastTimes[i];
        EXPECT_GE(static_cast<int32_t>(time - sent[i].Before), -kSlack) << i;
        EXPECT_LE(static_cast<int32_t>(time - sent[i].After), kSlack) << i;
    }
}

TEST_P(HookLibraryTest, ReleasesWithoutAPressAreDropped) {
    Listener listener;
    Keyboard.Press(kShiftL);
    Keyboard.Release(kShiftL);
    Keyboard.Release(kShiftL);  // XTEST's doubled modifier release
    Keyboard.Release(kB);       // never pressed
    EXPECT_THAT(listener.Until(Keyboard),
                ::testing::ElementsAre(Key(16, 0x2A, kPress), Key(16, 0x2A, kRelease)));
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
    Listener listener;
    // Changed while the hook is in place: the library follows the server.
    ASSERT_EQ(Shell("xset r on r rate 150 50"), 0);
    const std::vector<Message> held = Hold(listener, kA, 700);
    ASSERT_GE(held.size(), 4u);
    EXPECT_EQ(held.front(), Key('A', 0x1E, kPress));
    EXPECT_EQ(held.back(), Key('A', 0x1E, kRelease));
    for (size_t i = 1; i + 1 < held.size(); ++i) EXPECT_EQ(held[i], Key('A', 0x1E, kRepeat));
}

TEST_P(RepeatTest, KeysTheServerDoesNotRepeatStaySingle) {
    Listener listener;
    ASSERT_EQ(Shell("xset r on r rate 150 50"), 0);
    // Modifiers do not repeat.
    EXPECT_THAT(Hold(listener, kShiftL, 500),
                ::testing::ElementsAre(Key(16, 0x2A, kPress), Key(16, 0x2A, kRelease)));
    // Nor a key whose repeat is off.
    ASSERT_EQ(Shell("xset -r " + std::to_string(kA)), 0);
    EXPECT_THAT(Hold(listener, kA, 500),
                ::testing::ElementsAre(Key('A', 0x1E, kPress), Key('A', 0x1E, kRelease)));
    // Nor any key, with repeat off.
    ASSERT_EQ(Shell("xset r on r rate 150 50 -r"), 0);
    EXPECT_THAT(Hold(listener, kB, 500),
                ::testing::ElementsAre(Key('B', 0x30, kPress), Key('B', 0x30, kRelease)));
}

TEST_P(HookLibraryTest, CodesFollowTheKeyboardLayout) {
    Listener listener;
    ASSERT_EQ(Shell("setxkbmap de"), 0);
    Keyboard.Tap({kY, kZ});
    const std::vector<Message> german = listener.Until(Keyboard);
    ASSERT_EQ(Shell("setxkbmap us"), 0);
    Keyboard.Tap({kY});
    EXPECT_THAT(german, ::testing::ElementsAre(Key('Z', 0x15, kPress), Key('Z', 0x15, kRelease),
                                               Key('Y', 0x2C, kPress), Key('Y', 0x2C, kRelease)));
    EXPECT_THAT(listener.Until(Keyboard),
                ::testing::ElementsAre(Key('Y', 0x15, kPress), Key('Y', 0x15, kRelease)));
}

TEST_P(HookLibraryTest, BackspaceAndDeleteCarryTheEraseFlagOnEveryLayoutAndNoOtherKeyDoes) {
    Listener listener;
    constexpr uint32_t Erase = PLONQKHLIB_KF_ERASE;
    static_assert(IsCorrection(static_cast<int32_t>(Erase)) && !IsCorrection(kPress));
    // Layouts whose letters move about; the erase keys keep their symbols.
    for (const char* Layout : {"us", "de", "fr", "us -variant dvorak", "ru"}) {
        SCOPED_TRACE(Layout);
        ASSERT_EQ(Shell(std::string("setxkbmap ") + Layout), 0);
        Keyboard.Tap({kBackSpace, kDelete, kX, kSpace});
        const std::vector<Message> got = listener.Until(Keyboard);
        ASSERT_EQ(got.size(), 8u);
        EXPECT_EQ(got[0], Key(0x08, 0x0E, kPress | Erase));
        EXPECT_EQ(got[1], Key(0x08, 0x0E, kRelease | Erase));
        EXPECT_EQ(got[2], Key(0x2E, 0x53, kPress | Erase));
        EXPECT_EQ(got[3], Key(0x2E, 0x53, kRelease | Erase));
        for (size_t i = 4; i < got.size(); ++i) EXPECT_EQ(got[i].Flags & Erase, 0u) << got[i];
    }
    ASSERT_EQ(Shell("setxkbmap us"), 0);
}

TEST_P(HookLibraryTest, DisablingStopsDeliveryToThatWindowOnly) {
    Listener first, second;
    Keyboard.Tap({kX});
    const std::vector<Message> x = {Key('X', 0x2D, kPress), Key('X', 0x2D, kRelease)};
    EXPECT_EQ(second.Until(Keyboard), x);
    WaitUntil([&] { return first.Messages.size() >= 4; });
    ASSERT_EQ(first.Messages.size(), 4u);
    first.Messages.clear();

    first.Notify.SetEnabled(false);
    Keyboard.Tap({kC});
    EXPECT_EQ(second.Until(Keyboard).size(), 2u);
    EXPECT_TRUE(HoldsFor([&] { return first.Messages.empty(); }, std::chrono::milliseconds(200)));

    // And on again.
    first.Notify.SetEnabled(true);
    Keyboard.Tap({kX});
    EXPECT_EQ(first.Until(Keyboard), x);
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
        const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        ASSERT_TRUE(Library.LoadLibrary((dir / "libplonqkhlib.so").string())) << Library.Error();
        Install =
            reinterpret_cast<PLONQKHLIB_INSTALL_PROC>(Library.GetProcAddress("InstallKbdHook"));
        Uninstall =
            reinterpret_cast<PLONQKHLIB_UNINSTALL_PROC>(Library.GetProcAddress("UninstallKbdHook"));
        ASSERT_TRUE(Install && Uninstall);
    }

    static size_t Count(const char* Dir) {
        size_t count = 0;
        if (DIR* dir = opendir(Dir)) {
            while (readdir(dir)) ++count;
            closedir(dir);
        }
        return count;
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
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection_)).data;
        Id_ = xcb_generate_id(Connection_);
        xcb_create_window(Connection_, 0, Id_, screen->root, 0, 0, 1, 1, 0,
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
    RawWindow a(std::getenv("DISPLAY")), b(std::getenv("DISPLAY"));
    EXPECT_EQ(Install(a.Id(), 1060), 0);
    EXPECT_EQ(Install(a.Id(), 1060), -1);  // twice is refused
    EXPECT_EQ(Install(b.Id(), 2000), 0);   // several at once
    EXPECT_EQ(Uninstall(a.Id()), 0);
    EXPECT_EQ(Uninstall(a.Id()), -1);
    EXPECT_EQ(Install(a.Id(), 1060), 0);  // and again after removal
    EXPECT_EQ(Uninstall(a.Id()), 0);
    EXPECT_EQ(Uninstall(b.Id()), 0);

    EXPECT_EQ(Install(0, 1060), -1);
    EXPECT_EQ(Install(a.Id() + 0x1000, 1060), -1);  // no such window
}

TEST_F(HookEntryTest, FailedInstallLeavesNothingBehind) {
    RawWindow window(std::getenv("DISPLAY"));
    const std::string display = std::getenv("DISPLAY");
    const size_t threads = Count("/proc/self/task"), fds = Count("/proc/self/fd");
    unsetenv("DISPLAY");
    EXPECT_EQ(Install(window.Id(), 1060), -1);
    setenv("DISPLAY", ":", 1);  // not a display name
    EXPECT_EQ(Install(window.Id(), 1060), -1);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(Install(window.Id() + 0x1000, 1060), -1);  // display there, window not
    EXPECT_EQ(Count("/proc/self/task"), threads);
    EXPECT_EQ(Count("/proc/self/fd"), fds);
}

TEST_F(HookEntryTest, LostServerEndsTheThreadQuietly) {
    const size_t threads = Count("/proc/self/task");
    auto server = std::make_unique<test::XvfbServer>();
    const std::string display = std::getenv("DISPLAY");
    {
        RawWindow window(server->Display());
        setenv("DISPLAY", server->Display().c_str(), 1);
        const int32_t installed = Install(window.Id(), 1060);
        setenv("DISPLAY", display.c_str(), 1);
        ASSERT_EQ(installed, 0);
        EXPECT_EQ(Count("/proc/self/task"), threads + 1);

        // Keys in flight while the server dies.
        TXTestKeyboard keyboard(server->Display());
        std::signal(SIGPIPE, SIG_IGN);  // our own clients write to a closed socket
        for (int i = 0; i < 200; ++i) keyboard.Tap({kA});
        server->Kill();

        // The thread notices and ends by itself; removal is still safe.
        EXPECT_TRUE(WaitUntil([&] { return Count("/proc/self/task") == threads; }));
        EXPECT_EQ(Uninstall(window.Id()), 0);
    }
    EXPECT_EQ(Count("/proc/self/task"), threads);
}

}  // namespace
}  // namespace clackwise
