// The hook library in a Wayland session, against a key helper played by the
// test: its records become the same keyboard messages as XInput 2's (Shift,
// Ctrl, Alt by their codes, every other key one code), repeats follow the X
// server, and the library never counts both sources at once. It goes back
// to XInput 2 when the helper goes away or sends garbage, and back to the
// helper when it returns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "capture/PlonqKbdNtfy.h"
#include "capture/plonqkhlib.h"
#include "keyhelper/KeyHelperProtocol.h"
#include "platform/MessageBox.h"
#include "tests/capture/KeyMessage.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/support/XTestKeyboard.h"

namespace clackwise {
namespace {

using namespace clackwise::test::keys;
using namespace clackwise::test::messages;
using test::Pump;
using test::WaitUntil;
using ::testing::ElementsAre;

constexpr int32_t Other = 0xFF;

// The helper's side of the socket: listens where the library looks, takes
// the library's connection and sends it records.
class TFakeHelper {
  public:
    explicit TFakeHelper(std::string Path) : Path_(std::move(Path)) { Listen(); }
    ~TFakeHelper() { Stop(); }

    void Listen() {
        Listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        Path_.copy(Address.sun_path, Path_.size());
        unlink(Path_.c_str());
        EXPECT_EQ(bind(Listen_, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
        EXPECT_EQ(listen(Listen_, 4), 0);
    }
    // The library's connection, greeted with a status (any thread).
    bool Accept(uint8_t Keyboards = 1) {
        pollfd P{Listen_, POLLIN, 0};
        if (poll(&P, 1, 10000) <= 0) return false;
        Client_ = accept4(Listen_, nullptr, nullptr, SOCK_CLOEXEC);
        Send(KEYHELPER_KIND_STATUS, 0, 0, KEYHELPER_STATUS_ACTIVE, Keyboards);
        return Client_ >= 0;
    }
    void Send(uint8_t Kind, uint8_t Class, uint8_t Slot, uint8_t Detail = 0,
              uint8_t Keyboards = 1) {
        const KeyHelperRecord Record = KeyHelperMakeRecord(Kind, Class, Slot, Keyboards, Detail);
        SendBytes(&Record, sizeof Record);
    }
    void SendBytes(const void* Bytes, size_t Size) {
        ASSERT_EQ(send(Client_, Bytes, Size, MSG_NOSIGNAL), static_cast<ssize_t>(Size));
    }
    void Tap(uint8_t Class, uint8_t Slot = 0) {
        Send(KEYHELPER_KIND_PRESS, Class, Slot);
        Send(KEYHELPER_KIND_RELEASE, Class, Slot);
    }
    void CloseClient() {
        if (Client_ >= 0) close(Client_);
        Client_ = -1;
    }
    void Stop() {
        CloseClient();
        if (Listen_ >= 0) close(Listen_);
        Listen_ = -1;
        unlink(Path_.c_str());
    }

  private:
    std::string Path_;
    int Listen_ = -1;
    int Client_ = -1;
};

class KeyHelperSourceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::signal(SIGPIPE, SIG_IGN);
        plonqkhlib::LoadHookLibrary();
        ASSERT_FALSE(plonqkhlib::HookLibraryLoadFailed());
    }
    static void TearDownTestSuite() { plonqkhlib::FreeHookLibrary(); }

    void SetUp() override {
        setenv("WAYLAND_DISPLAY", "wayland-played-by-the-test", 1);
        setenv(KEYHELPER_SOCKET_ENV, Socket.c_str(), 1);
        Notify.OnKeyboardMessage = [this](TPlonqKeyboardNotify*, int32_t Key, int32_t lParam,
                                          bool&) {
            Messages.push_back({Key, static_cast<uint32_t>(lParam)});
        };
    }
    void TearDown() override {
        Notify.SetEnabled(false);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv(KEYHELPER_SOCKET_ENV);
    }

    // Enables the component while the helper takes its connection: the
    // library waits for the helper's first record before it trusts it.
    void EnableWith(TFakeHelper& Helper, uint8_t Keyboards = 1) {
        bool Accepted = false;
        std::thread Accepting([&] { Accepted = Helper.Accept(Keyboards); });
        Notify.SetEnabled(true);
        Accepting.join();
        ASSERT_TRUE(Accepted);
    }

    // Everything until the helper's marker key (Ctrl in slot 63) is released,
    // without the marker.
    std::vector<Message> UntilHelperMarker(TFakeHelper& Helper) {
        Helper.Tap(KEYHELPER_CLASS_CTRL, 63);
        return Until({17, ReleaseBits});
    }
    // Everything until XInput 2 reports the release of Return, without it.
    std::vector<Message> UntilTypedMarker() {
        Keyboard.Tap({Return});
        return Until({0x0D, ReleaseBits | (0x1Cu << 16)});
    }
    std::vector<Message> Until(const Message& End) {
        EXPECT_TRUE(WaitUntil([&] { return !Messages.empty() && Messages.back() == End; }));
        std::vector<Message> Result = Messages;
        Messages.clear();
        if (Result.size() >= 2) Result.resize(Result.size() - 2);
        return Result;
    }

    test::TTempDir Dir;
    const std::string Socket = Dir.Path() + "/socket";
    test::TXTestKeyboard Keyboard;
    TPlonqKeyboardNotify Notify;
    std::vector<Message> Messages;
};

TEST_F(KeyHelperSourceTest, RecordsBecomeMessagesByClassAndTheKernelsRepeatsAreDropped) {
    TFakeHelper Helper(Socket);
    EnableWith(Helper);
    EXPECT_EQ(Notify.Coverage(), 0);

    Helper.Send(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_SHIFT, 0);
    Helper.Send(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_OTHER, 1);
    Helper.Send(KEYHELPER_KIND_REPEAT, KEYHELPER_CLASS_OTHER, 1);  // the kernel's: dropped
    Helper.Send(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_OTHER, 1);
    Helper.Send(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_SHIFT, 0);
    Helper.Send(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_SHIFT, 0);  // not down: dropped
    Helper.Tap(KEYHELPER_CLASS_ALT, 2);
    Helper.Tap(KEYHELPER_CLASS_OTHER, 0);
    EXPECT_THAT(
        UntilHelperMarker(Helper),
        ElementsAre(Message{16, PressBits}, Message{Other, PressBits}, Message{Other, ReleaseBits},
                    Message{16, ReleaseBits}, Message{18, PressBits}, Message{18, ReleaseBits},
                    Message{Other, PressBits}, Message{Other, ReleaseBits}));

    // Typing that XInput 2 would see is not counted as well.
    Keyboard.Tap({KeyA, KeyB});
    Keyboard.Sync();
    EXPECT_TRUE(UntilHelperMarker(Helper).empty());
}

TEST_F(KeyHelperSourceTest, AHeldKeyRepeatsAtTheServersRateAndModifiersDoNot) {
    ASSERT_EQ(std::system("xset r on r rate 200 50"), 0);
    TFakeHelper Helper(Socket);
    EnableWith(Helper);
    Helper.Send(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_OTHER, 0);
    // Held for so long: the time is what the test is about.
    Pump(std::chrono::milliseconds(600));  // 200 ms delay, then one every 20 ms
    Helper.Send(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_OTHER, 0);
    Helper.Send(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_SHIFT, 0);
    Pump(std::chrono::milliseconds(400));  // long enough to repeat, were it a key that does
    Helper.Send(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_SHIFT, 0);
    const std::vector<Message> Got = UntilHelperMarker(Helper);
    ASSERT_GE(Got.size(), 4u);
    EXPECT_EQ(Got.front(), (Message{Other, PressBits}));
    size_t Repeats = 0;
    for (size_t i = 1; i < Got.size() && Got[i] == Message{Other, RepeatBits}; ++i) ++Repeats;
    // About 20 in 400 ms; a loaded machine may fit fewer.
    EXPECT_GE(Repeats, 5u);
    EXPECT_LE(Repeats, 25u);
    EXPECT_THAT(
        std::vector<Message>(Got.begin() + 1 + Repeats, Got.end()),
        ElementsAre(Message{Other, ReleaseBits}, Message{16, PressBits}, Message{16, ReleaseBits}));
    std::system("xset r on r rate 660 25");
}

TEST_F(KeyHelperSourceTest, WithoutTheHelperXInput2CountsAndTheHelperIsTakenBackWhenItReturns) {
    // No helper at first: X11 programs only.
    Notify.SetEnabled(true);
    EXPECT_EQ(Notify.Coverage(), 1);
    Keyboard.Tap({KeyA});
    EXPECT_THAT(UntilTypedMarker(), ElementsAre(Message{'A', PressBits | (0x1Eu << 16)},
                                                Message{'A', ReleaseBits | (0x1Eu << 16)}));

    // The helper starts: the library notices its new socket and takes over.
    TFakeHelper Helper(Socket);
    ASSERT_TRUE(Helper.Accept());
    EXPECT_TRUE(WaitUntil([&] { return Notify.Coverage() == 0; }));
    Helper.Tap(KEYHELPER_CLASS_OTHER);
    Keyboard.Tap({KeyB});
    Keyboard.Sync();
    EXPECT_THAT(UntilHelperMarker(Helper),
                ElementsAre(Message{Other, PressBits}, Message{Other, ReleaseBits}));

    // It goes away with a key held: the key is up, and XInput 2 counts again.
    Helper.Send(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_SHIFT, 3);
    EXPECT_TRUE(WaitUntil([&] { return Messages.size() == 1; }));
    Helper.Stop();
    EXPECT_TRUE(WaitUntil([&] { return Notify.Coverage() == 1; }));
    Keyboard.Tap({KeyC});
    EXPECT_THAT(UntilTypedMarker(), ElementsAre(Message{16, PressBits}, Message{16, ReleaseBits},
                                                Message{'C', PressBits | (0x2Eu << 16)},
                                                Message{'C', ReleaseBits | (0x2Eu << 16)}));

    // And it comes back once more.
    Helper.Listen();
    ASSERT_TRUE(Helper.Accept());
    EXPECT_TRUE(WaitUntil([&] { return Notify.Coverage() == 0; }));
    Helper.Tap(KEYHELPER_CLASS_ALT);
    EXPECT_THAT(UntilHelperMarker(Helper),
                ElementsAre(Message{18, PressBits}, Message{18, ReleaseBits}));
}

TEST_F(KeyHelperSourceTest, GarbageOrACutRecordDropsTheHelperNotTheProgram) {
    const std::vector<std::vector<uint8_t>> Broken = {
        {0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00},                   // wrong magic
        {KEYHELPER_MAGIC, 9, 1, 0, 0, 1, 0, 0},                             // another version
        {KEYHELPER_MAGIC, KEYHELPER_PROTOCOL_VERSION, 1, 7, 0, 1, 0, 0},    // no such class
        {KEYHELPER_MAGIC, KEYHELPER_PROTOCOL_VERSION, 1, 0, 200, 1, 0, 0},  // no such slot
        {KEYHELPER_MAGIC, KEYHELPER_PROTOCOL_VERSION, 1, 0},                // cut short
    };
    Notify.SetEnabled(true);
    for (const std::vector<uint8_t>& Bytes : Broken) {
        TFakeHelper Helper(Socket);
        ASSERT_TRUE(Helper.Accept());
        ASSERT_TRUE(WaitUntil([&] { return Notify.Coverage() == 0; }));
        Helper.SendBytes(Bytes.data(), Bytes.size());
        Helper.Stop();  // a cut record ends with the connection
        EXPECT_TRUE(WaitUntil([&] { return Notify.Coverage() == 1; }));
        EXPECT_TRUE(Messages.empty());
        Keyboard.Tap({KeyX});
        EXPECT_EQ(UntilTypedMarker().size(), 2u) << "XInput 2 counts again";
    }
}

TEST_F(KeyHelperSourceTest, AHelperWithNoKeyboardIsCoverageNone) {
    TFakeHelper Helper(Socket);
    EnableWith(Helper, 0);
    EXPECT_EQ(Notify.Coverage(), 2);
    Helper.Send(KEYHELPER_KIND_STATUS, 0, 0, KEYHELPER_STATUS_ACTIVE, 2);
    EXPECT_TRUE(WaitUntil([&] { return Notify.Coverage() == 0; }));
}

}  // namespace
}  // namespace clackwise
