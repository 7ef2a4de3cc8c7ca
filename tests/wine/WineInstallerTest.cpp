// The Windows installer under Wine, as a user without administrator rights
// runs it: msiexec /i ... /qn, Clackwise started from where it was installed
// through its Start-menu shortcut's "Start in" folder, an upgrade over it, and
// msiexec /x, after which only the user's own files are left, also when
// Clackwise still ran and had been told to start at login.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Wait.h"
#include "tests/support/WineSession.h"
#include "tests/tray/TraySupport.h"

namespace clackwise::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Bin = CLACKWISE_WINDOWS_BIN;
const std::string Probe = Bin + "/clackwise_win32_probe.exe";
const std::string Msi = CLACKWISE_WINDOWS_MSI;

std::string FirstLine(const std::string& Text) {
    return Text.substr(0, Text.find_first_of("\r\n"));
}

std::string ReadBytes(const fs::path& Path) {
    std::stringstream Text;
    Text << std::ifstream(Path, std::ios::binary).rdbuf();
    return Text.str();
}

std::string WithoutSeparator(std::string Path) {
    if (Path.ends_with('\\')) Path.pop_back();
    return Path;
}

class WineInstaller : public ::testing::Test {
  protected:
    void SetUp() override { StartSession(false); }

    // A session of its own, with a tray (trayer) or without.
    void StartSession(bool Tray) {
        Session.reset();
        Session = std::make_unique<TWineSession>(CLACKWISE_WINE_PREFIX, CLACKWISE_WINE_RUN, Tray);
        Documents = Folder("documents");
        ASSERT_FALSE(Documents.empty());
        // The user's files stay in the test's prefix (wine-run.sh).
        ASSERT_FALSE(fs::is_symlink(OnLinux(Documents))) << Documents;
    }

    // A known folder of the prefix's user, as Wine names it.
    std::string Folder(const std::string& Name) const {
        return WithoutSeparator(FirstLine(Session->Run(Probe, {"folder", Name}).value_or("")));
    }
    // Where a path of drive C: is on this machine.
    fs::path OnLinux(const std::string& WindowsPath) const {
        std::string Rest = WindowsPath.substr(3);  // after "C:\"
        for (char& C : Rest)
            if (C == '\\') C = '/';
        return fs::path(Session->Prefix()) / "drive_c" / Rest;
    }
    fs::path InstallDir() const {
        return OnLinux(Folder("documents")).parent_path() / "AppData/Local/Programs/Clackwise";
    }
    bool Msiexec(const std::string& Action, const std::string& Package) const {
        return Session->Run("msiexec", {Action, TWineSession::WindowsPath(Package), "/qn"}, 120s)
            .has_value();
    }
    // The installed programs' lines of Wine's uninstaller: "{product code}|||name".
    std::vector<std::string> Installed() const {
        std::istringstream Lines(Session->Run("uninstaller", {"--list"}).value_or(""));
        std::vector<std::string> Result;
        for (std::string Line; std::getline(Lines, Line);)
            if (Line.find("Clackwise") != std::string::npos) Result.push_back(FirstLine(Line));
        return Result;
    }
    bool HasRegistryKey() const {
        return Session->Run("reg", {"query", "HKCU\\Software\\Clackwise"}).has_value();
    }
    // Every file and folder of the user's profile, but Wine's scratch folder.
    std::set<std::string> Profile() const {
        std::set<std::string> Paths;
        const fs::path Root = OnLinux(Folder("documents")).parent_path();
        for (const auto& Entry : fs::recursive_directory_iterator(Root)) {
            const std::string Relative = fs::relative(Entry.path(), Root).generic_string();
            if (!Relative.starts_with("Temp")) Paths.insert(Relative);
        }
        return Paths;
    }

    std::unique_ptr<TWineSession> Session;
    std::string Documents;
};

TEST_F(WineInstaller, InstallsPerUserStartsInTheDocumentsAndLeavesOnlyTheUsersFilesWhenRemoved) {
    const std::set<std::string> Before = Profile();
    ASSERT_TRUE(Msiexec("/i", Msi));

    for (const char* File :
         {"Clackwise.exe", "plonqkhlib.dll", "README.txt", "LIESMICH.txt", "LICENSE.txt"})
        EXPECT_TRUE(fs::is_regular_file(InstallDir() / File)) << File;
    EXPECT_EQ(Installed().size(), 1u);
    const std::string Shortcut = Folder("programs") + "\\Clackwise.lnk";
    const std::string Link = Session->Run(Probe, {"shortcut", Shortcut}).value_or("");
    const std::string Target = FirstLine(Link);
    EXPECT_TRUE(Target.ends_with("\\AppData\\Local\\Programs\\Clackwise\\Clackwise.exe")) << Link;
    EXPECT_EQ(WithoutSeparator(FirstLine(Link.substr(Link.find('\n') + 1))), Documents) << Link;

    // Started as the shortcut starts it, it keeps its settings in the documents.
    auto Running = Session->Start(Target, {}, OnLinux(Documents).string());
    ASSERT_TRUE(WaitUntil([&] { return Session->Run(Probe, {"window"}).has_value(); }, 60s))
        << Running->Errors();
    Session->Run(Probe, {"close"});
    ASSERT_EQ(Running->Wait(20s), 0) << Running->Errors();
    const fs::path Settings = OnLinux(Documents) / "Clackwise.ini";
    ASSERT_TRUE(fs::is_regular_file(Settings));

    ASSERT_TRUE(Msiexec("/x", Msi));
    EXPECT_TRUE(Installed().empty());
    EXPECT_FALSE(HasRegistryKey());
    std::set<std::string> Expected = Before;
    Expected.insert("Documents/Clackwise.ini");
    std::set<std::string> After = Profile();
    // The installer's own (empty) cache folder, which Windows Installer keeps.
    After.erase("AppData/Roaming/Microsoft/Installer");
    EXPECT_EQ(After, Expected);
}

// Removed while Clackwise runs from the installed files, after "Beim Anmelden
// starten" was ticked in its tray menu: the uninstaller closes it (it saves
// its settings as it ends), then removes every file it installed and the
// Startup folder's shortcut.
TEST_F(WineInstaller, RemovalWhileClackwiseRunsClosesItAndTakesTheStartAtLoginShortcut) {
    StartSession(true);
    const std::set<std::string> Before = Profile();
    ASSERT_TRUE(Msiexec("/i", Msi));
    const std::string Program = FirstLine(
        Session->Run(Probe, {"shortcut", Folder("programs") + "\\Clackwise.lnk"}).value_or(""));
    auto Running = Session->Start(Program, {}, OnLinux(Documents).string());
    ASSERT_TRUE(WaitUntil([&] { return Session->Run(Probe, {"window"}).has_value(); }, 60s))
        << Running->Errors();

    // "Beim Anmelden &starten" by its letter, in the tray icon's menu.
    std::optional<uint32_t> Icon;
    ASSERT_TRUE(WaitUntil(
        [&] { return (Icon = FindTrayedWindow(Session->Display(), "explorer.exe")).has_value(); },
        30s));
    Session->RunOnDisplay(
        {"xdotool", "mousemove", "--window", std::to_string(*Icon), "9", "9", "click", "3"});
    ASSERT_TRUE(WaitUntil([&] { return Session->Run(Probe, {"menukey", "s"}).has_value(); }, 5s));
    const std::string Startup = Folder("startup") + "\\Clackwise.lnk";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(OnLinux(Startup)); }, 10s));
    EXPECT_EQ(FirstLine(Session->Run(Probe, {"shortcut", Startup}).value_or("")), Program);

    ASSERT_TRUE(Msiexec("/x", Msi));
    EXPECT_EQ(Running->Wait(30s), 0) << Running->Errors();
    EXPECT_TRUE(Installed().empty());
    EXPECT_FALSE(fs::exists(InstallDir()));
    EXPECT_FALSE(fs::exists(OnLinux(Startup)));
    EXPECT_FALSE(HasRegistryKey());
    std::set<std::string> Expected = Before;
    Expected.insert("Documents/Clackwise.ini");
    std::set<std::string> After = Profile();
    After.erase("AppData/Roaming/Microsoft/Installer");
    EXPECT_EQ(After, Expected);
}

TEST_F(WineInstaller, AnUpgradeReplacesTheProgramAndKeepsTheUsersSettingsAndHistory) {
    ASSERT_TRUE(Msiexec("/i", Msi));
    const std::vector<std::string> Old = Installed();
    ASSERT_EQ(Old.size(), 1u);
    // The user's files, where the Start-menu shortcut starts the program.
    const fs::path Settings = OnLinux(Documents) / "Clackwise.ini";
    const fs::path History = OnLinux(Documents) / "Clackwise-history.txt";
    const std::string Mine = "[Clackwise]\r\nZoom=7\r\nMax60=321\r\n; mine\r\n";
    std::ofstream(Settings, std::ios::binary) << Mine;
    std::ofstream(History, std::ios::binary) << "1 2 3\r\n";

    // A later version of the same files, built as the build builds the first.
    const std::string Later = Session->Scratch() + "/Clackwise-99.0.0-win64.msi";
    ASSERT_EQ(
        test::Run({"sh", "-c",
                   "cd \"$0\" && wixl -a x64 -D Version=99.0.0 -o \"$1\" \"$2\" && echo built",
                   CLACKWISE_WINDOWS_STAGE, Later, CLACKWISE_WINDOWS_WXS}),
        "built\n");
    ASSERT_TRUE(Msiexec("/i", Later));
    const std::vector<std::string> New = Installed();
    ASSERT_EQ(New.size(), 1u) << "the old version was not replaced";
    EXPECT_NE(New, Old);
    EXPECT_TRUE(fs::is_regular_file(InstallDir() / "Clackwise.exe"));
    EXPECT_EQ(ReadBytes(Settings), Mine);
    EXPECT_EQ(ReadBytes(History), "1 2 3\r\n");

    ASSERT_TRUE(Msiexec("/x", Later));
    EXPECT_TRUE(Installed().empty());
    EXPECT_FALSE(fs::exists(InstallDir()));
    EXPECT_EQ(ReadBytes(Settings), Mine);
}

}  // namespace
}  // namespace clackwise::test
