// The Windows build end to end under Wine: Clackwise.exe on a private display
// with a window manager and an XEmbed tray, typed at through SendInput (from a
// second Windows program) and through XTEST into its focused window, its tray
// icon clicked, its settings file read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Child.h"
#include "tests/support/Wait.h"
#include "tests/support/WineSession.h"
#include "tests/tray/TraySupport.h"

namespace clackwise::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Bin = CLACKWISE_WINDOWS_BIN;
const std::string Program = Bin + "/Clackwise.exe";
const std::string Probe = Bin + "/clackwise_win32_probe.exe";

std::string ReadBytes(const std::string& Path) {
    std::stringstream Text;
    Text << std::ifstream(Path, std::ios::binary).rdbuf();
    return Text.str();
}

std::vector<long> Numbers(const std::string& Line) {
    std::istringstream In(Line);
    std::vector<long> Result;
    for (long N; In >> N;) Result.push_back(N);
    return Result;
}

class WineProgram : public ::testing::Test {
  protected:
    virtual TWineDesktop Desktop() const { return {}; }

    void SetUp() override {
        Session =
            std::make_unique<TWineSession>(CLACKWISE_WINE_PREFIX, CLACKWISE_WINE_RUN, Desktop());
        Dir = Session->Scratch() + "/run";
        fs::create_directories(Dir);
    }

    void StartProgram(const std::string& Exe = Program, const TEnv& Env = {}) {
        Running = Session->Start(Exe, {}, Dir, Env);
        ASSERT_TRUE(WaitUntil([&] { return Window().size() == 7 && Window()[6] == 1; }, 60s))
            << "the window did not appear: " << Running->Errors()
            << Session->RunOnDisplay({"xwininfo", "-root", "-tree"});
    }
    // Outer left, top, width, height, client width, height, visible.
    std::vector<long> Window() const {
        return Numbers(Session->Run(Probe, {"window"}).value_or(""));
    }
    // A01 A10 A60 M01 M10 M60.
    std::vector<long> Labels() const {
        return Numbers(Session->Run(Probe, {"labels"}).value_or(""));
    }
    int Close() {
        Session->Run(Probe, {"close"});
        return Running->Wait(20s);
    }
    std::string Settings() const { return ReadBytes(Dir + "/Clackwise.ini"); }
    // The program's data folder in the prefix (%LOCALAPPDATA%\Clackwise),
    // and this machine's name as Windows gives it.
    fs::path DataFolder(std::string* Machine = nullptr) const {
        const std::string Answer =
            Session->Run("cmd", {"/c", "echo", "%LOCALAPPDATA%^|%COMPUTERNAME%"}).value_or("");
        const auto Bar = Answer.find('|');
        EXPECT_NE(Bar, std::string::npos) << Answer;
        if (Bar == std::string::npos) return {};
        std::string Local = Answer.substr(0, Bar);
        if (Machine) *Machine = Answer.substr(Bar + 1, Answer.find_first_of("\r\n") - Bar - 1);
        EXPECT_EQ(Local.rfind("C:\\", 0), 0u) << Local;
        Local = Session->Prefix() + "/drive_c/" + Local.substr(3);
        std::replace(Local.begin(), Local.end(), '\\', '/');
        return fs::path(Local) / "Clackwise";
    }

    std::unique_ptr<TWineSession> Session;
    std::unique_ptr<TWineSession::TProgram> Running;
    std::string Dir;
};

TEST_F(WineProgram, StartsAtItsDesignedPlaceAndSize) {
    StartProgram();
    const std::vector<long> W = Window();
    EXPECT_EQ(W[0], 155);
    EXPECT_EQ(W[1], 87);
    EXPECT_EQ(W[4], 341);
    EXPECT_EQ(W[5], 233);
    EXPECT_GE(W[2], 349);  // the frame around the client area
    EXPECT_EQ(Close(), 0) << Running->Errors();
}

TEST_F(WineProgram, ResizingKeepsTheAnchorsAndTheMinimumSize) {
    StartProgram();
    const auto Controls = [&] { return Numbers(Session->Run(Probe, {"controls"}).value_or("")); };
    // Graph panel, group box, Minimieren, Reset, Schliessen: left, top, width, height.
    EXPECT_EQ(Controls(), (std::vector<long>{4,  4,  333, 125, 4,  136, 185, 93,  270, 172,
                                             67, 25, 196, 204, 67, 25,  270, 204, 67,  25}));
    const std::vector<long> Designed = Window();
    Session->Run(Probe,
                 {"resize", std::to_string(Designed[2] + 100), std::to_string(Designed[3] + 50)});
    EXPECT_EQ(Controls(), (std::vector<long>{4,  4,  433, 175, 4,  186, 185, 93,  370, 222,
                                             67, 25, 196, 254, 67, 25,  370, 254, 67,  25}));
    // Dragged smaller than allowed (through the window manager, as a user would).
    const std::string Id = Session->RunOnDisplay({"xdotool", "search", "--name", "^Clackwise$"});
    Session->RunOnDisplay({"xdotool", "windowsize", Id.substr(0, Id.find('\n')), "100", "50"});
    EXPECT_TRUE(WaitUntil([&] { return Window()[2] == 349 && Window()[3] == 127; }, 5s))
        << Window()[2] << " x " << Window()[3];
    EXPECT_EQ(Close(), 0) << Running->Errors();
}

TEST_F(WineProgram, ATypedZoomHoldsUntilTheFieldLosesTheFocus) {
    StartProgram();
    const auto Zoom = [&] {
        const std::string Text = Session->Run(Probe, {"zoom"}).value_or("");
        return Text.substr(0, Text.find_first_of("\r\n"));
    };
    ASSERT_EQ(Zoom(), "2");
    // Into the field (its designed place in the client area, which starts 4
    // and 23 pixels inside the window), the old number out, 0 in.
    const std::vector<long> W = Window();
    Session->RunOnDisplay({"xdotool", "mousemove", std::to_string(W[0] + 4 + 236),
                           std::to_string(W[1] + 23 + 185), "click", "1"});
    Session->RunOnDisplay({"xdotool", "key", "End", "BackSpace", "BackSpace", "0"});
    EXPECT_TRUE(WaitUntil([&] { return Zoom() == "0"; }, 5s)) << Zoom();
    Session->RunOnDisplay({"xdotool", "key", "Tab"});
    EXPECT_TRUE(WaitUntil([&] { return Zoom() == "1"; }, 5s)) << Zoom();
    ASSERT_EQ(Close(), 0) << Running->Errors();
    EXPECT_NE(Settings().find("Zoom=1\r\n"), std::string::npos) << Settings();
}

// The typing history of the Windows build: recording turned on where the
// program keeps its choice (%LOCALAPPDATA%\Clackwise), ten keystrokes, a
// close, and the file read with Linux's own sqlite3.
TEST_F(WineProgram, RecordingWritesAHistoryFileThatLinuxsSqliteReads) {
    std::string Machine;
    const fs::path Folder = DataFolder(&Machine);
    ASSERT_FALSE(Folder.empty());
    fs::create_directories(Folder);
    std::ofstream(Folder / ("recording-" + Machine + ".ini")) << "[History]\r\nRecord=1\r\n";

    // On a day of its own, whatever the real date: 18 March 2026 at noon
    // UTC, the 18th in every zone within 11 hours of it.
    StartProgram(Program, {{"CLACKWISE_TEST_WALL_CLOCK", "1773835200"}});
    // Ten letters and four erase presses: fourteen characters, four corrections.
    ASSERT_TRUE(Session->Run(Probe, {"type", "10"}));
    ASSERT_TRUE(Session->Run(Probe, {"erase", "4"}));
    ASSERT_TRUE(WaitUntil([&] { return Labels().size() == 6 && Labels()[5] == 14; }, 10s));
    ASSERT_EQ(Close(), 0) << Running->Errors();

    std::vector<fs::path> Files;
    for (const auto& Entry : fs::directory_iterator(Folder))
        if (Entry.path().extension() == ".sqlite") Files.push_back(Entry.path());
    ASSERT_EQ(Files.size(), 1u);
    EXPECT_EQ(Files[0].filename().string().rfind("history-", 0), 0u);
    EXPECT_EQ(test::Run({"sqlite3", "-readonly", Files[0].string(),
                         "PRAGMA integrity_check; SELECT sum(chars), sum(corrections) FROM minute; "
                         "SELECT sum(chars), sum(corrections), count(*) FROM day; "
                         "PRAGMA journal_mode"}),
              "ok\n14|4\n14|4|1\nwal\n");
    // The Windows program exports it as the Linux one does.
    ASSERT_TRUE(Session->Run(Program,
                             {"--export-history=" + TWineSession::WindowsPath(Dir + "/days.csv")}));
    const std::string Csv = ReadBytes(Dir + "/days.csv");
    EXPECT_EQ(Csv.rfind("date,chars,active_seconds,", 0), 0u) << Csv;
    EXPECT_NE(Csv.find("\r\n2026-03-18,14,"), std::string::npos) << Csv;
    EXPECT_EQ(Csv.substr(Csv.size() - 4), ",4\r\n") << Csv;
}

TEST_F(WineProgram, LoggingOffSavesTheSettings) {
    StartProgram();
    ASSERT_TRUE(Session->Run(Probe, {"type", "5"}));
    ASSERT_TRUE(WaitUntil([&] { return Labels().size() == 6 && Labels()[5] == 5; }, 10s));
    EXPECT_EQ(Numbers(Session->Run(Probe, {"endsession"}).value_or("")),
              std::vector<long>{1});  // the session may end
    EXPECT_EQ(Running->Wait(20s), 0) << Running->Errors();
    EXPECT_NE(Settings().find("Max60=5\r\n"), std::string::npos) << Settings();
}

TEST_F(WineProgram, XTestTypingAndSendInputReachTheLabelsAndTheSettings) {
    StartProgram();
    // XTEST into the focused Wine window: 20 letters, no modifier.
    const std::string Id = Session->RunOnDisplay({"xdotool", "search", "--name", "^Clackwise$"});
    ASSERT_FALSE(Id.empty());
    Session->RunOnDisplay({"xdotool", "windowactivate", "--sync", Id.substr(0, Id.find('\n'))});
    Session->RunOnDisplay({"xdotool", "type", "--delay", "30", "abcdefghijklmnopqrst"});
    EXPECT_TRUE(WaitUntil([&] { return Labels().size() == 6 && Labels()[2] == 20; }, 10s))
        << "1-minute rate after XTEST typing: " << Labels()[2];
    // SendInput from a second program: 30 more.
    ASSERT_TRUE(Session->Run(Probe, {"type", "30"}));
    EXPECT_TRUE(WaitUntil([&] { return Labels()[2] == 50; }, 10s))
        << "1-minute rate after SendInput: " << Labels()[2];
    const std::vector<long> L = Labels();
    EXPECT_GT(L[3], 0);   // Max01
    EXPECT_EQ(L[5], 50);  // Max60

    Session->RunOnDisplay(
        {"import", "-window", "root", std::string(CLACKWISE_SCREENSHOT_DIR) + "/wine-window.png"});
    ASSERT_EQ(Close(), 0) << Running->Errors();
    const std::string Text = Settings();
    EXPECT_NE(Text.find("Max01=" + std::to_string(L[3]) + "\r\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("Max60=50\r\n"), std::string::npos) << Text;
}

TEST_F(WineProgram, TrayIconDocksShowsTheRatesAndDoubleClickHidesAndShows) {
    StartProgram();
    std::optional<uint32_t> Icon;
    ASSERT_TRUE(WaitUntil(
        [&] { return (Icon = FindTrayedWindow(Session->Display(), "explorer.exe")).has_value(); },
        30s));
    // Ten keystrokes: the 10-second and 1-minute maxima become 60 and 10
    // whenever the ticks fall; the tip is rewritten each second.
    ASSERT_TRUE(Session->Run(Probe, {"type", "10"}));
    const std::string Id = std::to_string(*Icon);
    std::string Tip;
    ASSERT_TRUE(WaitUntil(
        [&] {
            Session->RunOnDisplay({"xdotool", "mousemove", "10", "300"});
            Session->RunOnDisplay({"xdotool", "mousemove", "--window", Id, "5", "5"});
            Session->RunOnDisplay({"xdotool", "mousemove", "--window", Id, "9", "9"});
            // The tip shows a moment after the pointer rests on the icon.
            return WaitUntil(
                [&] {
                    Tip = Session->Run(Probe, {"tip"}).value_or("");
                    return std::regex_match(Tip, std::regex("Clackwise\\|Mom: \\d+ / \\d+ / \\d+\\|"
                                                            "Max: [1-9]\\d* / 60 / 10\\s*"));
                },
                3s);
        },
        20s))
        << "tooltip: " << Tip;

    Session->RunOnDisplay({"xdotool", "mousemove", "--window", Id, "9", "9", "click", "--repeat",
                           "2", "--delay", "80", "1"});
    EXPECT_TRUE(WaitUntil([&] { return Window()[6] == 0; }, 5s)) << "still visible";
    Session->RunOnDisplay({"xdotool", "mousemove", "--window", Id, "9", "9", "click", "--repeat",
                           "2", "--delay", "80", "1"});
    EXPECT_TRUE(WaitUntil([&] { return Window()[6] == 1; }, 5s)) << "still hidden";
    EXPECT_EQ(Close(), 0) << Running->Errors();
}

TEST_F(WineProgram, QuittingFromTheTrayMenuWhileHiddenRecordsAHiddenWindow) {
    StartProgram();
    std::optional<uint32_t> Icon;
    ASSERT_TRUE(WaitUntil(
        [&] { return (Icon = FindTrayedWindow(Session->Display(), "explorer.exe")).has_value(); },
        30s));
    const std::string Id = std::to_string(*Icon);
    Session->RunOnDisplay({"xdotool", "mousemove", "--window", Id, "9", "9", "click", "--repeat",
                           "2", "--delay", "80", "1"});
    ASSERT_TRUE(WaitUntil([&] { return Window()[6] == 0; }, 5s));
    // "&Beenden" by its letter, once the menu is open.
    Session->RunOnDisplay({"xdotool", "mousemove", "--window", Id, "9", "9", "click", "3"});
    ASSERT_TRUE(WaitUntil([&] { return Session->Run(Probe, {"menukey", "b"}).has_value(); }, 5s));
    ASSERT_EQ(Running->Wait(20s), 0) << Running->Errors();
    EXPECT_NE(Settings().find("Minimized=1\r\n"), std::string::npos) << Settings();
}

// "Pausen vorschlagen" / "Suggest breaks", the seventh item (separators not
// counted), ticked in German and unticked again in English: the choice is
// kept beside the history.
TEST_F(WineProgram, TheTrayMenusSuggestBreaksItemKeepsItsChoiceInEitherLanguage) {
    const fs::path Folder = DataFolder();
    ASSERT_FALSE(Folder.empty());
    const auto Suggest = [&] {
        std::error_code Error;
        for (const auto& Entry : fs::directory_iterator(Folder, Error))
            if (Entry.path().filename().string().rfind("breaks-", 0) == 0) {
                const std::string Text = ReadBytes(Entry.path().string());
                if (Text.find("Suggest=1") != std::string::npos) return 1;
                if (Text.find("Suggest=0") != std::string::npos) return 0;
            }
        return -1;
    };
    ASSERT_EQ(Suggest(), -1) << "off, and no file, until chosen";
    for (const char* Language : {"de", "en"}) {
        StartProgram(Program, {{"CLACKWISE_LANGUAGE", Language}});
        std::optional<uint32_t> Icon;
        ASSERT_TRUE(WaitUntil(
            [&] {
                return (Icon = FindTrayedWindow(Session->Display(), "explorer.exe")).has_value();
            },
            30s));
        const int Before = Suggest();
        Session->RunOnDisplay(
            {"xdotool", "mousemove", "--window", std::to_string(*Icon), "9", "9", "click", "3"});
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Session->Run(Probe, {"menuitem", "7"}).has_value();
            },
            5s));
        EXPECT_TRUE(WaitUntil([&] { return Suggest() == (Before == 1 ? 0 : 1); }, 10s))
            << Language << ": " << Suggest();
        ASSERT_EQ(Close(), 0) << Running->Errors();
    }
    EXPECT_EQ(Suggest(), 0);
}

TEST_F(WineProgram, ClosingWritesTheSettingsWithCrlfKeepingForeignLines) {
    std::ofstream(Dir + "/Clackwise.ini", std::ios::binary)
        << "; kept\r\n[Other]\r\nZoom=9\r\n[Clackwise]\r\nzoom=4\r\nTheme=dark\r\n";
    StartProgram();
    ASSERT_EQ(Close(), 0) << Running->Errors();
    EXPECT_EQ(Settings(),
              "; kept\r\n[Other]\r\nZoom=9\r\n[Clackwise]\r\nzoom=4\r\nTheme=dark\r\n"
              "Minimized=0\r\nIgnoreModifiers=1\r\nMax01=0\r\nMax10=0\r\nMax60=0\r\n");
}

TEST_F(WineProgram, TheGraphPanelHasTheFocusAtStart) {
    StartProgram();
    const auto Focus = [&] { return Session->Run(Probe, {"focus"}).value_or(""); };
    EXPECT_TRUE(WaitUntil([&] { return Focus().starts_with("110"); }, 10s)) << Focus();
    EXPECT_EQ(Close(), 0) << Running->Errors();
}

TEST_F(WineProgram, ASettingsFileThatCannotBeWrittenIsToldInABoxBeforeTheEnd) {
    fs::create_directories(Dir + "/Clackwise.ini");
    StartProgram();
    Session->Run(Probe, {"close"});
    std::string Box;
    ASSERT_TRUE(WaitUntil(
        [&] { return (Box = Session->Run(Probe, {"messagebox"}).value_or("")).size() > 1; }, 20s))
        << Running->Errors();
    EXPECT_NE(Box.find("kann nicht geschrieben werden"), std::string::npos) << Box;
    EXPECT_EQ(Running->Wait(500ms), -1) << "ended with the box open";
    // Enter on the box (it has the focus) closes it, and then the program ends.
    Session->RunOnDisplay({"xdotool", "key", "Return"});
    EXPECT_EQ(Running->Wait(20s), 0) << Running->Errors();
}

TEST_F(WineProgram, ALibraryOnlyInTheCurrentDirectoryIsNeverLoaded) {
    // The program alone in its folder; the library only where it is started.
    const std::string Alone = Session->Scratch() + "/alone";
    fs::create_directories(Alone);
    fs::copy_file(Program, Alone + "/Clackwise.exe");
    fs::copy_file(Bin + "/plonqkhlib.dll", Dir + "/plonqkhlib.dll");
    Running = Session->Start(Alone + "/Clackwise.exe", {}, Dir);

    // Each message box, in turn, is dismissed from the keyboard.
    for (const char* Message :
         {"Error: Could not load DLL: PLONQKHLIB", "Clackwise: Could not install keyboard hook"}) {
        EXPECT_TRUE(
            WaitUntil([&] { return Running->Errors().find(Message) != std::string::npos; }, 20s))
            << Running->Errors();
        // Return reaches the box once it holds the focus; its caption comes
        // before the colon of what it says.
        const std::string Caption = std::string(Message).substr(0, std::string(Message).find(':'));
        EXPECT_TRUE(WaitUntil(
            [&] {
                return Session->RunOnDisplay({"xdotool", "getactivewindow", "getwindowname"}) ==
                       Caption + "\n";
            },
            20s));
        Session->RunOnDisplay({"xdotool", "key", "Return"});
    }
    ASSERT_TRUE(WaitUntil([&] { return Window().size() == 7 && Window()[6] == 1; }, 20s));
    EXPECT_EQ(Close(), 255) << Running->Errors();
}

// The window with the font the system gives for Tahoma and at the screen's
// DPI: no control's text is cut. Five-digit numbers are shown whole and the
// zoom field holds "10".
class WineProgramFonts : public WineProgram, public ::testing::WithParamInterface<TWineDesktop> {
  protected:
    TWineDesktop Desktop() const override { return GetParam(); }
};

TEST_P(WineProgramFonts, NoControlsTextIsCut) {
    std::ofstream(Dir + "/Clackwise.ini", std::ios::binary)
        << "[Clackwise]\r\nZoom=10\r\nMax01=32400\r\nMax10=12282\r\nMax60=99999\r\n";
    StartProgram();
    EXPECT_EQ(Labels(), (std::vector<long>{0, 0, 0, 32400, 12282, 99999}));
    std::istringstream Rows(Session->Run(Probe, {"extents"}).value_or(""));
    int Controls = 0;
    for (std::string Row; std::getline(Rows, Row);) {
        const std::vector<long> R = Numbers(Row);  // id, needed width and height, room
        if (R.size() != 5) continue;
        ++Controls;
        EXPECT_LE(R[1], R[3]) << "control " << R[0] << " is cut on the right or left: " << Row;
        EXPECT_LE(R[2], R[4]) << "control " << R[0] << " is cut at the bottom: " << Row;
    }
    EXPECT_EQ(Controls, 19) << "every control with a text";
    const TWineDesktop D = GetParam();
    Session->RunOnDisplay({"import", "-window", "root",
                           std::string(CLACKWISE_SCREENSHOT_DIR) + "/wine-" +
                               std::to_string(D.Dpi) + (D.Tahoma ? "-tahoma" : "-stock") + ".png"});
    EXPECT_EQ(Close(), 0) << Running->Errors();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WineProgramFonts,
                         ::testing::Values(TWineDesktop{.Tahoma = true, .Dpi = 96},
                                           TWineDesktop{.Tahoma = false, .Dpi = 96},
                                           TWineDesktop{.Tahoma = false, .Dpi = 144}),
                         [](const auto& Info) {
                             return std::string(Info.param.Tahoma ? "Tahoma" : "StockFonts") +
                                    "At" + std::to_string(Info.param.Dpi) + "Dpi";
                         });

// The options as on Linux: --version answers, anything unknown ends with exit
// code 2; neither opens the window or touches the settings file. Without a
// console to write to, each says so in a box, dismissed from the keyboard.
TEST_F(WineProgram, OptionsAnswerOrEndWithExitCode2BeforeAnyWindow) {
    const struct {
        std::vector<std::string> Options;
        const char* Says;
        int Code;
    } Runs[] = {
        {{"--version"}, "clackwise: Clackwise ", 0},
        {{"--bogus"}, "clackwise: unknown option '--bogus'", 2},
        {{"-V"}, "clackwise: unknown option '-V'", 2},
        // --help answers beside a command's options too.
        {{"--export-history=x.csv", "--help"}, "clackwise: Usage: Clackwise.exe", 0},
        {{"--status", "--format=json"}, "clackwise: --status is Linux only", 2},
    };
    for (const auto& Run : Runs) {
        SCOPED_TRACE(Run.Options.front());
        Running = Session->Start(Program, Run.Options, Dir);
        ASSERT_TRUE(
            WaitUntil([&] { return Running->Errors().find(Run.Says) != std::string::npos; }, 30s))
            << Running->Errors();
        int Code = -1;
        ASSERT_TRUE(WaitUntil(
            [&] {
                Session->RunOnDisplay({"xdotool", "key", "Return"});
                return (Code = Running->Wait(500ms)) != -1;
            },
            30s));
        EXPECT_EQ(Code, Run.Code);
        EXPECT_FALSE(fs::exists(Dir + "/Clackwise.ini"));
    }
}

}  // namespace
}  // namespace clackwise::test
