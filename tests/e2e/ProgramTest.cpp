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
#include <QImage>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "tests/support/Child.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/support/XvfbServer.h"

namespace clackwise::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The window's client area and the places of its controls on the screen.
const QPoint WindowAt(155, 87);
const QRect GroupOnScreen(WindowAt + QPoint(4, 136), QSize(185, 93));
QRect LabelOnScreen(int Left, int Top) {
    return {GroupOnScreen.topLeft() + QPoint(Left, Top), QSize(25, 13)};
}
const QPoint CloseButtonCentre = WindowAt + QPoint(270 + 33, 204 + 12);

QString BinDir() {
    return QCoreApplication::applicationDirPath();
}

// The program picks xcb itself; without a display it has none.
TEnv Environment(const std::optional<QString>& Display) {
    return {{"QT_QPA_PLATFORM", std::nullopt},
            {"DISPLAY", Display ? std::optional(Display->toStdString()) : std::nullopt}};
}

QString CurrentDisplay() {
    return qEnvironmentVariable("DISPLAY");
}

std::vector<std::string> Argv(const QString& Program, const QStringList& Args) {
    std::vector<std::string> Result = {Program.toStdString()};
    for (const QString& Arg : Args) Result.push_back(Arg.toStdString());
    return Result;
}

// Runs a helper tool to its end; its standard output.
QByteArray Tool(const QString& Program, const QStringList& Args,
                const QString& Display = CurrentDisplay()) {
    return QByteArray::fromStdString(Run(Argv(Program, Args), Environment(Display)));
}

QImage Screenshot() {
    QImage Shot;
    Shot.loadFromData(
        Tool(QStringLiteral("import"),
             {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}),
        "PNG");
    return Shot;
}

// The program's visible top-level window, or nothing.
std::optional<QString> VisibleWindow(const QString& Title,
                                     const QString& Display = CurrentDisplay()) {
    const QByteArray Out = Tool(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QStringLiteral("^%1$").arg(Title)},
                                Display)
                               .trimmed();
    if (Out.isEmpty()) return std::nullopt;
    return QString::fromLatin1(Out.split('\n').first());
}

// A child of these tests: the program or a helper in WorkDir, on the test's
// display or on none, its standard error kept.
class TChildProcess : public TChild {
  public:
    TChildProcess(const QString& Program, const QStringList& Args, const QString& WorkDir,
                  const std::optional<QString>& Display = CurrentDisplay())
        : TChild(
              Argv(Program, Args),
              {.Env = Environment(Display), .Dir = WorkDir.toStdString(), .CaptureStderr = true}) {
        EXPECT_TRUE(Started()) << Program.toStdString();
    }
};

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

int Differences(const QImage& A, const QImage& B, const QRect& Area) {
    int Count = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (A.pixel(x, y) != B.pixel(x, y)) ++Count;
    return Count;
}

TEST_F(ProgramTest, TypedTextShowsOnTheWindowAndIsSavedAtClose) {
    TChildProcess Terminal(QStringLiteral("xterm"),
                           {QStringLiteral("-geometry"), QStringLiteral("60x10+600+500")}, Dir());
    auto Program = StartProgram(Dir());
    std::optional<QString> Window;
    ASSERT_TRUE(WaitUntil(
        [&] { return (Window = VisibleWindow(QStringLiteral("Clackwise"))).has_value(); }, 20s));
    std::optional<QString> TerminalWindow;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QByteArray Out = Tool(QStringLiteral("xdotool"),
                                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--classname"), QStringLiteral("xterm")})
                                       .trimmed();
            if (!Out.isEmpty()) TerminalWindow = QString::fromLatin1(Out.split('\n').first());
            return TerminalWindow.has_value();
        },
        20s));

    const QString Geometry =
        QString::fromLatin1(Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), *Window}));
    EXPECT_THAT(Geometry.toStdString(), HasSubstr("Absolute upper-left X:  155"));
    EXPECT_THAT(Geometry.toStdString(), HasSubstr("Absolute upper-left Y:  87"));
    EXPECT_THAT(Geometry.toStdString(), HasSubstr("Width: 341"));
    EXPECT_THAT(Geometry.toStdString(), HasSubstr("Height: 233"));

    Pump(500ms);  // painted
    const QImage Before = Screenshot();
    ASSERT_FALSE(Before.isNull());

    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *TerminalWindow});
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
          QStringLiteral("the quick brown fox jumps over the lazy dog")});

    // The keys were typed without a pause, so once the 1-second rate shows
    // "0" again a tick has come a second after the last key and counted them
    // all; the three maxima then no longer show the "0" they showed before.
    const QRect Rate01 = LabelOnScreen(104, 40);
    const QRect Maxima[] = {LabelOnScreen(144, 40), LabelOnScreen(144, 56), LabelOnScreen(144, 72)};
    const bool Shown = WaitUntil(
        [&] {
            const QImage After = Screenshot();
            if (After.isNull() || Differences(Before, After, Rate01) != 0) return false;
            for (const QRect& Label : Maxima)
                if (Differences(Before, After, Label) == 0) return false;
            return true;
        },
        15s);
    EXPECT_TRUE(Shown) << "the maxima on the window did not change after typing";

    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(CloseButtonCentre.x()),
          QString::number(CloseButtonCentre.y()), QStringLiteral("click"), QStringLiteral("1")});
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
    Pump(300ms);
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

TEST_F(ProgramTest, WithoutADisplayItSaysSoAndEnds) {
    TChildProcess Program(BinDir() + "/clackwise", {}, Dir(), std::nullopt);
    EXPECT_EQ(Program.Finish(), std::optional<int>(1));
    EXPECT_THAT(Program.Stderr(), HasSubstr("No X display"));
    EXPECT_FALSE(QFile::exists(Ini(Dir())));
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
