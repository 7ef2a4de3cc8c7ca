// The form's start-up clears the settings file's leftovers: the temporary
// files of writes that were killed half way, and only those. POSIX only: the
// writers are forked and killed, and a live writer holds its lock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "tests/form/FormTestSupport.h"

namespace clackwise {
namespace {

using MainFormTest = test::TMainFormFixture;

// Writes that were killed half way leave their temporary files beside the
// settings file; the next start-up removes exactly those: this program's
// names, the user's own files, with no live writer holding them.
TEST_F(MainFormTest, StartUpRemovesOnlyStaleTemporaryFilesOfKilledWrites) {
    WriteSettingsText("[Clackwise]\nZoom=4\n[Other]\n" + std::string(4 << 20, 'x') + "\n");
    // Writers killed at random moments of their write.
    for (int Round = 0; Round < 12; ++Round) {
        const pid_t Writer = fork();
        ASSERT_GE(Writer, 0);
        if (Writer == 0) {
            for (int32_t I = 0;; ++I) {
                try {
                    WriteSettings(TSettings{.Zoom = 4, .Max01 = I});
                } catch (...) {
                    _exit(1);
                }
            }
        }
        // Killed at a different moment each round: the moment is the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * Round));
        kill(Writer, SIGKILL);
        waitpid(Writer, nullptr, 0);
    }
    const pid_t Dead = fork();
    ASSERT_GE(Dead, 0);
    if (Dead == 0) _exit(0);
    waitpid(Dead, nullptr, 0);
    const std::string D = std::to_string(Dead);
    for (const std::string& Name :
         {"Clackwise.ini.tmp" + D + ".0.1a2b3c", "Clackwise.ini.tmp" + D + ".1f.0"})
        std::ofstream(Name) << "stale";

    // Not this program's, or not stale.
    const std::vector<std::string> Kept = {"Clackwise.ini.tmp" + D,
                                           "Clackwise.ini.tmp" + D + ".0.1234567",
                                           "Clackwise.ini.tmp" + D + ".0.1A",
                                           "Clackwise.ini.tmp" + D + ".0.1.bak",
                                           "Clackwise.ini.tmp-" + D + ".0.1",
                                           "Clackwise.ini.tmp0" + D + ".0.1",
                                           "clackwise.ini.tmp" + D + ".0.1",
                                           "Other.ini.tmp" + D + ".0.1",
                                           "Clackwise.ini.bak",
                                           "Clackwise.ini.tmp" + D + ".2.1",
                                           "Clackwise.ini.tmp" + D + ".3.1",
                                           "Clackwise.ini.tmp" + D + ".4.1",
                                           "notes.txt"};
    for (const std::string& Name : Kept) std::ofstream(Name) << "keep";
    std::filesystem::remove(Kept[9]);
    std::filesystem::create_directory(Kept[9]);
    std::filesystem::remove(Kept[10]);
    std::filesystem::create_symlink("notes.txt", Kept[10]);
    const bool AsRoot = geteuid() == 0;
    if (AsRoot) {
        ASSERT_EQ(chown(Kept[11].c_str(), 65534, 65534), 0);  // another user's
    }
    // A live writer holds its temporary file locked while it writes.
    int Ready[2];
    ASSERT_EQ(pipe(Ready), 0);
    const pid_t Live = fork();
    ASSERT_GE(Live, 0);
    const std::string Held = "Clackwise.ini.tmp" + D + ".5.1";
    if (Live == 0) {
        const int Fd = open(Held.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (Fd < 0 || flock(Fd, LOCK_EX) != 0) _exit(1);
        [[maybe_unused]] const ssize_t Said = write(Ready[1], "r", 1);
        pause();
        _exit(0);
    }
    char Byte = 0;
    ASSERT_EQ(read(Ready[0], &Byte, 1), 1);

    {
        TMainForm Form(View);
        Form.FormCreate(nullptr);
        EXPECT_EQ(Form.GetZoom(), 4);
    }
    kill(Live, SIGKILL);
    waitpid(Live, nullptr, 0);
    close(Ready[0]);
    close(Ready[1]);

    std::vector<std::string> Expected = Kept;
    if (!AsRoot) Expected.erase(Expected.begin() + 11);
    Expected.push_back(Held);
    Expected.push_back("Clackwise.ini");
    std::sort(Expected.begin(), Expected.end());
    std::vector<std::string> Left;
    for (const auto& Entry : std::filesystem::directory_iterator("."))
        Left.push_back(Entry.path().filename().string());
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Left, Expected);
    EXPECT_EQ(std::filesystem::read_symlink(Kept[10]), "notes.txt");
    EXPECT_EQ(ReadSettings().Zoom, 4);
}

}  // namespace
}  // namespace clackwise
