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

constexpr int32_t kOther = 0xFF;

// The helper's side of the socket: listens where the library looks, takes
// the library's connection and sends it records.
class TFakeHelper {
  public:
    explicit TFakeHelper(std::string Path) : Path_(std::move(Path)) { Listen(); }
    ~TFakeHelper() { Stop(); }

    void Listen() {
        Listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        Path_.copy(address.sun_path, Path_.size());
        unlink(Path_.c_str());
        EXPECT_EQ(bind(Listen_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(Listen_, 4), 0);
    }
    // The library's connection, greeted with a status (any thread).
    bool Accept(uint8_t Keyboards = 1) {
        pollfd p{Listen_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
        Client_ = accept4(Listen_, nullptr, nullptr, SOCK_CLOEXEC);
        Send(KEYHELPER_KIND_STATUS, 0, 0, KEYHELPER_STATUS_ACTIVE, Keyboards);
        return Client_ >= 0;
    }
    void Send(uint8_t Kind, uint8_t Class, uint8_t Slot, uint8_t Detail = 0,
              uint8_t Keyboards = 1) {
        const KeyHelperRecord record = KeyHelperMakeRecord(Kind, Class, Slot, Keyboards, Detail);
        SendBytes(&record, sizeof record);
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
        bool accepted = false;
        std::thread helper([&] { accepted = Helper.Accept(Keyboards); });
        Notify.SetEnabled(true);
        helper.join();
        ASSERT_TRUE(accepted);
    }

    // Everything until the helper's marker key (Ctrl in slot 63) is released,
    // without the marker.
    std::vector<Message> UntilHelperMarker(TFakeHelper& Helper) {
        Helper.Tap(KEYHELPER_CLASS_CTRL, 63);
        return Until({17, kRelease});
    }
    // Everything until XInput 2 reports the release of Return, without it.
    std::vector<Message> UntilTypedMarker() {
        Keyboard.Tap({kReturn});
        return Until({0x0D, kRelease | (0x1Cu << 16)});
    }
    std::vector<Message> Until(const Message& End) {
        EXPECT_TRUE(WaitUntil([&] { return !Messages.empty() && Messages.back() == End; }));
        std::vector<Message> result = Messages;
        Messages.clear();
        if (result.size() >= 2) result.resize(result.size() - 2);
        return result;
    }

    test::TTempDir Dir;
    const std::string Socket = Dir.Path() + "/socket";
    test::TXTestKeyboard Keyboard;
    TPlonqKeyboardNotify Notify;
    std::vector<Message> Messages;
};

TEST_F(KeyHelperSourceTest, RecordsBecomeMessagesByClassAndTheKernelsRepeatsAreDropped) {
    TFakeHelper helper(Socket);
    EnableWith(helper);
    EXPECT_EQ(Notify.Coverage(), 0);

    helper.Send(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_SHIFT, 0);
    helper.Send(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_OTHER, 1);
    helper.Send(KEYHELPER_KIND_REPEAT, KEYHELPER_CLASS_OTHER, 1);  // the kernel's: dropped
    helper.Send(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_OTHER, 1);
    helper.Send(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_SHIFT, 0);
    helper.Send(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_SHIFT, 0);  // not down: dropped
    helper.Tap(KEYHELPER_CLASS_ALT, 2);
    helper.Tap(KEYHELPER_CLASS_OTHER, 0);
    EXPECT_THAT(UntilHelperMarker(helper),
                ElementsAre(Message{16, kPress}, Message{kOther, kPress}, Message{kOther, kRelease},
                            Message{16, kRelease}, Message{18, kPress}, Message{18, kRelease},
                            Message{kOther, kPress}, Message{kOther, kRelease}));

    // Typing that XInput 2 would see is not counted as well.
    Keyboard.Tap({kA, kB});
    Keyboard.Sync();
    EXPECT_TRUE(UntilHelperMarker(helper).empty());
}

TEST_F(KeyHelperSourceTest, AHeldKeyRepeatsAtTheServersRateAndModifiersDoNot) {
    ASSERT_EQ(std::system("xset r on r rate 200 50"), 0);
    TFakeHelper helper(Socket);
    EnableWith(helper);
    helper.Send(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_OTHER, 0);
    // Held for so long: the time is what the test is about.
    Pump(std::chrono::milliseconds(600));  // 200 ms delay, then one every 20 ms
    helper.Send(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_OTHER, 0);
    helper.Send(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_SHIFT, 0);
    Pump(std::chrono::milliseconds(400));  // long enough to repeat, were it a key that does
    helper.Send(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_SHIFT, 0);
    const std::vector<Message> got = UntilHelperMarker(helper);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got.front(), (Message{kOther, kPress}));
    size_t repeats = 0;
    for (size_t i = 1; i < got.size() && got[i] == Message{kOther, kRepeat}; ++i) ++repeats;
    // About 20 in 400 ms; a loaded machine may fit fewer.
    EXPECT_GE(repeats, 5u);
    EXPECT_LE(repeats, 25u);
    EXPECT_THAT(std::vector<Message>(got.begin() + 1 + repeats, got.end()),
                ElementsAre(Message{kOther, kRelease}, Message{16, kPress}, Message{16, kRelease}));
    std::system("xset r on r rate 660 25");
}

TEST_F(KeyHelperSourceTest, WithoutTheHelperXInput2CountsAndTheHelperIsTakenBackWhenItReturns) {
    // No helper at first: X11 programs only.
    Notify.SetEnabled(true);
    EXPECT_EQ(Notify.Coverage(), 1);
    Keyboard.Tap({kA});
    EXPECT_THAT(UntilTypedMarker(), ElementsAre(Message{'A', kPress | (0x1Eu << 16)},
                                                Message{'A', kRelease | (0x1Eu << 16)}));

    // The helper starts: the library notices its new socket and takes over.
    TFakeHelper helper(Socket);
    ASSERT_TRUE(helper.Accept());
    EXPECT_TRUE(WaitUntil([&] { return Notify.Coverage() == 0; }));
    helper.Tap(KEYHELPER_CLASS_OTHER);
    Keyboard.Tap({kB});
    Keyboard.Sync();
    EXPECT_THAT(UntilHelperMarker(helper),
                ElementsAre(Message{kOther, kPress}, Message{kOther, kRelease}));

    // It goes away with a key held: the key is up, and XInput 2 counts again.
    helper.Send(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_SHIFT, 3);
    EXPECT_TRUE(WaitUntil([&] { return Messages.size() == 1; }));
    helper.Stop();
    EXPECT_TRUE(WaitUntil([&] { return Notify.Coverage() == 1; }));
    Keyboard.Tap({kC});
    EXPECT_THAT(UntilTypedMarker(), ElementsAre(Message{16, kPress}, Message{16, kRelease},
                                                Message{'C', kPress | (0x2Eu << 16)},
                                                Message{'C', kRelease | (0x2Eu << 16)}));

    // And it comes back once more.
    helper.Listen();
    ASSERT_TRUE(helper.Accept());
    EXPECT_TRUE(WaitUntil([&] { return Notify.Coverage() == 0; }));
    helper.Tap(KEYHELPER_CLASS_ALT);
    EXPECT_THAT(UntilHelperMarker(helper), ElementsAre(Message{18, kPress}, Message{18, kRelease}));
}

TEST_F(KeyHelperSourceTest, GarbageOrACutRecordDropsTheHelperNotTheProgram) {
    const std::vector<std::vector<uint8_t>> broken = {
        {0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00},                   // wrong magic
        {KEYHELPER_MAGIC, 9, 1, 0, 0, 1, 0, 0},                             // another version
        {KEYHELPER_MAGIC, KEYHELPER_PROTOCOL_VERSION, 1, 7, 0, 1, 0, 0},    // no such class
        {KEYHELPER_MAGIC, KEYHELPER_PROTOCOL_VERSION, 1, 0, 200, 1, 0, 0},  // no such slot
        {KEYHELPER_MAGIC, KEYHELPER_PROTOCOL_VERSION, 1, 0},                // cut short
    };
    Notify.SetEnabled(true);
    for (const std::vector<uint8_t>& bytes : broken) {
        TFakeHelper helper(Socket);
        ASSERT_TRUE(helper.Accept());
        ASSERT_TRUE(WaitUntil([&] { return Notify.Coverage() == 0; }));
        helper.SendBytes(bytes.data(), bytes.size());
        helper.Stop();  // a cut record ends with the connection
        EXPECT_TRUE(WaitUntil([&] { return Notify.Coverage() == 1; }));
        EXPECT_TRUE(Messages.empty());
        Keyboard.Tap({kX});
        EXPECT_EQ(UntilTypedMarker().size(), 2u) << "XInput 2 counts again";
    }
}

TEST_F(KeyHelperSourceTest, AHelperWithNoKeyboardIsCoverageNone) {
    TFakeHelper helper(Socket);
    EnableWith(helper, 0);
    EXPECT_EQ(Notify.Coverage(), 2);
    helper.Send(KEYHELPER_KIND_STATUS, 0, 0, KEYHELPER_STATUS_ACTIVE, 2);
    EXPECT_TRUE(WaitUntil([&] { return Notify.Coverage() == 0; }));
}

}  // namespace
}  // namespace clackwise
