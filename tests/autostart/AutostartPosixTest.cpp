// Start at login on Linux: the XDG autostart entry written, read back as a
// desktop environment reads it (and checked by desktop-file-validate), and
// removed again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/Autostart.h"
#include "tests/support/Child.h"
#include "tests/support/TempDir.h"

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
    // Names a launcher must not split or expand.
    for (const std::string Name : {"plain", "with space", "quote\" back\\slash dollar$ `tick` 100%",
                                   " leading space", "line\nend\ttab"}) {
        const fs::path Folder = fs::path(Folders.Path()) / Name;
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
    }
    // Nothing but the entry in the folder: its temporary file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(Entry().parent_path()), {}), 1);

    SetAutostart(false, Folders.Path());
    EXPECT_FALSE(AutostartEnabled());
    EXPECT_FALSE(fs::exists(Entry()));
    SetAutostart(false, Folders.Path());  // already off: nothing to do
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
