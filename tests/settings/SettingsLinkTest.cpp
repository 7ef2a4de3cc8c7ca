// Symbolic links in place of the settings file: followed only when their
// owner can be trusted with the file they lead to, never to create a file, and
// the same for reading as for writing. Root's view of links that the user
// "nobody" planted, and a user's own link to their own file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "settings/Settings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace clackwise {
namespace {

using test::TTempDir;

const std::string Stored = "[Clackwise]\nZoom=7\n";

// The write's outcome, in the current directory.
std::string WriteOutcome() {
    try {
        WriteSettings(TSettings{.Zoom = 3});
    } catch (const EIniFileException& E) {
        return E.what();
    }
    return "written";
}

uid_t OwnerOf(const std::string& Path) {
    struct stat Info {};
    EXPECT_EQ(lstat(Path.c_str(), &Info), 0) << Path;
    return Info.st_uid;
}

// Makes a link as the user "nobody", from a child process that dropped root.
bool LinkAsNobody(const std::string& Target, const std::string& Link) {
    return test::RunInChild([&] {
               if (!test::DropRootPrivileges()) return std::string("cannot drop root");
               return std::string(symlink(Target.c_str(), Link.c_str()) == 0 ? "ok" : "failed");
           }) == "ok";
}

enum class TWhere { StickyDirectory, NobodysDirectory };
enum class TTarget { RootsFile, NobodysFile, Nothing };

struct TLinkCase {
    const char* Name;
    TWhere LinkIn;
    bool MadeByNobody;
    TTarget LeadsTo;
    bool Followed;
};
void PrintTo(const TLinkCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class SettingsThroughLinksAsRoot : public testing::TestWithParam<TLinkCase> {};

TEST_P(SettingsThroughLinksAsRoot, FollowsOnlyTrustedLinks) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to be the victim of another user's link";
    const TLinkCase& Case = GetParam();
    TTempDir Dir;
    // Like /tmp: world-writable with the sticky bit, owned by root.
    const std::string Sticky = Dir / "shared";
    ASSERT_EQ(mkdir(Sticky.c_str(), 0755), 0);
    ASSERT_EQ(chmod(Sticky.c_str(), 01777), 0);
    const std::string Nobodys = Dir / "nobodys";
    ASSERT_EQ(mkdir(Nobodys.c_str(), 0755), 0);
    ASSERT_EQ(chown(Nobodys.c_str(), test::NobodyId, test::NobodyId), 0);
    const std::string RootsFile = Dir / "shadow";
    test::WriteFile(RootsFile, Stored);
    const std::string NobodysFile = Nobodys + "/own.ini";
    test::WriteFile(NobodysFile, Stored);
    ASSERT_EQ(chown(NobodysFile.c_str(), test::NobodyId, test::NobodyId), 0);
    const std::string CronDirectory = Dir / "cron.d";
    ASSERT_EQ(mkdir(CronDirectory.c_str(), 0755), 0);

    const std::string Target = Case.LeadsTo == TTarget::RootsFile     ? RootsFile
                               : Case.LeadsTo == TTarget::NobodysFile ? NobodysFile
                                                                      : CronDirectory + "/job";
    const std::string Here = Case.LinkIn == TWhere::StickyDirectory ? Sticky : Nobodys;
    const std::string Link = Here + "/Clackwise.ini";
    if (Case.MadeByNobody) {
        ASSERT_TRUE(LinkAsNobody(Target, Link));
        ASSERT_EQ(OwnerOf(Link), test::NobodyId);
    } else {
        ASSERT_EQ(symlink(Target.c_str(), Link.c_str()), 0);
    }
    const uid_t TargetOwner = Case.LeadsTo == TTarget::NobodysFile ? test::NobodyId : 0;

    test::TCurrentDirectory InHere(Here);
    EXPECT_EQ(ReadSettings().Zoom, Case.Followed ? 7 : 2) << "the start-up read";
    const std::string Outcome = WriteOutcome();
    if (Case.Followed) {
        EXPECT_EQ(Outcome, "written");
        EXPECT_EQ(ReadSettings(Target).Zoom, 3);
        EXPECT_EQ(OwnerOf(Target), TargetOwner);
    } else {
        EXPECT_EQ(Outcome, "In ./Clackwise.ini kann nicht geschrieben werden");
        if (Case.LeadsTo == TTarget::Nothing) {
            EXPECT_TRUE(test::FileNamesIn(CronDirectory).empty()) << "nothing created";
        } else {
            EXPECT_EQ(test::ReadFile(Target), Stored);
            EXPECT_EQ(OwnerOf(Target), TargetOwner);
        }
    }
    EXPECT_EQ(OwnerOf(Link), Case.MadeByNobody ? test::NobodyId : 0) << "the link stays";
    EXPECT_EQ(test::FileNamesIn(Here).size(), Case.LinkIn == TWhere::StickyDirectory ? 1u : 2u);
    EXPECT_EQ(test::FileNamesIn(Dir.Path()),
              (std::vector<std::string>{"cron.d", "nobodys", "shadow", "shared"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsThroughLinksAsRoot,
    testing::Values(TLinkCase{"NobodysLinkInStickyDirectoryToRootsFile", TWhere::StickyDirectory,
                              true, TTarget::RootsFile, false},
                    TLinkCase{"NobodysDanglingLinkInStickyDirectory", TWhere::StickyDirectory, true,
                              TTarget::Nothing, false},
                    TLinkCase{"NobodysLinkInStickyDirectoryToNobodysFile", TWhere::StickyDirectory,
                              true, TTarget::NobodysFile, false},
                    TLinkCase{"NobodysLinkInNobodysDirectoryToRootsFile", TWhere::NobodysDirectory,
                              true, TTarget::RootsFile, false},
                    TLinkCase{"RootsOwnDanglingLink", TWhere::StickyDirectory, false,
                              TTarget::Nothing, false},
                    TLinkCase{"RootsOwnLinkToRootsFile", TWhere::StickyDirectory, false,
                              TTarget::RootsFile, true},
                    TLinkCase{"RootsOwnLinkToNobodysFile", TWhere::StickyDirectory, false,
                              TTarget::NobodysFile, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A user's own link in a shared sticky directory to their own file works as
// ever; another user's link there does not, even to the user's own file.
TEST(SettingsThroughLinks, AUsersOwnLinkToTheirOwnFileWorks) {
    TTempDir Dir;
    const std::string Sticky = Dir / "shared";
    ASSERT_EQ(mkdir(Sticky.c_str(), 0755), 0);
    ASSERT_EQ(chmod(Sticky.c_str(), 01777), 0);
    const std::string Home = Dir / "home";
    ASSERT_EQ(mkdir(Home.c_str(), 0755), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(Home.c_str(), test::NobodyId, test::NobodyId), 0);
    }

    const std::string Outcome = test::RunInChild([&] {
        if (!test::DropRootPrivileges()) return std::string("cannot drop root");
        test::WriteFile(Home + "/real.ini", Stored);
        if (symlink((Home + "/real.ini").c_str(), (Sticky + "/Clackwise.ini").c_str()) != 0)
            return std::string("cannot link");
        // Never back: the folder we came from may be closed to nobody.
        if (chdir(Sticky.c_str()) != 0) return std::string("cannot enter the shared folder");
        if (ReadSettings().Zoom != 7) return std::string("not read through the link");
        return WriteOutcome();
    });
    if (Outcome == "cannot drop root") GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(Outcome, "written");
    EXPECT_EQ(ReadSettings(Home + "/real.ini").Zoom, 3);
    EXPECT_EQ(test::FileNamesIn(Home), std::vector<std::string>{"real.ini"});
}

}  // namespace
}  // namespace clackwise
