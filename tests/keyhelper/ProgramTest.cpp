// The installed program itself: on a socket of its own under umockdev-run with
// an evemu script, and on a socket handed over as systemd does. Here sd-login
// decides, so the answer is the one seat0's state calls for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <signal.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/keyhelper/KeyHelperTestSupport.h"
#include "tests/support/Child.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace clackwise::keyhelper::test {
namespace {

using clackwise::test::TChild;
using clackwise::test::TTempDir;

// What the daemon must answer a client of this process, by sd-login's view of seat0.
KeyHelperRecord ExpectedAnswer() {
    char* Session = nullptr;
    uid_t User = 0;
    const int Rc = sd_seat_get_active("seat0", &Session, &User);
    std::free(Session);
    if (Rc < 0)
        return KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0, KEYHELPER_REFUSED_NO_SESSION);
    if (User != getuid())
        return KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0,
                                   KEYHELPER_REFUSED_NOT_SESSION_USER);
    return {};  // this user's own session: a status; not checked further here
}

bool Exists(const std::string& Path) {
    struct stat Info;
    return lstat(Path.c_str(), &Info) == 0;
}

void ExpectAnswer(TClient& Client) {
    const auto First = Client.Next();
    ASSERT_TRUE(First);
    const KeyHelperRecord Expected = ExpectedAnswer();
    if (Expected.magic != 0)
        EXPECT_EQ(*First, Expected);
    else
        EXPECT_EQ(First->kind, KEYHELPER_KIND_STATUS);
}

// A keyboard for umockdev-run in Dir, with an evemu script of Keys.
std::vector<std::string> UmockdevRun(const std::string& Dir, const std::string& Keys) {
    std::ofstream(Dir + "/keyboard.ioctl") << IoctlText(FullKeyboard());
    std::ofstream(Dir + "/keyboard.umockdev")
        << "P: /devices/virtual/input/input7/event0\nN: input/event0\n"
           "E: DEVNAME=/dev/input/event0\nE: ID_INPUT=1\nE: ID_INPUT_KEYBOARD=1\n"
           "E: MAJOR=13\nE: MINOR=64\nE: SUBSYSTEM=input\nA: dev=13:64\n";
    std::ofstream(Dir + "/keys.evemu") << Keys;
    return {"umockdev-run",
            "-d",
            Dir + "/keyboard.umockdev",
            "-i",
            "/dev/input/event0=" + Dir + "/keyboard.ioctl",
            "-e",
            "/dev/input/event0=" + Dir + "/keys.evemu",
            "--"};
}

TEST(KeyHelperProgramTest, OwnSocketUnderUmockdev) {
    TTempDir Dir;
    const std::string Socket = Dir.Path() + "/socket";
    auto Argv = UmockdevRun(Dir.Path(),
                            "E: 0.100 0001 001e 0001\nE: 0.100 0000 0000 0000\n"
                            "E: 0.150 0001 001e 0000\nE: 0.150 0000 0000 0000\n");
    Argv.insert(Argv.end(), {CLACKWISE_KEYHELPER, "--socket", Socket});
    TChild Daemon(Argv);
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Exists(Socket); }));
    {
        TClient Client(Socket);
        ExpectAnswer(Client);
    }
    // SIGTERM ends it cleanly and takes its socket away.
    Daemon.Signal(SIGTERM);
    EXPECT_EQ(Daemon.Wait(std::chrono::seconds(10)), 0);
    EXPECT_FALSE(Exists(Socket));
}

// The evemu script's keys through umockdev-run and a daemon process whose
// session the test locks and opens by signals.
TEST(KeyHelperProgramTest, EvemuScriptThroughTheTestDaemon) {
    TTempDir Dir;
    const std::string Socket = Dir.Path() + "/socket";
    // Shift+A, A held until the kernel repeats it, Ctrl, Alt: after a pause
    // long enough for the client to be in.
    auto Argv = UmockdevRun(Dir.Path(),
                            "E: 1.000 0001 002a 0001\nE: 1.000 0000 0000 0000\n"
                            "E: 1.010 0001 001e 0001\nE: 1.010 0000 0000 0000\n"
                            "E: 1.020 0001 002a 0000\nE: 1.020 0000 0000 0000\n"
                            "E: 1.300 0001 001e 0002\nE: 1.300 0000 0000 0000\n"
                            "E: 1.330 0001 001e 0000\nE: 1.330 0000 0000 0000\n"
                            "E: 1.340 0001 001d 0001\nE: 1.340 0000 0000 0000\n"
                            "E: 1.350 0001 001d 0000\nE: 1.350 0000 0000 0000\n"
                            "E: 1.360 0001 0038 0001\nE: 1.360 0000 0000 0000\n");
    Argv.insert(Argv.end(), {CLACKWISE_KEYHELPER_TEST_DAEMON, "--socket", Socket});
    TChild Daemon(Argv, {.CaptureStdout = true});
    const auto Ready = Daemon.ReadLine(std::chrono::seconds(10));
    ASSERT_TRUE(Ready && Ready->starts_with("ready "));
    const pid_t Pid = std::stoi(Ready->substr(6));  // the daemon, not umockdev-run
    TClient Client(Socket);
    using K = KeyHelperRecord;
    const K Expected[] = {
        Status(1, true),
        Key(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_SHIFT, 0),
        Key(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_OTHER, 1),
        Key(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_SHIFT, 0),
        Key(KEYHELPER_KIND_REPEAT, KEYHELPER_CLASS_OTHER, 1),
        Key(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_OTHER, 1),
        Key(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_CTRL, 0),
        Key(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_CTRL, 0),
        Key(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_ALT, 0),
    };
    for (const K& Record : Expected) EXPECT_EQ(Client.Next(), Record);
    // Locked with Alt held: Alt is let go, then the status says so.
    kill(Pid, SIGUSR1);
    EXPECT_EQ(Client.Next(), Key(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_ALT, 0));
    EXPECT_EQ(Client.Next(), Status(1, false));
    kill(Pid, SIGUSR2);
    EXPECT_EQ(Client.Next(), Status(1, true));
}

TEST(KeyHelperProgramTest, SocketFromSystemd) {
    TTempDir Dir;
    const std::string Socket = Dir.Path() + "/socket";
    TChild Activate({"systemd-socket-activate", "-l", Socket, CLACKWISE_KEYHELPER});
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Exists(Socket); }));
    TClient Client(Socket);
    ExpectAnswer(Client);
}

TEST(KeyHelperProgramTest, SocketPathFromTheEnvironment) {
    TTempDir Dir;
    const std::string Socket = Dir.Path() + "/socket";
    TChild Daemon({CLACKWISE_KEYHELPER}, {.Env = {{KEYHELPER_SOCKET_ENV, Socket}}});
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Exists(Socket); }));
    TClient Client(Socket);
    ExpectAnswer(Client);
}

TEST(KeyHelperProgramTest, UnknownArgumentsAreRefused) {
    TChild Daemon({CLACKWISE_KEYHELPER, "--sockets"});
    EXPECT_EQ(Daemon.Wait(std::chrono::seconds(10)), 2);
}

// A second daemon on the same path leaves the socket of the first alone.
TEST(KeyHelperProgramTest, SocketThatADaemonListensOnIsLeftAlone) {
    TTempDir Dir;
    const std::string Socket = Dir.Path() + "/socket";
    TChild First({CLACKWISE_KEYHELPER, "--socket", Socket});
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Exists(Socket); }));
    TChild Second({CLACKWISE_KEYHELPER, "--socket", Socket}, {.CaptureStderr = true});
    EXPECT_EQ(Second.Wait(std::chrono::seconds(10)), 1);
    EXPECT_NE(Second.Stderr().find("another key helper listens"), std::string::npos);
    TClient Client(Socket);
    ExpectAnswer(Client);
    // A socket file nobody listens on any more is taken over.
    First.Signal(SIGKILL);
    First.Wait();
    ASSERT_TRUE(Exists(Socket));
    TChild Third({CLACKWISE_KEYHELPER, "--socket", Socket});
    ASSERT_TRUE(clackwise::test::WaitUntil([&] {
        try {
            TClient Again(Socket);
            return Again.Next().has_value();
        } catch (const std::runtime_error&) {
            return false;
        }
    }));
}

// SIGTERM comes before any number of connections from another user.
TEST(KeyHelperProgramTest, SigtermEndsTheDaemonDuringAConnectFlood) {
    if (getuid() != 0 || !Nobody()) GTEST_SKIP() << "needs root, to flood as nobody";
    TTempDir Dir;
    std::filesystem::permissions(
        Dir.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    const std::string Socket = Dir.Path() + "/socket";
    TChild Daemon({CLACKWISE_KEYHELPER, "--socket", Socket});
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Exists(Socket); }));
    TConnectFlood Flood(Socket, 8);
    ASSERT_TRUE(clackwise::test::WaitUntil([&] { return Flood.Connections() > 1000; }));
    Daemon.Signal(SIGTERM);
    EXPECT_EQ(Daemon.Wait(std::chrono::seconds(10)), 0);
    EXPECT_FALSE(Exists(Socket));
}

TEST(KeyHelperProgramTest, SomethingElseAtTheSocketPathIsLeftAlone) {
    TTempDir Dir;
    const std::string Path = Dir.Path() + "/socket";
    std::ofstream(Path) << "not a socket\n";
    TChild Daemon({CLACKWISE_KEYHELPER, "--socket", Path});
    EXPECT_EQ(Daemon.Wait(std::chrono::seconds(10)), 1);
    std::ifstream In(Path);
    std::string Line;
    std::getline(In, Line);
    EXPECT_EQ(Line, "not a socket");
}

}  // namespace
}  // namespace clackwise::keyhelper::test
