// One instance per folder against another user: the claim lives in a folder
// of this user's own, so another user can neither hold the name, nor make
// the fallback folder, nor reach the socket; a second start still raises the
// first at once. The claims run in probes of their own (a second claim in
// this process would wait for its own answer); the other user is a probe
// that drops to nobody.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/SingleInstanceQt.h"
#include "tests/support/Child.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

namespace clackwise::test {
namespace {

using namespace std::chrono_literals;

const std::string Probe = CLACKWISE_BIN_DIR "/clackwise_single_instance_probe";

// User and system CPU time of a process so far, in clock ticks.
long CpuTicks(pid_t Pid) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    std::istringstream Fields(Line.substr(Line.rfind(')') + 2));
    std::string Skip;
    for (int Field = 3; Field < 14; ++Field) Fields >> Skip;
    long User = 0, System = 0;
    Fields >> User >> System;
    return User + System;
}

class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root, to start another user's processes";
        ASSERT_EQ(chmod(Runtime.Path().c_str(), 0700), 0);
        ASSERT_EQ(chmod(Temp.Path().c_str(), 01777), 0);  // shared, as /tmp is
        ASSERT_EQ(chmod(Home.Path().c_str(), 0700), 0);
    }

    TEnv Environment(const std::optional<std::string>& RuntimeDir) const {
        return {{"XDG_RUNTIME_DIR", RuntimeDir},
                {"TMPDIR", Temp.Path()},
                {"HOME", Home.Path()},
                {"XDG_CACHE_HOME", std::nullopt}};
    }
    std::unique_ptr<TChild> Start(const std::vector<std::string>& Args, const TEnv& Env = {}) {
        std::vector<std::string> Argv = {Probe};
        Argv.insert(Argv.end(), Args.begin(), Args.end());
        return std::make_unique<TChild>(
            Argv, TChildOptions{.Env = Env, .Dir = Work.Path(), .CaptureStdout = true});
    }
    // The name older versions claimed, which anybody could take first.
    std::string AbstractName() const {
        const QByteArray Real = QDir(QString::fromStdString(Work.Path())).canonicalPath().toUtf8();
        return "clackwise-0-" +
               QCryptographicHash::hash(Real, QCryptographicHash::Sha256).toHex().toStdString();
    }

    TTempDir Work, Runtime, Temp, Home, Other;
};

TEST_F(SingleInstance, AnotherUsersSquattingNeitherTakesTheFolderNorDelaysTheStart) {
    ASSERT_EQ(chown(Other.Path().c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(chmod(Other.Path().c_str(), 0700), 0);
    const std::string OpenToAll = Other / "open";
    ASSERT_EQ(mkdir(OpenToAll.c_str(), 0777), 0);
    ASSERT_EQ(chmod(OpenToAll.c_str(), 0777), 0);
    const std::string TempFolder = Temp / "clackwise-0";
    const struct {
        const char* Name;
        std::optional<std::string> RuntimeDir;
        std::vector<std::string> Squatted;  // folders the other user makes first
        std::string Private;                // where the claim is expected
    } Cases[] = {
        {"the runtime folder", Runtime.Path(), {}, Runtime / "clackwise"},
        {"no runtime folder", std::nullopt, {}, TempFolder},
        {"the temporary name taken", std::nullopt, {TempFolder}, Home / ".cache/clackwise"},
        {"a runtime folder of another user's", Other.Path(), {}, TempFolder},
        {"a runtime folder open to all", OpenToAll, {}, TempFolder},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::vector<std::string> SquatArgs = {"squat", AbstractName()};
        SquatArgs.insert(SquatArgs.end(), Case.Squatted.begin(), Case.Squatted.end());
        auto Squatter = Start(SquatArgs);
        ASSERT_EQ(Squatter->ReadLine(10s), std::optional<std::string>("squatting"));

        auto First = Start({"claim"}, Environment(Case.RuntimeDir));
        ASSERT_EQ(First->ReadLine(10s), std::optional<std::string>("first " + Case.Private));
        struct stat Info {};
        ASSERT_EQ(lstat(Case.Private.c_str(), &Info), 0);
        EXPECT_TRUE(S_ISDIR(Info.st_mode));
        EXPECT_EQ(Info.st_uid, 0u);
        EXPECT_EQ(Info.st_mode & 07777, 0700u);

        auto Second = Start({"claim"}, Environment(Case.RuntimeDir));
        EXPECT_EQ(Second->ReadLine(10s), std::optional<std::string>("handed-over"));
        EXPECT_EQ(First->ReadLine(10s), std::optional<std::string>("show"));
        EXPECT_EQ(Second->Wait(), std::optional<int>(0));

        First->Stop();
        Squatter->Stop();
        std::filesystem::remove_all(Case.Private);
        std::filesystem::remove_all(TempFolder);
    }
}

// Three other-user loops connecting as fast as they can: the kernel turns
// every one away at the folder, so none reaches the instance's GUI thread,
// and a second start meanwhile still raises the first.
TEST_F(SingleInstance, AConnectFloodFromAnotherUserNeverReachesTheInstance) {
    auto First = Start({"claim"}, Environment(Runtime.Path()));
    const std::string Private = Runtime / "clackwise";
    ASSERT_EQ(First->ReadLine(10s), std::optional<std::string>("first " + Private));
    const std::string Socket =
        TSingleInstance::SocketPath(QString::fromStdString(Private),
                                    QDir(QString::fromStdString(Work.Path())).canonicalPath())
            .toStdString();
    struct stat Info {};
    ASSERT_EQ(lstat(Socket.c_str(), &Info), 0);
    ASSERT_TRUE(S_ISSOCK(Info.st_mode));

    const long CpuBefore = CpuTicks(First->Pid());
    const auto FloodStart = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<TChild>> Floods;
    for (int I = 0; I < 3; ++I) Floods.push_back(Start({"flood", "2000", Socket}));

    auto Second = Start({"claim"}, Environment(Runtime.Path()));
    EXPECT_EQ(Second->ReadLine(10s), std::optional<std::string>("handed-over"));
    EXPECT_EQ(First->ReadLine(10s), std::optional<std::string>("show"));

    for (auto& Flood : Floods) {
        const std::optional<std::string> Counts = Flood->ReadLine(20s);
        ASSERT_TRUE(Counts.has_value());
        long Attempts = 0, Made = -1;
        std::istringstream(*Counts) >> Attempts >> Made;
        EXPECT_GT(Attempts, 0);
        EXPECT_EQ(Made, 0) << "connections from another user reached the folder";
    }
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FloodStart).count();
    // A figure to look at, not a bound: the connections above show the cause.
    std::printf("the first instance used %.0f ms of CPU in %.1f s of flood\n",
                1000.0 * static_cast<double>(CpuTicks(First->Pid()) - CpuBefore) /
                    static_cast<double>(sysconf(_SC_CLK_TCK)),
                Seconds);
}

}  // namespace
}  // namespace clackwise::test
