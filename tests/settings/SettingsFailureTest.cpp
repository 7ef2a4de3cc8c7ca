// Writes that fail or are cut short: the error text, the keys written before
// the failure, and the old file left whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include "platform/Profile.h"
#include "settings/Settings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace clackwise {
namespace {

using test::TTempDir;

const std::string OldContent = "; mine\n[Clackwise]\nZoom=7\n\n[Other]\nA=1\n";

std::string WriteError(const std::string& FileName) {
    try {
        WriteSettings(TSettings{.Zoom = 3}, FileName);
    } catch (const EIniFileException& E) {
        return E.what();
    }
    return "no error";
}

std::string Expected(const std::string& FileName) {
    return "In " + FileName + " kann nicht geschrieben werden";
}

TEST(SettingsWriteFailure, PathThroughAPlainFile) {
    TTempDir Dir;
    test::WriteFile(Dir / "plain", "x");
    EXPECT_EQ(WriteError(Dir / "plain/Clackwise.ini"), Expected(Dir / "plain/Clackwise.ini"));
    EXPECT_EQ(test::ReadFile(Dir / "plain"), "x");
}

TEST(SettingsWriteFailure, NameTakenByADirectory) {
    TTempDir Dir;
    ASSERT_EQ(mkdir((Dir / "Clackwise.ini").c_str(), 0755), 0);
    test::TCurrentDirectory Here(Dir.Path());
    EXPECT_EQ(WriteError(SettingsFileName), "In ./Clackwise.ini kann nicht geschrieben werden");
    EXPECT_EQ(test::FileNamesIn(Dir.Path()), std::vector<std::string>{"Clackwise.ini"});
}

TEST(SettingsWriteFailure, LoopOfSymbolicLinks) {
    TTempDir Dir;
    ASSERT_EQ(symlink("b", (Dir / "a").c_str()), 0);
    ASSERT_EQ(symlink("a", (Dir / "b").c_str()), 0);
    EXPECT_EQ(WriteError(Dir / "a"), Expected(Dir / "a"));
}

// Root ignores permissions, so these run in a child that has become "nobody".
struct TPermissionCase {
    const char* Name;
    mode_t DirectoryMode;
    mode_t FileMode;  // 0: no file
};
void PrintTo(const TPermissionCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class SettingsWritePermission : public testing::TestWithParam<TPermissionCase> {};

TEST_P(SettingsWritePermission, FailsAndKeepsTheOldFile) {
    const TPermissionCase& Case = GetParam();
    TTempDir Dir;
    const std::string Sub = Dir / "settings";
    const std::string File = Sub + "/Clackwise.ini";
    ASSERT_EQ(mkdir(Sub.c_str(), 0755), 0);
    if (Case.FileMode != 0) {
        test::WriteFile(File, OldContent);
        ASSERT_EQ(chmod(File.c_str(), Case.FileMode), 0);
    }
    ASSERT_EQ(chmod(Sub.c_str(), Case.DirectoryMode), 0);

    const std::string Outcome = test::RunInChild([&] {
        if (!test::DropRootPrivileges()) return std::string("cannot drop root");
        return WriteError(File);
    });
    if (Outcome == "cannot drop root") GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(Outcome, Expected(File));
    chmod(Sub.c_str(), 0755);
    if (Case.FileMode != 0) {
        EXPECT_EQ(test::ReadFile(File), OldContent);
        EXPECT_EQ(test::ModeOf(File), Case.FileMode);
        EXPECT_EQ(test::FileNamesIn(Sub), std::vector<std::string>{"Clackwise.ini"});
    } else {
        EXPECT_TRUE(test::FileNamesIn(Sub).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsWritePermission,
    testing::Values(TPermissionCase{"ReadOnlyFileInWritableDirectory", 0777, 0444},
                    TPermissionCase{"WritableFileInReadOnlyDirectory", 0555, 0666},
                    TPermissionCase{"NoFileInReadOnlyDirectory", 0555, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The same as root itself, with files marked immutable where that is possible.
TEST(SettingsWriteFailure, ImmutableFileOrDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to mark files immutable";
    for (const bool WholeDirectory : {false, true}) {
        SCOPED_TRACE(WholeDirectory ? "directory" : "file");
        TTempDir Dir;
        const std::string Sub = Dir / "settings";
        ASSERT_EQ(mkdir(Sub.c_str(), 0755), 0);
        test::WriteFile(Sub + "/Clackwise.ini", OldContent);
        {
            test::TImmutable Locked(WholeDirectory ? Sub : Sub + "/Clackwise.ini");
            if (!Locked.Active()) {
                GTEST_SKIP() << "the file system or our capabilities do not allow chattr +i";
            }
            EXPECT_EQ(WriteError(Sub + "/Clackwise.ini"), Expected(Sub + "/Clackwise.ini"));
        }
        EXPECT_EQ(test::ReadFile(Sub + "/Clackwise.ini"), OldContent);
        EXPECT_EQ(test::FileNamesIn(Sub), std::vector<std::string>{"Clackwise.ini"});
    }
}

// A file size limit makes the write of a key fail once the file outgrows it:
// the keys before it are stored, the ones after it are not, and the half
// written temporary file is gone.
TEST(SettingsWriteFailure, StopsAtTheFirstKeyThatFails) {
    TTempDir Dir;
    const std::string File = Dir / "Clackwise.ini";
    const std::string TwoKeys = "[Clackwise]\nMinimized=1\nIgnoreModifiers=0\n";  // 42 bytes
    const std::string Outcome = test::RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{45, 45};  // "Zoom=9\n" would make it 49
        if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) return std::string("setrlimit failed");
        try {
            WriteSettings(TSettings{true, false, 9, 1, 2, 3}, File);
        } catch (const EIniFileException& E) {
            return std::string(E.what());
        }
        return std::string("no error");
    });
    EXPECT_EQ(Outcome, Expected(File));
    EXPECT_EQ(test::ReadFile(File), TwoKeys);
    EXPECT_EQ(test::FileNamesIn(Dir.Path()), std::vector<std::string>{"Clackwise.ini"});
}

TEST(SettingsWriteFailure, FailedFirstKeyLeavesTheOldFileWhole) {
    TTempDir Dir;
    const std::string File = Dir / "Clackwise.ini";
    const std::string Old = OldContent + std::string(1000, ';') + "\n";
    test::WriteFile(File, Old);
    const std::string Outcome = test::RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{512, 512};  // the new file is cut off half way
        if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) return std::string("setrlimit failed");
        return WriteError(File);
    });
    EXPECT_EQ(Outcome, Expected(File));
    EXPECT_EQ(test::ReadFile(File), Old);
    EXPECT_EQ(test::FileNamesIn(Dir.Path()), std::vector<std::string>{"Clackwise.ini"});
}

// A writer killed at random moments: whenever it stops, the file is either the
// old one or a new one, always whole, never cut off or mixed.
TEST(SettingsWriteFailure, KilledWriterNeverLeavesAPartialFile) {
    TTempDir Dir;
    const std::string File = Dir / "Clackwise.ini";
    const std::string Other = "[Other]\n" + std::string(1 << 20, 'o') + "\n";
    test::WriteFile(File, Other);
    WriteSettings(TSettings{}, File);
    const std::regex Section(
        "\\[Clackwise\\]\nMinimized=[01]\nIgnoreModifiers=[01]\nZoom=[0-9]+\nMax01=[0-9]+\n"
        "Max10=[0-9]+\nMax60=[0-9]+\n");

    std::mt19937 Random(12345);
    for (int Round = 0; Round < 15; ++Round) {
        const pid_t Writer = fork();
        ASSERT_GE(Writer, 0);
        if (Writer == 0) {
            try {
                for (int32_t I = 0;; ++I) {
                    WriteSettings(TSettings{(I & 1) != 0, (I & 2) != 0, I, I * 3, I * 7, I * 11},
                                  File);
                }
            } catch (...) {
                _exit(1);
            }
        }
        // Killed at a random moment: the moment is the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + Random() % 40));
        kill(Writer, SIGKILL);
        waitpid(Writer, nullptr, 0);

        const std::string Content = test::ReadFile(File);
        ASSERT_EQ(Content.substr(0, Other.size()), Other) << "round " << Round;
        ASSERT_TRUE(std::regex_match(Content.substr(Other.size()), Section))
            << "round " << Round << ": " << Content.substr(Other.size());
    }
}

}  // namespace
}  // namespace clackwise
