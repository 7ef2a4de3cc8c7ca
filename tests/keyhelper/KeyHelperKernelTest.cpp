// The daemon's core on keyboards of the kernel's own (/dev/uinput): what
// umockdev cannot show, since it relays a device without the kernel's
// buffer of 64 events per reader and without its end at an unplug. Skipped
// where the kernel has no uinput.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/keyhelper/KeyHelperTestSupport.h"
#include "tests/support/Wait.h"

namespace clackwise::keyhelper::test {
namespace {

constexpr uint8_t Press = KEYHELPER_KIND_PRESS;
constexpr uint8_t Release = KEYHELPER_KIND_RELEASE;
constexpr uint8_t Other = KEYHELPER_CLASS_OTHER;

class KeyHelperKernelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string Missing = Keyboard.Create(); !Missing.empty())
            GTEST_SKIP() << Missing;
        TKeyboards::TWays Ways;
        Ways.Udev = false;  // this keyboard alone, whatever else the machine has
        Ways.Descriptors = {Keyboard.Events()};
        Daemon.emplace(Session, Ways);
        Client.emplace(Daemon->Socket());
        ASSERT_EQ(Client->Next(), Status(1, true));
    }

    TUinputKeyboard Keyboard;
    TFakeSession Session{{getuid(), true}};
    std::optional<TDaemon> Daemon;
    std::optional<TClient> Client;
};

// A macro's or a scanner's burst: far more than the kernel keeps for a
// reader, all within one tick.
TEST_F(KeyHelperKernelTest, ABurstOfMoreThanTheKernelsBufferWithinOneTickLosesNothing) {
    std::vector<std::pair<unsigned, int>> Taps;
    for (int I = 0; I < 150; ++I) {
        Taps.emplace_back(KEY_A + static_cast<unsigned>(I % 3), 1);
        Taps.emplace_back(KEY_A + static_cast<unsigned>(I % 3), 0);
    }
    Keyboard.Type(Taps);  // 600 events at once
    for (size_t I = 0; I < Taps.size(); ++I)
        ASSERT_EQ(Client->Next(), Key(I % 2 == 0 ? Press : Release, Other, 0)) << "record " << I;
    EXPECT_TRUE(Client->Silent());
}

// Unplugged with keys read but not yet sent: every key goes out, then the
// held one is let go and the count drops.
TEST_F(KeyHelperKernelTest, KeysTypedJustBeforeAnUnplugArePassedOn) {
    const uint64_t Idle = Daemon->Turns();
    Keyboard.Type({{KEY_X, 1}, {KEY_X, 0}, {KEY_Y, 1}});
    // A hand that unplugs comes later than the daemon's wake-up for the keys.
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Daemon->Turns() > Idle; }));
    Keyboard.Destroy();
    const KeyHelperRecord Expected[] = {Key(Press, Other, 0), Key(Release, Other, 0),
                                        Key(Press, Other, 0), Key(Release, Other, 0, 0),
                                        Status(0, true)};
    for (const KeyHelperRecord& Record : Expected) EXPECT_EQ(Client->Next(), Record);
}

}  // namespace
}  // namespace clackwise::keyhelper::test
