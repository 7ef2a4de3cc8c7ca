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
#include <QRegularExpression>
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
using ::testing::Not;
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
    EXPECT_THAT(Errors, HasSubstr("\nclackwise: Could not install keyboard hook"));
    EXPECT_THAT(Errors, Not(HasSubstr("clackwise: Clackwise:"))) << "one prefix";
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
                HasSubstr("\nclackwise: In ./Clackwise.ini kann nicht geschrieben werden"));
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
// a display or without; anything else that is not one of Qt's own options,
// one-dash spellings and plain words included, is a one-line error with exit
// code 2, also where there is no display to run on. Qt's options are taken,
// and then the display is looked for (exit code 1 without one), as is the
// platform Qt was told to use. None of them starts the window or touches the
// settings file.
TEST_F(ProgramTest, TheCommandLineAnswersOrRefusesAndNothingElse) {
    const struct {
        QStringList Args;
        bool Display;
        int Code;
        const char* Says;                // the start of the output, or of the error
        const char* Platform = nullptr;  // QT_QPA_PLATFORM
    } Runs[] = {
        {{"--help"}, false, 0, "Usage: clackwise [--help] [--version]\n"},
        {{"-h"}, true, 0, "Usage: clackwise [--help] [--version]\n"},
        {{"--version"}, true, 0, "clackwise "},
        // --help answers beside any other option, a command's included.
        {{"--export-history=x.csv", "--help"}, false, 0, "Usage: clackwise [--help] [--version]\n"},
        {{"--status", "--version"}, false, 0, "clackwise "},
        {{"--status", "--format=xml"}, false, 2, "clackwise: --format is text or json, not 'xml'"},
        {{"--follow"}, false, 2, "clackwise: --follow and --format go with --status"},
        {{"--status", "--days"}, false, 2, "clackwise: unknown option '--days'"},
        // The test's session bus address leads nowhere.
        {{"--status"}, false, 1, "clackwise: no session bus"},
        {{"--zoom=3"}, true, 2, "clackwise: unknown option '--zoom=3'"},
        {{"-bogus"}, true, 2, "clackwise: unknown option '-bogus'"},
        {{"Clackwise.ini"}, true, 2, "clackwise: unknown option 'Clackwise.ini'"},
        {{"-V"}, false, 2, "clackwise: unknown option '-V'"},
        {{"--bogus"}, false, 2, "clackwise: unknown option '--bogus'"},
        {{"-session", "x", "-V"}, false, 2, "clackwise: unknown option '-V'"},
        {{"-platform=xcb"}, false, 2, "clackwise: unknown option '-platform=xcb'"},
        {{"-session"}, false, 2, "clackwise: option '-session' needs a value"},
        {{"-session", "x", "-reverse", "-style=Fusion"}, false, 1, "clackwise: No X display"},
        {{}, false, 1, "clackwise: Qt has no platform plugin", "wayland"},
        {{"-platform", "wayland"}, false, 1, "clackwise: Qt has no platform plugin"},
        {{}, false, 1, "clackwise: No X display", "wayland;xcb"},
    };
    for (const auto& Run : Runs) {
        SCOPED_TRACE(Run.Args.join(' ').toStdString() + (Run.Platform ? Run.Platform : ""));
        std::vector<std::string> Argv = {(BinDir() + "/clackwise").toStdString()};
        for (const QString& Arg : Run.Args) Argv.push_back(Arg.toStdString());
        TEnv Env = {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}};
        if (Run.Display) Env["DISPLAY"] = CurrentDisplay().toStdString();
        if (Run.Platform) Env["QT_QPA_PLATFORM"] = Run.Platform;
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

// The options the manual page and the README name, one by one, are ones the
// program knows (tried with a value, without, and after a history export,
// none of which needs a display), and the README names none that the page
// does not.
TEST_F(ProgramTest, TheManualPageAndTheReadmeNameTheOptionsTheProgramTakes) {
    const auto Read = [](const QString& Path) {
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
        return QString::fromUtf8(File.readAll());
    };
    const QString Page = Read(CLACKWISE_SOURCE_DIR "/packaging/deb/clackwise.1.in");
    QString Options = Page.section(QStringLiteral(".SH OPTIONS"), 1).section(".SH ", 0, 0);
    Options.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    QStringList Named;
    const QRegularExpression OptionName(QStringLiteral(R"((?<![\w-])(--?[a-z][a-z-]*=?))"));
    for (const auto& Match : OptionName.globalMatch(Options)) Named << Match.captured(1);
    Named.removeDuplicates();
    ASSERT_GE(Named.size(), 5) << Options.toStdString();
    for (const QString& Name : Named) {
        SCOPED_TRACE(Name.toStdString());
        const std::string Program = (BinDir() + "/clackwise").toStdString();
        const std::string Option = Name.toStdString();
        const std::string Csv = (Dir() + "/history.csv").toStdString();
        bool Taken = false;
        for (const std::vector<std::string>& Argv :
             {std::vector<std::string>{Program, Option, "--version"},
              {Program, Option, "x", "--version"},
              {Program, Option + "x", "--version"},
              {Program, "--export-history=" + Csv, Option}}) {
            TChild Run(Argv, TChildOptions{.Env = {{"DISPLAY", std::nullopt},
                                                   {"HOME", Dir().toStdString()},
                                                   {"XDG_DATA_HOME", std::nullopt}},
                                           .Dir = Dir().toStdString(),
                                           .CaptureStdout = true,
                                           .CaptureStderr = true});
            Run.ReadAll(15s);
            Run.Wait();
            Taken = Taken || Run.Stderr().find("unknown option '" + Option) == std::string::npos;
        }
        EXPECT_TRUE(Taken);
    }
    const QString Readme = Read(CLACKWISE_SOURCE_DIR "/README.md");
    const QRegularExpression Quoted(QStringLiteral("`(--?[a-z][a-z-]*=?)[^`]*`"));
    const QString Usage =
        Readme.section(QStringLiteral("Its options are"), 1).section("\n\n", 0, 0);
    ASSERT_FALSE(Usage.isEmpty());
    for (const auto& Match : Quoted.globalMatch(Usage))
        EXPECT_TRUE(Named.contains(Match.captured(1))) << Match.captured(1).toStdString();
    for (const char* Own : {"-h", "--help", "--version"})
        EXPECT_TRUE(Usage.contains(QStringLiteral("`%1`").arg(QLatin1String(Own)))) << Own;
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
