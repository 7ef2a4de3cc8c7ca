// The program's own session check (TSdLoginSession) against a real bus: a
// private system bus with python3-dbusmock's logind on it, and seat0's
// sd-login files in a private /run/systemd of this process's own mount
// namespace. Locks as property changes and as signals, session switches, a
// bus that goes away and a query that fails, each seen on the wire with a key
// held across it. Runs as root (for the mount namespace) under umockdev-wrapper.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "keyhelper/SdLoginSession.h"
#include "tests/keyhelper/KeyHelperTestSupport.h"
#include "tests/support/Child.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace clackwise::keyhelper::test {
namespace {

using clackwise::test::TChild;
using clackwise::test::TChildOptions;
using clackwise::test::TTempDir;

bool PrivateRun = false;  // /run/systemd is this process's own

constexpr uint8_t Press = KEYHELPER_KIND_PRESS;
constexpr uint8_t Release = KEYHELPER_KIND_RELEASE;
constexpr uint8_t Other = KEYHELPER_CLASS_OTHER;

KeyHelperRecord Refused(uint8_t Reason) {
    return KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0, Reason);
}

// logind as the daemon meets it: sd-login's files for the seat, and
// dbusmock's logind on a private system bus that the test can take away.
class TLogindStandIn {
  public:
    TLogindStandIn() : Address_("unix:path=" + Dir_.Path() + "/system_bus_socket") {
        std::ofstream(Dir_.Path() + "/system-bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>"
            << Address_
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/></policy></busconfig>\n";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", Address_.c_str(), 1);
        StartBus();
    }
    ~TLogindStandIn() {
        if (Control_) sd_bus_flush_close_unref(Control_);
    }

    void StartBus() {
        Bus_.emplace(std::vector<std::string>{"dbus-daemon",
                                              "--config-file=" + Dir_.Path() + "/system-bus.conf",
                                              "--nofork", "--print-address"},
                     TChildOptions{.CaptureStdout = true});
        ASSERT_TRUE(Bus_->ReadLine(10s)) << "dbus-daemon did not start";
        Logind_.emplace(std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system",
                                                 "--template", "logind"},
                        TChildOptions{.CaptureStdout = true});
        ASSERT_EQ(sd_bus_new(&Control_), 0);
        sd_bus_set_address(Control_, Address_.c_str());
        sd_bus_set_bus_client(Control_, 1);
        ASSERT_GE(sd_bus_start(Control_), 0);
        ASSERT_TRUE(clackwise::test::WaitUntil([&] {
            sd_bus_error Error = SD_BUS_ERROR_NULL;
            sd_bus_message* Reply = nullptr;
            const int Rc = sd_bus_call_method(
                Control_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", &Error, &Reply, "s", "org.freedesktop.login1");
            int Has = 0;
            if (Rc >= 0) sd_bus_message_read(Reply, "b", &Has);
            sd_bus_message_unref(Reply);
            sd_bus_error_free(&Error);
            return Has != 0;
        })) << "dbusmock's logind did not start";
    }
    void StopBus() {
        Control_ = sd_bus_flush_close_unref(Control_);
        Logind_.reset();
        Bus_.reset();
    }

    // A session on the bus (with its seat0 and user) and in sd-login's files.
    void AddSession(const std::string& Id, uid_t User) {
        Call("/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "AddSession", "ssusb",
             Id.c_str(), "seat0", User, "user", 1);
        Write("sessions/" + Id, "UID=" + std::to_string(User) + "\nSEAT=seat0\nACTIVE=1\n");
    }
    // Only in sd-login's files: on the bus logind knows nothing of it.
    void AddSessionFileOnly(const std::string& Id, uid_t User) {
        Write("sessions/" + Id, "UID=" + std::to_string(User) + "\nSEAT=seat0\nACTIVE=1\n");
    }
    void Activate(const std::string& Id, uid_t User) {
        Write("seats/seat0", "ACTIVE=" + Id + "\nACTIVE_UID=" + std::to_string(User) + "\n");
    }
    void SetLockedHint(const std::string& Id, bool Locked) {
        Call(Path(Id), "org.freedesktop.login1.Session", "SetLockedHint", "b", Locked ? 1 : 0);
    }
    // logind's Lock and Unlock signals of a session.
    void Signal(const std::string& Id, const char* Member) {
        Call(Path(Id), "org.freedesktop.login1.Session", Member, "");
    }

  private:
    static std::string Path(const std::string& Id) {
        return "/org/freedesktop/login1/session/" + Id;
    }
    template <typename... TArgs>
    void Call(const std::string& Object, const char* Interface, const char* Member,
              const char* Types, TArgs... Args) {
        sd_bus_error Error = SD_BUS_ERROR_NULL;
        const int Rc = sd_bus_call_method(Control_, "org.freedesktop.login1", Object.c_str(),
                                          Interface, Member, &Error, nullptr, Types, Args...);
        EXPECT_GE(Rc, 0) << Member << ": " << (Error.message ? Error.message : "");
        sd_bus_error_free(&Error);
    }
    // As logind writes them: beside, then renamed into place.
    static void Write(const std::string& Name, const std::string& Text) {
        const std::string Path = "/run/systemd/" + Name;
        std::ofstream(Path + ".tmp") << Text;
        std::filesystem::rename(Path + ".tmp", Path);
    }

    TTempDir Dir_;
    std::string Address_;
    std::optional<TChild> Bus_;
    std::optional<TChild> Logind_;
    sd_bus* Control_ = nullptr;
};

class SdLoginSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PrivateRun)
            GTEST_SKIP() << "needs root and a mount namespace, for a private /run/systemd";
        Testbed.Add(0);
        Logind.emplace();
        Logind->AddSession("c1", getuid());
        Logind->Activate("c1", getuid());
        Daemon.emplace(Session);
    }
    std::unique_ptr<TClient> Connect(uint8_t Detail = KEYHELPER_STATUS_ACTIVE) {
        auto Client = std::make_unique<TClient>(Daemon->Socket());
        EXPECT_EQ(Client->Next(), Status(1, Detail == KEYHELPER_STATUS_ACTIVE, Detail));
        return Client;
    }
    // A key held across the lock: its release goes at the lock, then nothing.
    void ExpectHeldKeyReleasedAndSilence(TClient& Client, uint8_t Detail = 0) {
        EXPECT_EQ(Client.Next(), Key(Release, Other, 0));
        EXPECT_EQ(Client.Next(), Status(1, false, Detail));
        Testbed.Type(0, {{KEY_A, 2}, {KEY_A, 0}, {KEY_B, 1}, {KEY_B, 0}, {KEY_A, 1}});
        EXPECT_TRUE(Client.Silent());
    }

    TTestbed Testbed;
    std::optional<TLogindStandIn> Logind;
    TSdLoginSession Session;
    std::optional<TDaemon> Daemon;
};

TEST_F(SdLoginSessionTest, LockedHintAndLockSignalsStopTheKeys) {
    auto Client = Connect();
    const struct {
        const char* What;
        std::function<void()> Lock;
        std::function<void()> Unlock;
    } Table[] = {
        {"hint", [&] { Logind->SetLockedHint("c1", true); },
         [&] { Logind->SetLockedHint("c1", false); }},
        {"signals", [&] { Logind->Signal("c1", "Lock"); }, [&] { Logind->Signal("c1", "Unlock"); }},
        // A locker that answers logind's Lock by setting the hint, and
        // clears the hint when the user unlocks, without an Unlock.
        {"signal, then hint",
         [&] {
             Logind->Signal("c1", "Lock");
             Logind->SetLockedHint("c1", true);
         },
         [&] { Logind->SetLockedHint("c1", false); }},
    };
    for (const auto& Row : Table) {
        SCOPED_TRACE(Row.What);
        Testbed.Type(0, {{KEY_A, 1}});
        EXPECT_EQ(Client->Next(), Key(Press, Other, 0));
        Row.Lock();
        ExpectHeldKeyReleasedAndSilence(*Client);
        Row.Unlock();
        EXPECT_EQ(Client->Next(), Status(1, true));
        Testbed.Type(0, {{KEY_A, 0}});  // still held since the lock: its slot is let go
        EXPECT_EQ(Client->Next(), Key(Release, Other, 0));
        // A locked session's new client waits too.
        Row.Lock();
        EXPECT_EQ(Client->Next(), Status(1, false));
        Connect(0);
        Row.Unlock();
        EXPECT_EQ(Client->Next(), Status(1, true));
    }
}

TEST_F(SdLoginSessionTest, SessionSwitchEvictsTheFormerUser) {
    if (!Nobody()) GTEST_SKIP() << "no user nobody";
    auto Client = Connect();
    Logind->AddSession("c2", Nobody()->first);
    Logind->Activate("c2", Nobody()->first);
    EXPECT_EQ(Client->Next(), Refused(KEYHELPER_REFUSED_NOT_SESSION_USER));
    EXPECT_EQ(Client->Next(), std::nullopt);
    TClient Refusal(Daemon->Socket());
    EXPECT_EQ(Refusal.Next(), Refused(KEYHELPER_REFUSED_NOT_SESSION_USER));
    // Back to a session of this user, as new as the switch.
    Logind->AddSession("c3", getuid());
    Logind->Activate("c3", getuid());
    // The daemon hears of the switch a moment later, on a loaded machine
    // later still: until then a new client is refused.
    std::unique_ptr<TClient> Back;
    ASSERT_TRUE(clackwise::test::WaitUntil([&] {
        Back = std::make_unique<TClient>(Daemon->Socket());
        return Back->Next() == Status(1, true, KEYHELPER_STATUS_ACTIVE);
    }));
    Testbed.Type(0, {{KEY_Q, 1}});
    EXPECT_EQ(Back->Next(), Key(Press, Other, 0));
}

// logind does not know the session that sd-login names: the query fails, and
// nothing passes until logind answers (the daemon asks again each second).
TEST_F(SdLoginSessionTest, FailedQuerySendsNothingUntilLogindAnswers) {
    auto Client = Connect();
    Testbed.Type(0, {{KEY_A, 1}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0));
    Logind->AddSessionFileOnly("c4", getuid());
    Logind->Activate("c4", getuid());
    ExpectHeldKeyReleasedAndSilence(*Client, KEYHELPER_STATUS_LOCK_UNKNOWN);
    Connect(KEYHELPER_STATUS_LOCK_UNKNOWN);
    Logind->AddSession("c4", getuid());
    EXPECT_EQ(Client->Next(), Status(1, true));
}

TEST_F(SdLoginSessionTest, BusThatGoesAwaySendsNothingUntilItIsBack) {
    auto Client = Connect();
    Testbed.Type(0, {{KEY_A, 1}});
    EXPECT_EQ(Client->Next(), Key(Press, Other, 0));
    Logind->StopBus();
    ExpectHeldKeyReleasedAndSilence(*Client, KEYHELPER_STATUS_LOCK_UNKNOWN);
    Connect(KEYHELPER_STATUS_LOCK_UNKNOWN);
    Logind->StartBus();
    Logind->AddSession("c1", getuid());
    EXPECT_EQ(Client->Next(), Status(1, true));
    // And it follows the locks on the new bus; A is still held from above.
    Logind->Signal("c1", "Lock");
    EXPECT_EQ(Client->Next(), Key(Release, Other, 0));
    EXPECT_EQ(Client->Next(), Status(1, false));
}

}  // namespace
}  // namespace clackwise::keyhelper::test

// Before any test and before any thread: a mount namespace of this process's
// own, with an empty /run/systemd in it for the stand-in's files.
int main(int Argc, char** Argv) {
    ::testing::InitGoogleTest(&Argc, Argv);
    if (getuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        const bool Have = std::filesystem::is_directory("/run/systemd");
        const char* Where = Have ? "/run/systemd" : "/run";
        if (mount("tmpfs", Where, "tmpfs", 0, "mode=0755") == 0) {
            clackwise::keyhelper::test::PrivateRun = true;
            for (const char* Dir : {"/run/systemd", "/run/systemd/seats", "/run/systemd/sessions",
                                    "/run/systemd/users", "/run/systemd/machines"})
                mkdir(Dir, 0755);
        }
    }
    return RUN_ALL_TESTS();
}
