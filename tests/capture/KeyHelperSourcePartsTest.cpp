// The key helper's input source on its own, over a socket pair and on a
// clock the test sets: no X server, no helper daemon. The test plays the
// helper, and the watch loop, by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "hooklib/KeySink.h"
#include "hooklib/linux/KeyHelperSourceLinux.h"
#include "keyhelper/KeyHelperProtocol.h"
#include "plonqkhlib/HookInterface.h"
#include "tests/capture/KeyMessage.h"
#include "tests/support/TempDir.h"

namespace clackwise::hook {
namespace {

using namespace std::chrono_literals;
using namespace clackwise::test::messages;
using ::testing::ElementsAre;
using TTimePoint = TWatchLoop::TTimePoint;

constexpr int32_t Other = 0xFF;
constexpr uint8_t WireVersion = KEYHELPER_PROTOCOL_VERSION;

class TRecordingPoster final : public TMessagePoster {
  public:
    bool Post(uint32_t, uint32_t wParam, uint32_t lParam, uint32_t) override {
        Messages.push_back({static_cast<int32_t>(wParam), lParam});
        return true;
    }
    std::vector<Message> Messages;
};

KeyHelperRecord Record(uint8_t Kind, uint8_t Class = 0, uint8_t Slot = 0, uint8_t Detail = 0,
                       uint8_t Keyboards = 1) {
    return KeyHelperMakeRecord(Kind, Class, Slot, Keyboards, Detail);
}
const KeyHelperRecord Active = Record(KEYHELPER_KIND_STATUS, 0, 0, KEYHELPER_STATUS_ACTIVE);
KeyHelperRecord Press(uint8_t Class, uint8_t Slot = 0) {
    return Record(KEYHELPER_KIND_PRESS, Class, Slot);
}
KeyHelperRecord Release(uint8_t Class, uint8_t Slot = 0) {
    return Record(KEYHELPER_KIND_RELEASE, Class, Slot);
}

class KeyHelperSourcePartsTest : public ::testing::Test {
  protected:
    KeyHelperSourcePartsTest() {
        Source.OnServingChanged = [this](bool Serving) { Changes.push_back(Serving); };
        TRepeatControls Controls;
        Controls.Enabled = true;
        Controls.Delay = 660ms;
        Controls.Interval = 40ms;
        Source.SetControls(Controls);
    }
    ~KeyHelperSourcePartsTest() override {
        if (Helper >= 0) close(Helper);
    }

    // The source's end of a fresh socket pair, greeted with Greeting.
    bool Connect(const KeyHelperRecord& Greeting = Active) {
        int Fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, Fds) != 0)
            return false;
        Helper = Fds[0];
        Send({Greeting});
        const bool Serving = Source.Adopt(Fds[1]);
        Source.Prepare(TTimePoint{} + 1h, Turn);
        return Serving;
    }
    void Send(const std::vector<KeyHelperRecord>& Records) {
        ASSERT_EQ(
            send(Helper, Records.data(), Records.size() * sizeof(KeyHelperRecord), MSG_NOSIGNAL),
            static_cast<ssize_t>(Records.size() * sizeof(KeyHelperRecord)));
    }

    // One wake-up of the watch loop at Now, as TWatchLoop does it: the
    // watches of the last turn that are ready are served, then the next
    // turn is prepared.
    void Wake(TTimePoint Now) {
        std::vector<pollfd> Fds;
        for (const TWatch& Watch : Turn.Watches) Fds.push_back({Watch.Fd, Watch.Events, 0});
        poll(Fds.data(), Fds.size(), 0);
        for (size_t i = 0; i < Fds.size(); ++i)
            if (Fds[i].revents != 0) Turn.Watches[i].Ready(Fds[i].revents, Now);
        Turn = {};
        Source.Prepare(Now, Turn);
    }
    // Runs the loop until To, waking whenever a repeat is due before it.
    void RunUntil(TTimePoint To) {
        while (Turn.Due && *Turn.Due < To) Wake(*Turn.Due);
    }

    // Repeats of one key held from press to release (ms after Start): the
    // helper sends each record at once, or on its next tick of TickMs.
    size_t RepeatsOfAHold(int PressAt, int ReleaseAt, int TickMs) {
        const auto Arrival = [&](int At) {
            return TickMs == 0 ? At : (At + TickMs - 1) / TickMs * TickMs;
        };
        const TTimePoint Start = TTimePoint{} + 1h;
        Poster.Messages.clear();
        Wake(Start);
        Send({Press(KEYHELPER_CLASS_OTHER)});
        Wake(Start + std::chrono::milliseconds(Arrival(PressAt)));
        RunUntil(Start + std::chrono::milliseconds(Arrival(ReleaseAt)));
        Send({Release(KEYHELPER_CLASS_OTHER)});
        Wake(Start + std::chrono::milliseconds(Arrival(ReleaseAt)));
        size_t Repeats = 0;
        for (const Message& Message : Poster.Messages) Repeats += Message.Flags == RepeatBits;
        EXPECT_EQ(Poster.Messages.back(), (Message{Other, ReleaseBits}));
        return Repeats;
    }

    test::TTempDir Dir;
    TRecordingPoster Poster;
    TKeySink Sink{PLONQKHLIB_WM_KBDNOTIFY, Poster};
    TKeyHelperSource Source{Dir / "socket", Sink};
    std::vector<bool> Changes;
    int Helper = -1;
    TWatchLoop::TTurn Turn;  // what the last wake-up asked for
};

TEST_F(KeyHelperSourcePartsTest, RecordsBecomeKeystrokesByClassAndOnlyKeysThatAreDownRelease) {
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Source.Serving());
    EXPECT_EQ(Source.Coverage(), PLONQKHLIB_COVERAGE_ALL);
    const TTimePoint Now = TTimePoint{} + 1h;
    Send({Press(KEYHELPER_CLASS_SHIFT), Press(KEYHELPER_CLASS_OTHER, 1),
          Record(KEYHELPER_KIND_REPEAT, KEYHELPER_CLASS_OTHER, 1),  // the kernel's: dropped
          Release(KEYHELPER_CLASS_OTHER, 1), Release(KEYHELPER_CLASS_SHIFT),
          Release(KEYHELPER_CLASS_SHIFT),  // not down: dropped
          Press(KEYHELPER_CLASS_CTRL, 2), Release(KEYHELPER_CLASS_CTRL, 2),
          Press(KEYHELPER_CLASS_ALT, 3), Release(KEYHELPER_CLASS_ALT, 3)});
    Wake(Now);
    EXPECT_THAT(Poster.Messages, ElementsAre(Message{16, PressBits}, Message{Other, PressBits},
                                             Message{Other, ReleaseBits}, Message{16, ReleaseBits},
                                             Message{17, PressBits}, Message{17, ReleaseBits},
                                             Message{18, PressBits}, Message{18, ReleaseBits}));
}

TEST_F(KeyHelperSourcePartsTest, AnEraseKeyIsAnUnnamedKeyWithTheEraseFlagAndRepeatsWithIt) {
    ASSERT_TRUE(Connect());
    constexpr uint32_t E = PLONQKHLIB_KF_ERASE;
    const TTimePoint Now = TTimePoint{} + 1h;
    Send({Press(KEYHELPER_CLASS_ERASE)});
    Wake(Now);
    RunUntil(Now + 750ms);  // repeats at 660 and 700 and 740 ms
    // Released, its slot goes to a letter, which is no correction; the
    // session ending releases an erase key held with the flag too.
    Send({Release(KEYHELPER_CLASS_ERASE), Press(KEYHELPER_CLASS_OTHER),
          Release(KEYHELPER_CLASS_OTHER), Press(KEYHELPER_CLASS_ERASE, 1),
          Record(KEYHELPER_KIND_STATUS, 0, 0, 0)});
    Wake(Now + 750ms);
    EXPECT_THAT(Poster.Messages,
                ElementsAre(Message{Other, PressBits | E}, Message{Other, RepeatBits | E},
                            Message{Other, RepeatBits | E}, Message{Other, RepeatBits | E},
                            Message{Other, ReleaseBits | E}, Message{Other, PressBits},
                            Message{Other, ReleaseBits}, Message{Other, PressBits | E},
                            Message{Other, ReleaseBits | E}));
}

TEST_F(KeyHelperSourcePartsTest, KeysDownAreReleasedWhenTheSessionGoesOrTheHelperDoes) {
    ASSERT_TRUE(Connect());
    const TTimePoint Now = TTimePoint{} + 1h;
    Send({Press(KEYHELPER_CLASS_SHIFT, 0), Press(KEYHELPER_CLASS_OTHER, 1),
          Record(KEYHELPER_KIND_STATUS, 0, 0, 0)});  // the session is no longer active
    Wake(Now);
    EXPECT_THAT(Poster.Messages,
                ElementsAre(Message{16, PressBits}, Message{Other, PressBits},
                            Message{Other, ReleaseBits}, Message{16, ReleaseBits}));
    EXPECT_TRUE(Source.Serving());

    Poster.Messages.clear();
    Send({Active, Press(KEYHELPER_CLASS_ALT, 4)});
    Wake(Now);
    close(Helper);  // gone with a key held
    Helper = -1;
    Wake(Now);
    EXPECT_THAT(Poster.Messages, ElementsAre(Message{18, PressBits}, Message{18, ReleaseBits}));
    EXPECT_FALSE(Source.Serving());
    EXPECT_THAT(Changes, ElementsAre(true, false));
}

TEST_F(KeyHelperSourcePartsTest, SomethingThatIsNoRecordEndsTheConnection) {
    ASSERT_TRUE(Connect());
    const uint8_t Garbage[8] = {KEYHELPER_MAGIC, WireVersion, 1, 7, 0, 1, 0, 0};  // no such class
    ASSERT_EQ(send(Helper, Garbage, sizeof Garbage, MSG_NOSIGNAL), 8);
    Wake(TTimePoint{} + 1h);
    EXPECT_FALSE(Source.Serving());
    EXPECT_TRUE(Poster.Messages.empty());
}

TEST_F(KeyHelperSourcePartsTest, AHelperWithNoKeyboardIsCoverageNone) {
    ASSERT_TRUE(Connect(Record(KEYHELPER_KIND_STATUS, 0, 0, KEYHELPER_STATUS_ACTIVE, 0)));
    EXPECT_EQ(Source.Coverage(), PLONQKHLIB_COVERAGE_NO_KEYBOARD);
    Send({Record(KEYHELPER_KIND_STATUS, 0, 0, KEYHELPER_STATUS_ACTIVE, 2)});
    Wake(TTimePoint{} + 1h);
    EXPECT_EQ(Source.Coverage(), PLONQKHLIB_COVERAGE_ALL);
}

// The helper sends its records in batches on a fixed tick, so the library
// learns of a press and of its release up to a tick late. Both are late
// alike, so a hold repeats as often as when each record came at once
// whenever press and release sit at the same place in the tick, and never
// more than a tick's worth of repeats apart otherwise (two at one every
// 40 ms); over holds that start anywhere in the tick, they add up to within
// a quarter of a repeat per hold: the tick adds no drift.
TEST_F(KeyHelperSourcePartsTest, BatchesOnATickRepeatAHeldKeyAsOftenAsRecordsSentAtOnce) {
    ASSERT_TRUE(Connect());
    struct THold {
        int Ms;
        size_t Repeats;  // at once: 660 ms delay, then one every 40 ms
    };
    for (const THold Hold : {THold{120, 0}, THold{650, 0}, THold{700, 1}, THold{1000, 9},
                             THold{1500, 21}, THold{2345, 43}}) {
        long Exact = 0, Batched = 0;
        for (int Phase = 1; Phase <= 50; ++Phase) {
            const size_t Once = RepeatsOfAHold(Phase, Phase + Hold.Ms, 0);
            const size_t Ticked = RepeatsOfAHold(Phase, Phase + Hold.Ms, 50);
            EXPECT_EQ(Once, Hold.Repeats) << Hold.Ms << " ms";
            if (Hold.Ms % 50 == 0) {
                EXPECT_EQ(Ticked, Once) << Hold.Ms << " ms at " << Phase;
            }
            EXPECT_LE(std::labs(static_cast<long>(Ticked) - static_cast<long>(Once)), 2)
                << Hold.Ms << " ms at " << Phase;
            Exact += static_cast<long>(Once);
            Batched += static_cast<long>(Ticked);
        }
        EXPECT_NEAR(static_cast<double>(Batched), static_cast<double>(Exact), 50 * 0.25)
            << Hold.Ms << " ms";
    }
}

// A refusal stands for a long while; the session becoming active again (what
// the login monitor reports) makes the source ask again at once.
TEST_F(KeyHelperSourcePartsTest, ARefusedSourceAsksAgainAtOnceWhenItsSessionReturns) {
    const int Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const std::string Path = Dir / "socket";
    Path.copy(Address.sun_path, Path.size());
    ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    ASSERT_EQ(listen(Listener, 4), 0);
    // The helper's side answers the next connection from a thread of its
    // own, as the source waits for its first record.
    const auto Answer = [&](const KeyHelperRecord& First) {
        return std::thread([&, First] {
            const int Client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (Client < 0) return;
            send(Client, &First, sizeof First, MSG_NOSIGNAL);
            if (First.kind == KEYHELPER_KIND_REFUSED)
                close(Client);
            else
                Helper = Client;
        });
    };

    const TTimePoint Start = TWatchLoop::TClock::now();
    // The helper is asked, and refuses: the user's session is not active.
    std::thread Refusing =
        Answer(Record(KEYHELPER_KIND_REFUSED, 0, 0, KEYHELPER_REFUSED_NOT_SESSION_USER));
    EXPECT_FALSE(Source.TryConnect(Start, true));
    Refusing.join();
    Wake(Start + 1s);
    ASSERT_TRUE(Turn.Due);
    EXPECT_GT(*Turn.Due - Start, 20s) << "a refusal is asked again rarely";

    std::thread Greeting = Answer(Active);
    Source.RetrySoon(Start + 2s);
    Wake(Start + 2s);
    Greeting.join();
    EXPECT_TRUE(Source.Serving());
    close(Listener);
}

}  // namespace
}  // namespace clackwise::hook
