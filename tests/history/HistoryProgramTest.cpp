// The program records the history as a user meets it: bin/clackwise on the
// test's private X server with recording turned on, its wall clock set just
// before a minute ends, text typed into an xterm in two minutes of that
// clock, the program closed at its close button, and the file read back
// with the sqlite3 tool.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "history/HistoryStore.h"
#include "platform/DataFolder.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/support/XTestKeyboard.h"

namespace clackwise::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The history folder in DataHome with recording on, and the programs started
// from here on reading it, on a clock that starts at Start: the folder.
fs::path RecordFrom(const TTempDir& DataHome, int64_t Start) {
    const fs::path Folder = fs::path(DataHome.Path()) / "clackwise";
    fs::create_directories(Folder);
    WriteFile(history::ChoiceFileIn(Folder, history::ThisMachine()).string(),
              "[History]\nRecord=1\n");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(DataHome.Path()));
    qputenv("CLACKWISE_TEST_WALL_CLOCK", QByteArray::number(static_cast<qlonglong>(Start)));
    return Folder;
}

// Types Text into the terminal and waits until the program's 10-second rate
// shows it: the keys have reached the program and its tick.
void TypeAndWaitForTheRate(const QString& Terminal, const QString& Text) {
    const QImage Idle = Screenshot();
    ASSERT_FALSE(Idle.isNull());
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), Terminal});
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), Text});
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QImage Now = Screenshot();
            return !Now.isNull() && Differences(Idle, Now, MainWindowOnScreen::RateLabel(1)) != 0;
        },
        15s));
}

TEST(HistoryProgram, TwoMinutesTypedAreTwoRowsInTheFileAfterQuitting) {
    TTempDir Work;
    TTempDir DataHome;
    const fs::path Folder = RecordFrom(DataHome, Utc(2026, 3, 2, 9, 59, 45));

    const QString Dir = QString::fromStdString(Work.Path());
    TChildProcess Program(QCoreApplication::applicationDirPath() + "/clackwise", {}, Dir);
    ASSERT_TRUE(
        WaitUntil([] { return VisibleWindow(QStringLiteral("Clackwise")).has_value(); }, 20s));
    // The program's clock started before its window showed: from here on it
    // reads at least its start plus the time since.
    const auto Shown = std::chrono::steady_clock::now();
    TChildProcess Terminal(QStringLiteral("xterm"),
                           {QStringLiteral("-geometry"), QStringLiteral("60x10+600+500")}, Dir);
    std::optional<QString> TerminalWindow;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return (TerminalWindow = VisibleWindowOfClass(QStringLiteral("xterm"))).has_value();
        },
        20s));

    TypeAndWaitForTheRate(*TerminalWindow, QStringLiteral("first minute"));
    // The minute of the program's clock is what is tested: wait until it
    // has surely ended, then type in the next one.
    ASSERT_TRUE(WaitUntil([&] { return std::chrono::steady_clock::now() - Shown > 15500ms; }, 20s));
    TypeAndWaitForTheRate(*TerminalWindow, QStringLiteral("and the second"));

    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(MainWindowOnScreen::CloseButtonCentre.x()),
          QString::number(MainWindowOnScreen::CloseButtonCentre.y()), QStringLiteral("click"),
          QStringLiteral("1")});
    ASSERT_EQ(Program.Finish(), 0) << Program.Stderr();

    const std::string File = history::HistoryFileIn(Folder, history::ThisMachine()).string();
    const std::string Minutes =
        test::Run({"sqlite3", "-readonly", File,
                   "SELECT start, chars, active_seconds > 0 FROM minute ORDER BY start"});
    const int64_t Nine59 = Utc(2026, 3, 2, 9, 59);
    EXPECT_EQ(Minutes,
              std::to_string(Nine59) + "|12|1\n" + std::to_string(Nine59 + 60) + "|14|1\n");
    EXPECT_EQ(test::Run({"sqlite3", "-readonly", File, "SELECT day, chars FROM day"}),
              std::to_string(history::DaysFromCivil(2026, 3, 2)) + "|26\n");
    EXPECT_EQ(test::Run({"sqlite3", "-readonly", File, "PRAGMA integrity_check"}), "ok\n");
}

TEST(HistoryProgram, ThreeHundredKeysWithThirtyErasesInAMinuteAreThirtyCorrectionsInItsRow) {
    TTempDir Work;
    TTempDir DataHome;
    // The clock starts early in its minute: all the typing falls in it.
    const fs::path Folder = RecordFrom(DataHome, Utc(2026, 3, 2, 10, 0, 2));

    const QString Dir = QString::fromStdString(Work.Path());
    TChildProcess Program(QCoreApplication::applicationDirPath() + "/clackwise", {}, Dir);
    ASSERT_TRUE(
        WaitUntil([] { return VisibleWindow(QStringLiteral("Clackwise")).has_value(); }, 20s));
    TChildProcess Terminal(QStringLiteral("xterm"),
                           {QStringLiteral("-geometry"), QStringLiteral("60x10+600+500")}, Dir);
    std::optional<QString> TerminalWindow;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return (TerminalWindow = VisibleWindowOfClass(QStringLiteral("xterm"))).has_value();
        },
        20s));
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *TerminalWindow});
    const QImage Idle = Screenshot();
    // 30 rounds of nine letters and an erase, Backspace and Delete in turn.
    TXTestKeyboard Keyboard;
    using namespace keys;
    for (int Round = 0; Round < 30; ++Round) {
        Keyboard.Tap({KeyH, KeyI, KeyX, KeyY, KeyZ, KeyA, KeyB, KeyC, Key1});
        Keyboard.Tap({Round % 2 == 0 ? BackSpace : Delete});
        Keyboard.Sync();
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QImage Now = Screenshot();
            return !Now.isNull() && Differences(Idle, Now, MainWindowOnScreen::RateLabel(1)) != 0;
        },
        15s));
    // The library holds keys back for 55 ms at most before the program has them.
    std::this_thread::sleep_for(1s);
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(MainWindowOnScreen::CloseButtonCentre.x()),
          QString::number(MainWindowOnScreen::CloseButtonCentre.y()), QStringLiteral("click"),
          QStringLiteral("1")});
    ASSERT_EQ(Program.Finish(), 0) << Program.Stderr();

    const std::string File = history::HistoryFileIn(Folder, history::ThisMachine()).string();
    EXPECT_EQ(test::Run({"sqlite3", "-readonly", File,
                         "SELECT start, chars, corrections FROM minute ORDER BY start"}),
              std::to_string(Utc(2026, 3, 2, 10)) + "|300|30\n");
    EXPECT_EQ(test::Run({"sqlite3", "-readonly", File, "SELECT chars, corrections FROM day"}),
              "300|30\n");
    // And the export says so, in its last column.
    const std::string Csv = Work / "minutes.csv";
    test::Run({(QCoreApplication::applicationDirPath() + "/clackwise").toStdString(),
               "--export-history=" + Csv, "--minutes"});
    const std::string Exported = ReadFile(Csv);
    const std::string Header =
        "start,minutes,chars,active_seconds,peak_1s,peak_10s,peak_1min,corrections\r\n";
    ASSERT_EQ(Exported.substr(0, Header.size()), Header);
    std::vector<std::string> Fields;
    std::istringstream Row(Exported.substr(Header.size()));
    for (std::string Field; std::getline(Row, Field, ',');) Fields.push_back(Field);
    ASSERT_EQ(Fields.size(), 8u) << Exported;
    EXPECT_EQ(Fields[1], "1");
    EXPECT_EQ(Fields[2], "300");
    EXPECT_EQ(Fields[7], "30\r\n");
}

}  // namespace
}  // namespace clackwise::test
