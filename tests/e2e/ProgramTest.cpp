// The whole program as a user meets it: bin/clackwise started in a temporary
// directory on the test's private X server, text typed into another window
// through XTEST, the numbers looked at on the screen, the program closed at
// its close button or by a signal, and its settings file read back.
// Without a window manager every window sits exactly where it asks to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <memory>
#include <optional>

#include "settings/Settings.h"
#include "tests/support/Child.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/support/XvfbServer.h"

namespace clackwise::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

QString BinDir() {
    return QCoreApplication::applicationDirPath();
}

class ProgramTest : public ::testing::Test {
  protected:
    std::unique_ptr<TChildProcess> StartProgram(const QString& WorkDir,
                                                const QString& Program = BinDir() + "/clackwise") {
        return std::make_unique<TChildProcess>(Program, QStringList{}, WorkDir);
    }
    QString Ini(const QString& WorkDir) const { return WorkDir + "/Clackwise.ini"; }

    // The test's temporary directory, or Name in it.
    QString Dir() const { return QString::fromStdString(Temp.Path()); }
    QString Dir(const QString& Name) const {
        return QString::fromStdString(Temp / Name.toStdString());
    }

    TTempDir Temp;
};

TEST_F(ProgramTest, TypedTextShowsOnTheWindowAndIsSavedAtClose) {
    auto Program = StartProgram(Dir());
    std::optional<QString> Window;
    ASSERT_TRUE(WaitUntil(
        [&] { return (Window = VisibleWindow(QStringLiteral("Clackwise"))).has_value(); }, 20s));

    const QString Geometry =
        QString::fromLatin1(Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), *Window}));
    EXPECT_THAT(Geometry.toStdString(), HasSubstr("Absolute upper-left X:  155"));
    EXPECT_THAT(Geometry.toStdString(), HasSubstr("Absolute upper-left Y:  87"));
    EXPECT_THAT(Geometry.toStdString(), HasSubstr("Width: 341"));
    EXPECT_THAT(Geometry.toStdString(), HasSubstr("Height: 233"));

    EXPECT_TRUE(TypeIntoTerminalAndWaitForTheTick(
        Dir(), QStringLiteral("the quick brown fox jumps over the lazy dog")))
        << "the maxima on the window did not change after typing";

    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(MainWindowOnScreen::CloseButtonCentre.x()),
          QString::number(MainWindowOnScreen::CloseButtonCentre.y()), QStringLiteral("click"),
          QStringLiteral("1")});
    EXPECT_EQ(Program->Finish(), std::optional<int>(0)) << Program->Stderr();

    const TSettings Saved = ReadSettings(Ini(Dir()).toStdString());
    EXPECT_FALSE(Saved.Minimized);
    EXPECT_GT(Saved.Max01, 0);
    EXPECT_GT(Saved.Max10, 0);
    EXPECT_EQ(Saved.Max60, 43) << "43 keys were typed within the minute";
}

TEST_F(ProgramTest, MissingHookLibraryIsReportedAndEndsWith255) {
    // The program alone, without libplonqkhlib.so beside it.
    const QString Lonely = Dir(QStringLiteral("clackwise"));
    ASSERT_TRUE(QFile::copy(BinDir() + "/clackwise", Lonely));
    auto Program = StartProgram(Dir(), Lonely);
    // Two message boxes come before the window: the library, then the hook.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (VisibleWindow(QStringLiteral("Clackwise")) &&
                !VisibleWindow(QStringLiteral("Error")))
                return true;
            Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            return false;
        },
        30s))
        << Program->Stderr();
    EXPECT_TRUE(HoldsFor([&] { return !VisibleWindow(QStringLiteral("Error")); }, 300ms))
        << "a third message box";
    Program->Signal(SIGTERM);
    EXPECT_EQ(Program->Finish(), std::optional<int>(255));
    const std::string Errors = Program->Stderr();
    EXPECT_THAT(Errors, HasSubstr("Error: Could not load DLL: PLONQKHLIB"));
    EXPECT_THAT(Errors, HasSubstr("Could not install keyboard hook"));
    EXPECT_EQ(Errors.find("PLONQKHLIB"), Errors.rfind("PLONQKHLIB")) << "reported once";
    EXPECT_TRUE(QFile::exists(Ini(Dir())));
}

TEST_F(ProgramTest, EachWorkingDirectoryHasItsOwnSettingsAndSignalsSaveThem) {
    const struct {
        const char* Name;
        int Signal;
        int Zoom;
        int Max10;
    } Runs[] = {{"a", SIGTERM, 3, 500}, {"b", SIGINT, 7, 123}, {"c", SIGHUP, 10, 42}};
    for (const auto& Run : Runs) {
        ASSERT_TRUE(QDir(Dir()).mkdir(QString::fromLatin1(Run.Name)));
        QFile File(Ini(Dir(QString::fromLatin1(Run.Name))));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(QStringLiteral("[Clackwise]\r\nZoom=%1\r\nMax10=%2\r\n[Mine]\r\nKeep=%3\r\n")
                       .arg(Run.Zoom)
                       .arg(Run.Max10)
                       .arg(QString::fromLatin1(Run.Name))
                       .toLatin1());
    }
    for (const auto& Run : Runs) {
        SCOPED_TRACE(Run.Name);
        const QString Here = Dir(QString::fromLatin1(Run.Name));
        auto Program = StartProgram(Here);
        ASSERT_TRUE(
            WaitUntil([&] { return VisibleWindow(QStringLiteral("Clackwise")).has_value(); }, 20s));
        Program->Signal(Run.Signal);
        EXPECT_EQ(Program->Finish(), std::optional<int>(0)) << Program->Stderr();
        ASSERT_TRUE(WaitUntil([&] { return !VisibleWindow(QStringLiteral("Clackwise")); }, 5s));

        const TSettings Saved = ReadSettings(Ini(Here).toStdString());
        EXPECT_EQ(Saved.Zoom, Run.Zoom);
        EXPECT_EQ(Saved.Max10, Run.Max10);
        EXPECT_FALSE(Saved.Minimized);
        QFile File(Ini(Here));
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        EXPECT_THAT(File.readAll().toStdString(), HasSubstr(QStringLiteral("[Mine]\r\nKeep=%1")
                                                                .arg(QString::fromLatin1(Run.Name))
                                                                .toStdString()));
    }
    EXPECT_FALSE(QFile::exists(Ini(Dir())));
    EXPECT_FALSE(QFile::exists(Ini(BinDir())));
}

// A service manager or the ending session sends SIGTERM and waits only so
// long. With a settings file that cannot be written, the error then goes to
// standard error and to a desktop notification, and the program ends without
// waiting for a click.
TEST_F(ProgramTest, SignalWithAnUnwritableSettingsFileEndsWithoutAClick) {
    ASSERT_TRUE(QDir(Dir()).mkdir(QStringLiteral("Clackwise.ini")));
    // A private session bus with a notification server on it.
    TChild Bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"},
               {.CaptureStdout = true});
    const std::optional<std::string> Address = Bus.ReadLine(10s);
    ASSERT_TRUE(Address.has_value()) << "dbus-daemon did not start";
    // Debian's python3, which has python3-dbus.
    TChild Notifications({"/usr/bin/python3", CLACKWISE_NOTIFICATION_SERVER},
                         {.Env = {{"DBUS_SESSION_BUS_ADDRESS", *Address}}, .CaptureStdout = true});
    ASSERT_EQ(Notifications.ReadLine(10s), std::optional<std::string>("ready"));

    const QByteArray OldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(*Address));
    auto Program = StartProgram(Dir());
    qputenv("DBUS_SESSION_BUS_ADDRESS", OldAddress);
    ASSERT_TRUE(
        WaitUntil([&] { return VisibleWindow(QStringLiteral("Clackwise")).has_value(); }, 20s));
    Program->Signal(SIGTERM);
    const std::optional<int> Code = Program->Finish(10s);
    EXPECT_EQ(Code, std::optional<int>(0)) << "it must not wait for a click";
    if (!Code) Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_THAT(Program->Stderr(),
                HasSubstr("Clackwise: In ./Clackwise.ini kann nicht geschrieben werden"));
    EXPECT_EQ(Notifications.ReadLine(5s),
              std::optional<std::string>(
                  "notify\tClackwise\tIn ./Clackwise.ini kann nicht geschrieben werden"));
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoAndEnds) {
    TChildProcess Program(BinDir() + "/clackwise", {}, Dir(), std::nullopt);
    EXPECT_EQ(Program.Finish(), std::optional<int>(1));
    EXPECT_THAT(Program.Stderr(), HasSubstr("No X display"));
    EXPECT_FALSE(QFile::exists(Ini(Dir())));
}

// Options change nothing the program does: --help and --version answer, with
// a display or without; anything else, Qt's one-dash spelling and plain
// words included, is a one-line error with exit code 2. None of them starts
// the window or touches the settings file.
TEST_F(ProgramTest, TheCommandLineAnswersOrRefusesAndNothingElse) {
    const struct {
        QStringList Args;
        bool Display;
        int Code;
        const char* Says;  // the start of the output, or of the error
    } Runs[] = {
        {{"--help"}, false, 0, "Usage: clackwise [--help] [--version]\n"},
        {{"--version"}, true, 0, "clackwise "},
        {{"--zoom=3"}, true, 2, "clackwise: unknown option '--zoom=3'"},
        {{"-bogus"}, true, 2, "clackwise: unknown option '-bogus'"},
        {{"Clackwise.ini"}, true, 2, "clackwise: unknown option 'Clackwise.ini'"},
    };
    for (const auto& Run : Runs) {
        SCOPED_TRACE(Run.Args.join(' ').toStdString());
        std::vector<std::string> Argv = {(BinDir() + "/clackwise").toStdString()};
        for (const QString& Arg : Run.Args) Argv.push_back(Arg.toStdString());
        TEnv Env = {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}};
        if (Run.Display) Env["DISPLAY"] = CurrentDisplay().toStdString();
        TChild Program(Argv, TChildOptions{.Env = Env,
                                           .Dir = Dir().toStdString(),
                                           .CaptureStdout = true,
                                           .CaptureStderr = true});
        const std::string Out = Program.ReadAll(15s);
        EXPECT_EQ(Program.Wait(), std::optional<int>(Run.Code));
        if (Run.Code == 0) {
            EXPECT_EQ(Out.rfind(Run.Says, 0), 0u) << Out;
        } else {
            // One line of its own, after whatever Qt says about the test's environment.
            const std::string Err = Program.Stderr();
            const size_t Last = Err.rfind('\n', Err.size() - 2);
            const std::string LastLine = Err.substr(Last == std::string::npos ? 0 : Last + 1);
            EXPECT_EQ(LastLine.rfind(Run.Says, 0), 0u) << Err;
            EXPECT_EQ(Err.find("clackwise:"), Err.rfind("clackwise:")) << Err;
            EXPECT_TRUE(Out.empty()) << Out;
        }
        EXPECT_FALSE(QFile::exists(Ini(Dir())));
    }
}

TEST_F(ProgramTest, LosingTheXServerEndsTheProgramAndKeepsTheSettings) {
    XvfbServer Other;
    {
        QFile File(Ini(Dir()));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("[Clackwise]\nMax60=77\nZoom=4\n");
    }
    TChildProcess Program(BinDir() + "/clackwise", {}, Dir(),
                          QString::fromStdString(Other.Display()));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return VisibleWindow(QStringLiteral("Clackwise"),
                                 QString::fromStdString(Other.Display()))
                .has_value();
        },
        20s));
    QFile::remove(Ini(Dir()));
    Other.Kill();
    const std::optional<int> Code = Program.Finish();
    ASSERT_TRUE(Code.has_value()) << "it must end by itself, not by a signal: " << Program.Stderr();
    EXPECT_NE(*Code, 0);
    const TSettings Saved = ReadSettings(Ini(Dir()).toStdString());
    EXPECT_EQ(Saved.Max60, 77);
    EXPECT_EQ(Saved.Zoom, 4);
}

}  // namespace
}  // namespace clackwise::test
