// Start at login on Linux: the XDG autostart entry written, read back as a
// desktop environment reads it (checked by desktop-file-validate, and started
// by GLib's launcher, gio launch, which must start this very program in the
// folder), and removed again; and what no entry can say, refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "platform/Autostart.h"
#include "tests/support/Child.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace clackwise::test {
namespace {

namespace fs = std::filesystem;

// A desktop entry's keys with their string values unescaped.
std::map<std::string, std::string> ReadEntry(const fs::path& File) {
    std::ifstream In(File);
    std::map<std::string, std::string> Keys;
    for (std::string Line; std::getline(In, Line);) {
        const size_t Equals = Line.find('=');
        if (Equals == std::string::npos) continue;
        std::string Value;
        for (size_t I = Equals + 1; I < Line.size(); ++I) {
            if (Line[I] != '\\' || I + 1 == Line.size()) {
                Value += Line[I];
                continue;
            }
            const char Next = Line[++I];
            Value += Next == 's'   ? ' '
                     : Next == 'n' ? '\n'
                     : Next == 't' ? '\t'
                     : Next == 'r' ? '\r'
                                   : Next;
        }
        Keys[Line.substr(0, Equals)] = Value;
    }
    return Keys;
}

// The one quoted argument of an Exec value, as a launcher splits it.
std::string ExecProgram(const std::string& Exec) {
    EXPECT_TRUE(Exec.size() >= 2 && Exec.front() == '"' && Exec.back() == '"') << Exec;
    std::string Program;
    for (size_t I = 1; I + 1 < Exec.size(); ++I) {
        if (Exec[I] == '\\')
            ++I;
        else if (Exec[I] == '%')
            ++I;  // %% is one percent sign
        else
            EXPECT_TRUE(Exec[I] != '"' && Exec[I] != '`' && Exec[I] != '$') << Exec;
        Program += Exec[I];
    }
    return Program;
}

class Autostart : public ::testing::Test {
  protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", (Config / "config").c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    fs::path Entry() const { return fs::path(Config / "config") / "autostart/clackwise.desktop"; }

    TTempDir Config;
    TTempDir Folders;
};

TEST_F(Autostart, TheEntryStartsThisProgramInTheFolderAndGoesAgain) {
    ASSERT_FALSE(AutostartEnabled());
    // Names a launcher must not split or expand, and one beyond ASCII.
    for (const std::string Name : {"plain", "with space", "quote\" back\\slash dollar$ `tick` 100%",
                                   " leading space", "line\nend\ttab", "Übung für Jürgen"}) {
        const fs::path Folder = fs::path(Folders.Path()) / Name;
        fs::create_directories(Folder);
        SetAutostart(true, Folder);
        EXPECT_TRUE(AutostartEnabled());
        const auto Keys = ReadEntry(Entry());
        EXPECT_EQ(Keys.at("Type"), "Application");
        EXPECT_EQ(Keys.at("Path"), Folder.string()) << Name;
        EXPECT_EQ(ExecProgram(Keys.at("Exec")), fs::read_symlink("/proc/self/exe").string());
        EXPECT_EQ(
            test::Run({"sh", "-c", "desktop-file-validate \"$0\" && echo valid", Entry().string()}),
            "valid\n")
            << Name;
        // GLib starts this program (see main) in the folder.
        const std::string Report = Folders / "started-in";
        fs::remove(Report);
        EXPECT_EQ(test::Run({"sh", "-c", "gio launch \"$0\" && echo launched", Entry().string()},
                            {{"CLACKWISE_AUTOSTART_REPORT", Report}}),
                  "launched\n")
            << Name;
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(Report); })) << Name;
        EXPECT_EQ(ReadFile(Report), Folder.string()) << Name;
    }
    // Nothing but the entry in the folder: its temporary file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(Entry().parent_path()), {}), 1);

    SetAutostart(false, Folders.Path());
    EXPECT_FALSE(AutostartEnabled());
    EXPECT_FALSE(fs::exists(Entry()));
    SetAutostart(false, Folders.Path());  // already off: nothing to do
}

TEST_F(Autostart, AFolderOrProgramNoEntryCanNameIsRefusedWithAMessageAndNothingWritten) {
    // The folder to start in: bytes that are not UTF-8, a control character.
    for (const auto& [Name, Why] :
         {std::pair<std::string, std::string>{"caf\xE9", "\\xE9"}, {"bell\a", "Steuerzeichen"}}) {
        try {
            SetAutostart(true, fs::path(Folders.Path()) / Name);
            ADD_FAILURE() << "no error for " << Name;
        } catch (const std::runtime_error& Error) {
            EXPECT_NE(std::string(Error.what()).find(Why), std::string::npos) << Error.what();
        }
        EXPECT_FALSE(AutostartEnabled()) << Name;
    }
    // The program itself in such a folder, or in one with a percent sign
    // (which GLib cannot read back): a copy of this test, started there.
    for (const auto& [Name, Why] :
         {std::pair<std::string, std::string>{"100%", "Prozentzeichen"}, {"caf\xE9", "UTF-8"}}) {
        const fs::path Copy = fs::path(Folders.Path()) / Name / "autostart-test";
        fs::create_directories(Copy.parent_path());
        fs::copy_file("/proc/self/exe", Copy);
        fs::permissions(Copy, fs::perms::owner_all);
        TChild Program({Copy.string()}, {.Env = {{"CLACKWISE_AUTOSTART_FOLDER", Folders.Path()}},
                                         .CaptureStdout = true});
        EXPECT_EQ(Program.Wait(), 1) << Name;
        EXPECT_NE(Program.ReadAll(std::chrono::seconds(5)).find(Why), std::string::npos) << Name;
        EXPECT_FALSE(AutostartEnabled()) << Name;
    }
}

TEST_F(Autostart, WithoutXdgConfigHomeTheEntryIsInTheHomesConfigFolder) {
    unsetenv("XDG_CONFIG_HOME");
    const char* Home = std::getenv("HOME");
    const std::string Saved = Home ? Home : "";
    setenv("HOME", Config.Path().c_str(), 1);
    SetAutostart(true, Folders.Path());
    EXPECT_TRUE(fs::is_regular_file(Config / ".config/autostart/clackwise.desktop"));
    SetAutostart(false, Folders.Path());
    EXPECT_FALSE(fs::exists(Config / ".config/autostart/clackwise.desktop"));
    setenv("HOME", Saved.c_str(), 1);
}

TEST_F(Autostart, AnEntryThatCannotBeWrittenIsAnErrorWithItsName) {
    // The autostart folder is a file: nothing can go into it.
    fs::create_directories(Config / "config");
    std::ofstream(Config / "config/autostart") << "not a folder";
    try {
        SetAutostart(true, Folders.Path());
        FAIL() << "no error";
    } catch (const std::runtime_error& Error) {
        EXPECT_NE(std::string(Error.what()).find("autostart"), std::string::npos) << Error.what();
    }
    EXPECT_FALSE(AutostartEnabled());
}

}  // namespace
}  // namespace clackwise::test

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Started by a launcher from the entry: says where it was started (a
    // whole file at once), and ends.
    if (const char* Report = std::getenv("CLACKWISE_AUTOSTART_REPORT")) {
        const std::string Temporary = std::string(Report) + ".tmp";
        clackwise::test::WriteFile(Temporary, fs::current_path().string());
        fs::rename(Temporary, Report);
        return 0;
    }
    // A copy run from elsewhere: tries the entry for itself, and says what came of it.
    if (const char* Folder = std::getenv("CLACKWISE_AUTOSTART_FOLDER")) {
        try {
            clackwise::SetAutostart(true, Folder);
            std::puts("written");
            return 0;
        } catch (const std::exception& Error) {
            std::puts(Error.what());
            return 1;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
