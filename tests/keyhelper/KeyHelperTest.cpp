// The daemon's core against keyboards emulated by umockdev: what goes on the
// wire for typing, hot-plugging, other users and a session that is not open.
// Runs under umockdev-wrapper.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "tests/keyhelper/KeyHelperTestSupport.h"
#include "tests/support/Child.h"
#include "tests/support/Files.h"
#include "tests/support/Wait.h"

namespace clackwise::keyhelper::test {
namespace {

constexpr uint8_t Press = KEYHELPER_KIND_PRESS;
constexpr uint8_t Release = KEYHELPER_KIND_RELEASE;
constexpr uint8_t Repeat = KEYHELPER_KIND_REPEAT;
constexpr uint8_t Other = KEYHELPER_CLASS_OTHER;
constexpr uint8_t Shift = KEYHELPER_CLASS_SHIFT;
constexpr uint8_t Ctrl = KEYHELPER_CLASS_CTRL;
constexpr uint8_t Alt = KEYHELPER_CLASS_ALT;
constexpr uint8_t Erase = KEYHELPER_CLASS_ERASE;

TSeatState OpenFor(uid_t User) {
    return {User, true};
}

// One keyboard, the session of the test's own user open, one client.
class KeyHelperTest : public ::testing::Test {
  protected:
    void SetUp() override { Testbed.Add(0); }

    // A client that got its first status, as the daemon must send it.
    std::unique_ptr<TClient> Connect(uint8_t Keyboards = 1, bool Active = true) {
        auto Client = std::make_unique<TClient>(Daemon->Socket());
        EXPECT_EQ(Client->Next(), Status(Keyboards, Active));
        return Client;
    }
    void StartDaemon() { Daemon.emplace(Session); }

    TTestbed Testbed;
    TFakeSession Session{OpenFor(getuid())};
    std::optional<TDaemon> Daemon;
};

TEST_F(KeyHelperTest, ScriptedSessionGivesKindClassAndSlot) {
    StartDaemon();
    auto Client = Connect();
    Testbed.Type(0, {{KEY_A, 1},
                     {KEY_A, 2},
                     {KEY_A, 2},
                     {KEY_A, 0},
                     // Shift held over a letter: two keys down, two slots.
                     {KEY_LEFTSHIFT, 1},
                     {KEY_B, 1},
                     {KEY_LEFTSHIFT, 0},
                     {KEY_B, 0},
                     // Slot 0 is free again first; the next press takes it.
                     {KEY_RIGHTCTRL, 1},
                     {KEY_LEFTALT, 1},
                     {KEY_RIGHTCTRL, 0},
                     {KEY_RIGHTALT, 1},
                     {KEY_LEFTALT, 0},
                     {KEY_RIGHTALT, 0},
                     {KEY_LEFTCTRL, 1},
                     {KEY_LEFTCTRL, 0},
                     {KEY_RIGHTSHIFT, 1},
                     {KEY_RIGHTSHIFT, 0}});
    const KeyHelperRecord Expected[] = {
        Key(Press, Other, 0), Key(Repeat, Other, 0), Key(Repeat, Other, 0),  Key(Release, Other, 0),
        Key(Press, Shift, 0), Key(Press, Other, 1),  Key(Release, Shift, 0), Key(Release, Other, 1),
        Key(Press, Ctrl, 0),  Key(Press, Alt, 1),    Key(Release, Ctrl, 0),  Key(Press, Alt, 0),
        Key(Release, Alt, 1), Key(Release, Alt, 0),  Key(Press, Ctrl, 0),    Key(Release, Ctrl, 0),
        Key(Press, Shift, 0), Key(Release, Shift, 0)};
    for (const KeyHelperRecord& Record : Expected) EXPECT_EQ(Client->Next(), Record);
    EXPECT_TRUE(Client->Silent());
}

TEST_F(KeyHelperTest, NoKeyCodeReachesTheSocket) {
    StartDaemon();
    auto Client = Connect();
    // Every key of a class gives the very same bytes; buttons give none.
    const struct {
        uint8_t Class;
        std::vector<unsigned> Keys;
    } Table[] = {
        {Other, {KEY_ESC,     KEY_1,     KEY_0,        KEY_Q,   KEY_A,      KEY_Z,
                 KEY_M,       KEY_SPACE, KEY_ENTER,    KEY_TAB, KEY_KPDOT,  KEY_CAPSLOCK,
                 KEY_F1,      KEY_F12,   KEY_KP7,      KEY_UP,  KEY_INSERT, KEY_LEFTMETA,
                 KEY_COMPOSE, KEY_102ND, KEY_VOLUMEUP, KEY_OK,  KEY_F24,    KEY_BRIGHTNESSUP}},
        {Shift, {KEY_LEFTSHIFT, KEY_RIGHTSHIFT}},
        {Ctrl, {KEY_LEFTCTRL, KEY_RIGHTCTRL}},
        {Alt, {KEY_LEFTALT, KEY_RIGHTALT}},
        // The two erase keys are one class: a correction, never which.
        {Erase, {KEY_BACKSPACE, KEY_DELETE}},
    };
    for (const auto& Row : Table) {
        std::string Bytes;
        for (const unsigned Code : Row.Keys) {
            Testbed.Type(0, {{Code, 1}, {Code, 2}, {Code, 0}});
            const std::string Got = Client->Bytes(3 * KEYHELPER_RECORD_SIZE);
            EXPECT_EQ(Got.size(), 3 * KEYHELPER_RECORD_SIZE) << "key " << Code;
            if (Bytes.empty()) Bytes = Got;
            EXPECT_EQ(Got, Bytes) << "key " << Code << " differs from key " << Row.Keys[0];
        }
        const KeyHelperRecord Expected[] = {Key(Press, Row.Class, 0), Key(Repeat, Row.Class, 0),
                                            Key(Release, Row.Class, 0)};
        EXPECT_EQ(Bytes, std::string(reinterpret_cast<const char*>(Expected), sizeof Expected));
        EXPECT_TRUE(Client->Silent(50ms));
    }
    Testbed.Type(0,
                 {{BTN_LEFT, 1}, {BTN_LEFT, 0}, {BTN_TRIGGER_HAPPY1, 1}, {BTN_TRIGGER_HAPPY1, 0}});
    EXPECT_TRUE(Client->Silent());
}

// Stopped with a client still there and a key held: the keyboards close
// after the client list, and that must not touch the list.
TEST_F(KeyHelperTest, StopsWithAClientAndAKeyDown) {
    StartDaemon();
    auto Client = Connect();
    Testbed.Type(0, {{KEY_A, 1}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0));
    Daemon.reset();
    EXPECT_FALSE(Client->Next());
    EXPECT_TRUE(Client->Closed());
}

TEST_F(KeyHelperTest, TwoKeyboardsShareTheSlots) {
    Testbed.Add(1);
    StartDaemon();
    auto Client = Connect(2);
    // The same key held on both: two keys down.
    Testbed.Type(0, {{KEY_A, 1}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0, 2));
    Testbed.Type(1, {{KEY_A, 1}, {KEY_A, 2}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 1, 2));
    EXPECT_EQ(Client->Next(), Key(Repeat, Other, 1, 2));
    Testbed.Type(0, {{KEY_A, 0}});
    EXPECT_EQ(Client->Next(), Key(Release, Other, 0, 2));
    Testbed.Type(1, {{KEY_LEFTSHIFT, 1}, {KEY_A, 0}, {KEY_LEFTSHIFT, 0}});
    EXPECT_EQ(Client->Next(), Key(Press, Shift, 0, 2));
    EXPECT_EQ(Client->Next(), Key(Release, Other, 1, 2));
    EXPECT_EQ(Client->Next(), Key(Release, Shift, 0, 2));
}

TEST_F(KeyHelperTest, NotAKeyboardWithoutLetters) {
    Testbed.Add(1, {KEY_POWER, KEY_SLEEP});  // udev calls some power buttons keyboards
    StartDaemon();
    auto Client = Connect(1);
}

TEST_F(KeyHelperTest, KeyboardPluggedInAndOutWhileRunning) {
    StartDaemon();
    auto Client = Connect(1);
    Testbed.Add(1, FullKeyboard(), true);
    EXPECT_EQ(Client->Next(), Status(2, true));
    Testbed.Type(1, {{KEY_X, 1}, {KEY_LEFTCTRL, 1}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0, 2));
    EXPECT_EQ(Client->Next(), Key(Press, Ctrl, 1, 2));
    // Unplugged with two keys down: both are released, then the count drops.
    Testbed.Remove(1);
    EXPECT_EQ(Client->Next(), Key(Release, Other, 0, 1));
    EXPECT_EQ(Client->Next(), Key(Release, Ctrl, 1, 1));
    EXPECT_EQ(Client->Next(), Status(1, true));
    // Nothing is left polling the keyboard that went away.
    const uint64_t Turns = Daemon->Turns();
    EXPECT_TRUE(clackwise::test::HoldsFor([&] { return Daemon->Turns() == Turns; }, 500ms));
    Testbed.Type(0, {{KEY_X, 1}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0, 1));
    // Another one comes.
    Testbed.Add(2, FullKeyboard(), true);
    EXPECT_EQ(Client->Next(), Status(2, true));
}

// In the service's private network namespace udev's monitor hears nothing; a
// new entry in udev's database is what tells of the keyboard then.
TEST_F(KeyHelperTest, KeyboardPluggedInSeenThroughUdevsDatabase) {
    clackwise::test::TTempDir Database;
    TKeyboards::TWays Ways;
    Ways.Monitor = false;
    Ways.DatabaseDir = Database.Path();
    Daemon.emplace(Session, Ways);
    auto Client = Connect(1);
    Testbed.Add(1);
    EXPECT_TRUE(Client->Silent());
    // udev writes an entry beside and renames it into place; other devices' entries change nothing.
    std::ofstream(Database.Path() + "/.tmp") << "E:ID_INPUT_KEYBOARD=1\n";
    std::filesystem::rename(Database.Path() + "/.tmp", Database.Path() + "/c189:3");
    EXPECT_TRUE(Client->Silent());
    std::ofstream(Database.Path() + "/.tmp") << "E:ID_INPUT_KEYBOARD=1\n";
    std::filesystem::rename(Database.Path() + "/.tmp", Database.Path() + "/c13:65");
    EXPECT_EQ(Client->Next(), Status(2, true));
    Testbed.Type(1, {{KEY_Q, 1}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0, 2));
}

TEST_F(KeyHelperTest, IdleDaemonSleeps) {
    StartDaemon();
    auto Client = Connect();
    Testbed.Type(0, {{KEY_A, 1}, {KEY_A, 0}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0));
    EXPECT_EQ(Client->Next(), Key(Release, Other, 0));
    const uint64_t Turns = Daemon->Turns();
    EXPECT_TRUE(clackwise::test::HoldsFor([&] { return Daemon->Turns() == Turns; }, 1s));
}

TEST_F(KeyHelperTest, SessionNotOpenStopsTheRecords) {
    StartDaemon();
    auto Client = Connect();
    Testbed.Type(0, {{KEY_LEFTALT, 1}, {KEY_TAB, 1}});
    EXPECT_EQ(Client->Next(), Key(Press, Alt, 0));
    EXPECT_EQ(Client->Next(), Key(Press, Other, 1));
    // Locked (or switched away): held keys are released, then silence.
    Session.Set({getuid(), false});
    EXPECT_EQ(Client->Next(), Key(Release, Alt, 0));
    EXPECT_EQ(Client->Next(), Key(Release, Other, 1));
    EXPECT_EQ(Client->Next(), Status(1, false));
    Testbed.Type(0, {{KEY_TAB, 0}, {KEY_LEFTALT, 0}, {KEY_P, 1}, {KEY_P, 2}, {KEY_P, 0}});
    EXPECT_TRUE(Client->Silent());
    // Open again.
    Session.Set(OpenFor(getuid()));
    EXPECT_EQ(Client->Next(), Status(1, true));
    Testbed.Type(0, {{KEY_P, 1}, {KEY_P, 0}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0));
    EXPECT_EQ(Client->Next(), Key(Release, Other, 0));
}

// While the lock cannot be known the client is told so, and hears nothing.
TEST_F(KeyHelperTest, UnknownLockStopsTheRecordsAndSaysWhy) {
    StartDaemon();
    auto Client = Connect();
    Testbed.Type(0, {{KEY_A, 1}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0));
    Session.Set({getuid(), false, true});
    EXPECT_EQ(Client->Next(), Key(Release, Other, 0));
    EXPECT_EQ(Client->Next(), Status(1, false, KEYHELPER_STATUS_LOCK_UNKNOWN));
    Testbed.Type(0, {{KEY_A, 2}, {KEY_A, 0}, {KEY_B, 1}, {KEY_B, 0}});
    EXPECT_TRUE(Client->Silent());
    // A new client is told the same, and waits too.
    TClient Late(Daemon->Socket());
    EXPECT_EQ(Late.Next(), Status(1, false, KEYHELPER_STATUS_LOCK_UNKNOWN));
    Session.Set(OpenFor(getuid()));
    EXPECT_EQ(Client->Next(), Status(1, true));
    EXPECT_EQ(Late.Next(), Status(1, true));
}

// A user switch: the former user's clients go at once, told why, and do not
// hold the places of the next user's, however many they were.
TEST_F(KeyHelperTest, FormerUsersClientsAreEvictedAndLeaveRoom) {
    if (getuid() != 0) GTEST_SKIP() << "needs root, to run a client as nobody";
    StartDaemon();
    std::vector<std::unique_ptr<TClient>> Former;
    for (size_t I = 0; I < TKeyHelper::MaxClientsPerUser; ++I) Former.push_back(Connect());
    Session.Set(OpenFor(Nobody()->first));
    for (const auto& Client : Former) {
        EXPECT_EQ(Client->Next(), KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0,
                                                      KEYHELPER_REFUSED_NOT_SESSION_USER));
        EXPECT_EQ(Client->Next(), std::nullopt);
        EXPECT_TRUE(Client->Closed());
    }
    // From the root folder, and a copy: the build folder may be closed to nobody.
    clackwise::test::TTempDir Shared;
    const std::string Copy =
        clackwise::test::CopyForOtherUsers(CLACKWISE_KEYHELPER_PROBE, Shared.Path());
    clackwise::test::TChild Probe(
        {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", Copy, Daemon->Socket()},
        {.Dir = "/", .CaptureStdout = true});
    const auto Line = Probe.ReadLine(10s);
    ASSERT_TRUE(Line);
    EXPECT_EQ(*Line, "status " + std::to_string(KEYHELPER_STATUS_ACTIVE));
    // With no session at all, nobody stays either.
    auto Own = (Session.Set(OpenFor(getuid())), Connect());
    Session.Set({std::nullopt, false});
    EXPECT_EQ(Own->Next(),
              KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0, KEYHELPER_REFUSED_NO_SESSION));
    EXPECT_EQ(Own->Next(), std::nullopt);
}

TEST_F(KeyHelperTest, NewClientOfALockedSessionWaits) {
    Session.Set({getuid(), false});
    StartDaemon();
    auto Client = Connect(1, false);
    Testbed.Type(0, {{KEY_A, 1}, {KEY_A, 0}});
    EXPECT_TRUE(Client->Silent());
}

TEST_F(KeyHelperTest, RefusedWithAReason) {
    StartDaemon();
    const struct {
        TSeatState Seat;
        uint8_t Reason;
    } Table[] = {
        {{std::nullopt, false}, KEYHELPER_REFUSED_NO_SESSION},
        {OpenFor(getuid() + 1), KEYHELPER_REFUSED_NOT_SESSION_USER},
    };
    for (const auto& Row : Table) {
        Session.Set(Row.Seat);
        TClient Client(Daemon->Socket());
        EXPECT_EQ(Client.Next(), KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0, Row.Reason));
        EXPECT_EQ(Client.Next(), std::nullopt);
        EXPECT_TRUE(Client.Closed());
    }
}

TEST_F(KeyHelperTest, ClientOfAnotherUserRefused) {
    if (getuid() != 0) GTEST_SKIP() << "needs root, to run a client as nobody";
    const passwd* Nobody = getpwnam("nobody");
    ASSERT_NE(Nobody, nullptr);
    // The build folder may be closed to nobody (a build in /root): the probe
    // runs from a copy in a folder anyone may enter, and from the root folder.
    clackwise::test::TTempDir Shared;
    const std::string Copy =
        clackwise::test::CopyForOtherUsers(CLACKWISE_KEYHELPER_PROBE, Shared.Path());
    StartDaemon();
    auto Own = Connect();
    clackwise::test::TChild Probe(
        {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", Copy, Daemon->Socket()},
        {.Dir = "/", .CaptureStdout = true});
    const auto Line = Probe.ReadLine(5s);
    ASSERT_TRUE(Line);
    EXPECT_EQ(*Line, "refused " + std::to_string(KEYHELPER_REFUSED_NOT_SESSION_USER) + " closed");
    EXPECT_EQ(Probe.Wait(5s), 0);
    // The session's own client goes on hearing keys.
    Testbed.Type(0, {{KEY_A, 1}});
    EXPECT_EQ(Own->Next(), Key(Press, Other, 0));
}

TEST_F(KeyHelperTest, ClientThatDoesNotReadIsDropped) {
    // A short tick: the reader waits for each round's batch.
    Daemon.emplace(Session, TKeyboards::TWays{}, 2ms);
    auto Reader = Connect();
    auto Sleeper = Connect();
    // More records than a socket holds and the daemon keeps for a client.
    // The reader keeps up; small bursts, as umockdev relays the device in
    // blocks that would split events when much piles up.
    std::vector<std::pair<unsigned, int>> Keys;
    for (int I = 0; I < 40; ++I) {
        Keys.emplace_back(KEY_A, 1);
        Keys.emplace_back(KEY_A, 0);
    }
    constexpr int Rounds = 640;
    size_t Read = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
        Testbed.Type(0, Keys);
        for (size_t I = 0; I < Keys.size() && Reader->Next(); ++I) ++Read;
    }
    EXPECT_EQ(Read, Rounds * Keys.size());
    // The one that slept gets what fitted, then the end of the stream.
    Sleeper->Drain(300ms);
    EXPECT_TRUE(Sleeper->Closed());
}

TEST_F(KeyHelperTest, TooManyClientsOfOneUserRefused) {
    StartDaemon();
    std::vector<std::unique_ptr<TClient>> Clients;
    for (size_t I = 0; I < TKeyHelper::MaxClientsPerUser; ++I) Clients.push_back(Connect());
    TClient Extra(Daemon->Socket());
    EXPECT_EQ(Extra.Next(), KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0,
                                                KEYHELPER_REFUSED_TOO_MANY_CLIENTS));
    // A place that frees up is taken again, once the daemon saw it go.
    Clients.pop_back();
    ASSERT_TRUE(clackwise::test::WaitUntil([&] {
        TClient Again(Daemon->Socket());
        const auto First = Again.Next();
        return First && First->kind == KEYHELPER_KIND_STATUS;
    }));
}

// A client may stop sending and go on listening.
TEST_F(KeyHelperTest, HalfClosedClientGoesOnHearing) {
    StartDaemon();
    auto Client = Connect();
    Client->ShutWrite();
    Testbed.Type(0, {{KEY_A, 1}, {KEY_A, 0}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0));
    EXPECT_EQ(Client->Next(), Key(Release, Other, 0));
    EXPECT_FALSE(Client->Closed());
}

// Clients never write: one that floods the daemon is dropped, and the others
// go on hearing keys.
TEST_F(KeyHelperTest, ClientThatWritesIsDropped) {
    StartDaemon();
    auto Writer = Connect();
    auto Reader = Connect();
    EXPECT_TRUE(Writer->WriteUntilDropped());
    Testbed.Type(0, {{KEY_A, 1}});
    EXPECT_EQ(Reader->Next(), Key(Press, Other, 0));
}

// Records leave in batches on the tick: keys typed every few milliseconds
// arrive in no more batches than ticks have passed, and every one arrives.
TEST_F(KeyHelperTest, RecordsLeaveOnlyOnTheTick) {
    StartDaemon();
    auto Client = Connect();
    Client->TakeArrivals();
    constexpr int Keys = 60;
    const auto Start = std::chrono::steady_clock::now();
    for (int I = 0; I < Keys; ++I) {
        Testbed.Type(0, {{KEY_A, I % 2 == 0 ? 1 : 0}});
        Client->Listen(5ms);  // the spacing is what is tested: finer than the tick
    }
    for (int I = 0; I < Keys; ++I) ASSERT_TRUE(Client->Next()) << "record " << I;
    const auto Took = std::chrono::steady_clock::now() - Start;
    const auto Arrivals = Client->TakeArrivals();
    size_t Bytes = 0;
    for (const auto& Arrival : Arrivals) Bytes += Arrival.Bytes;
    EXPECT_EQ(Bytes, Keys * KEYHELPER_RECORD_SIZE);
    const auto Ticks = static_cast<size_t>(Took / TKeyHelper::Tick) + 2;
    EXPECT_LE(Arrivals.size(), Ticks) << "over " << Took / 1ms << " ms";
}

// Keys of two keyboards, and a keyboard plugged in, come in the order they
// happened, within a tick as across ticks: a keyboard that has just been
// read is read again at once, not left behind the other.
TEST_F(KeyHelperTest, TwoKeyboardsAndAHotPlugKeepTheirOrder) {
    Testbed.Add(1);
    // A long tick: everything below is in one batch, unless keys wait.
    Daemon.emplace(Session, TKeyboards::TWays{}, 1s);
    auto Client = Connect(2);
    const uint64_t Idle = Daemon->Turns();
    Testbed.Type(0, {{KEY_A, 1}});
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Daemon->Turns() > Idle; }));
    Testbed.Type(0, {{KEY_A, 0}});
    Testbed.Type(1, {{KEY_B, 1}});
    Testbed.Type(0, {{KEY_LEFTCTRL, 1}});
    Testbed.Type(1, {{KEY_B, 0}});
    Testbed.Add(2, FullKeyboard(), true);
    const KeyHelperRecord Expected[] = {Key(Press, Other, 0, 2),   Key(Release, Other, 0, 2),
                                        Key(Press, Other, 0, 2),   Key(Press, Ctrl, 1, 2),
                                        Key(Release, Other, 0, 2), Status(3, true)};
    for (const KeyHelperRecord& Record : Expected) EXPECT_EQ(Client->Next(), Record);
    Testbed.Type(0, {{KEY_LEFTCTRL, 0}});
    EXPECT_EQ(Client->Next(), Key(Release, Ctrl, 1, 3));
}

// A keyboard unplugged while the keys typed on it wait for their tick: all
// of them are passed on, then the count drops.
TEST_F(KeyHelperTest, KeysTypedJustBeforeAnUnplugArePassedOn) {
    Testbed.Add(1);
    Daemon.emplace(Session, TKeyboards::TWays{}, 1s);
    auto Client = Connect(2);
    const uint64_t Idle = Daemon->Turns();
    Testbed.Type(1, {{KEY_X, 1}});
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Daemon->Turns() > Idle; }));
    Testbed.Type(1, {{KEY_X, 0}, {KEY_Y, 1}, {KEY_Y, 0}, {KEY_Z, 1}});
    Testbed.Remove(1);
    const KeyHelperRecord Expected[] = {Key(Press, Other, 0, 2), Key(Release, Other, 0, 2),
                                        Key(Press, Other, 0, 2), Key(Release, Other, 0, 2),
                                        Key(Press, Other, 0, 2), Key(Release, Other, 0, 1),
                                        Status(1, true)};
    for (const KeyHelperRecord& Record : Expected) EXPECT_EQ(Client->Next(), Record);
    EXPECT_TRUE(Client->Silent());
}

// A lock that comes while keys wait unread in the kernel: the keys held are
// released, and the waiting keys, read after the lock, are never heard.
TEST_F(KeyHelperTest, LockWhileKeysWaitReleasesThemAndSendsNothingAfter) {
    // A long tick, so the keys typed after the first one surely wait.
    Daemon.emplace(Session, TKeyboards::TWays{}, 2s);
    auto Client = Connect();
    const uint64_t Idle = Daemon->Turns();
    Testbed.Type(0, {{KEY_LEFTSHIFT, 1}});
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Daemon->Turns() > Idle; }));
    Testbed.Type(0, {{KEY_B, 1}, {KEY_B, 0}, {KEY_C, 1}});
    Session.Set({getuid(), false});
    // The shift may be alone or joined by the keys typed before the lock,
    // if they were read with it: whatever was heard is released.
    EXPECT_EQ(Client->Next(), Key(Press, Shift, 0));
    std::map<uint8_t, bool> Held{{0, true}};
    for (;;) {
        const auto Record = Client->Next();
        ASSERT_TRUE(Record);
        if (Record->kind == KEYHELPER_KIND_STATUS) {
            EXPECT_EQ(*Record, Status(1, false));
            break;
        }
        Held[Record->slot] = Record->kind != Release;
    }
    for (const auto& [Slot, Down] : Held) EXPECT_FALSE(Down) << "slot " << int{Slot};
    EXPECT_TRUE(Client->Silent(2500ms));  // past the tick that reads what waited
    Session.Set(OpenFor(getuid()));
    EXPECT_EQ(Client->Next(), Status(1, true));
    EXPECT_TRUE(Client->Silent());
}

// A flood of connections from another user, refused one after another, does
// not hold up the keys of the user in front.
TEST_F(KeyHelperTest, KeysPassDuringAConnectFloodFromAnotherUser) {
    if (getuid() != 0) GTEST_SKIP() << "needs root, to flood as nobody";
    StartDaemon();
    auto Client = Connect();
    TConnectFlood Flood(Daemon->Socket(), 8);
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Flood.Connections() > 1000; }));
    for (int I = 0; I < 5; ++I) {
        Testbed.Type(0, {{KEY_A, 1}, {KEY_A, 0}});
        EXPECT_EQ(Client->Next(2s), Key(Press, Other, 0));
        EXPECT_EQ(Client->Next(2s), Key(Release, Other, 0));
    }
}

}  // namespace
}  // namespace clackwise::keyhelper::test
