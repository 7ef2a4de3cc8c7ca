// The whole program as a user meets it: bin/clackwise started in a temporary
// directory on the test's private X server, text typed into another window
// through XTEST, the numbers looked at on the screen, the program closed at
// its close button or by a signal, and its settings file read back.
// Without a window manager every window sits exactly where it asks to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <memory>
#include <optional>

#include "settings/Settings.h"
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

bool WaitUntil(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
    QElapsedTimer Clock;
    Clock.start();
    while (!Condition()) {
        if (Clock.elapsed() > Timeout.count()) return false;
        QThread::msleep(100);
    }
    return true;
}

QProcessEnvironment Environment(const std::optional<QString>& Display) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the program picks xcb itself
    if (Display)
        Env.insert(QStringLiteral("DISPLAY"), *Display);
    else
        Env.remove(QStringLiteral("DISPLAY"));
    return Env;
}

QString CurrentDisplay() {
    return qEnvironmentVariable("DISPLAY");
}

// Runs a helper tool to its end; its standard output.
QByteArray Tool(const QString& Program, const QStringList& Args,
                const QString& Display = CurrentDisplay()) {
    QProcess P;
    P.setProcessEnvironment(Environment(Display));
    P.start(Program, Args);
    if (!P.waitForFinished(20000)) {
        P.kill();
        P.waitForFinished();
    }
    return P.readAllStandardOutput();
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

// A child process that is always ended and reaped.
class TChildProcess {
  public:
    TChildProcess(const QString& Program, const QStringList& Args, const QString& WorkDir,
                  const std::optional<QString>& Display = CurrentDisplay()) {
        Process_.setProgram(Program);
        Process_.setArguments(Args);
        Process_.setWorkingDirectory(WorkDir);
        Process_.setProcessEnvironment(Environment(Display));
        Process_.start();
        EXPECT_TRUE(Process_.waitForStarted(10000)) << Program.toStdString();
    }
    ~TChildProcess() {
        if (Process_.state() != QProcess::NotRunning) {
            Process_.kill();
            Process_.waitForFinished(5000);
        }
    }
    void Signal(int Sig) { ::kill(static_cast<pid_t>(Process_.processId()), Sig); }
    // Its exit code once it ended by itself; nothing when it had to be killed.
    std::optional<int> Finish(std::chrono::milliseconds Timeout = 15s) {
        if (!Process_.waitForFinished(static_cast<int>(Timeout.count()))) return std::nullopt;
        if (Process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
        return Process_.exitCode();
    }
    bool Running() const { return Process_.state() != QProcess::NotRunning; }
    std::string Stderr() { return Process_.readAllStandardError().toStdString(); }

  private:
    QProcess Process_;
};

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    std::unique_ptr<TChildProcess> StartProgram(const QString& WorkDir,
                                                const QString& Program = BinDir() + "/clackwise") {
        return std::make_unique<TChildProcess>(Program, QStringList{}, WorkDir);
    }
    QString Ini(const QString& WorkDir) const { return WorkDir + "/Clackwise.ini"; }

    QTemporaryDir Dir;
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
                           {QStringLiteral("-geometry"), QStringLiteral("60x10+600+500")},
                           Dir.path());
    auto Program = StartProgram(Dir.path());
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

    QThread::msleep(500);  // painted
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

    const TSettings Saved = ReadSettings(Ini(Dir.path()).toStdString());
    EXPECT_FALSE(Saved.Minimized);
    EXPECT_GT(Saved.Max01, 0);
    EXPECT_GT(Saved.Max10, 0);
    EXPECT_EQ(Saved.Max60, 43) << "43 keys were typed within the minute";
}

TEST_F(ProgramTest, MissingHookLibraryIsReportedAndEndsWith255) {
    // The program alone, without libplonqkhlib.so beside it.
    const QString Lonely = Dir.filePath(QStringLiteral("clackwise"));
    ASSERT_TRUE(QFile::copy(BinDir() + "/clackwise", Lonely));
    auto Program = StartProgram(Dir.path(), Lonely);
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
    QThread::msleep(300);
    Program->Signal(SIGTERM);
    EXPECT_EQ(Program->Finish(), std::optional<int>(255));
    const std::string Errors = Program->Stderr();
    EXPECT_THAT(Errors, HasSubstr("Error: Could not load DLL: PLONQKHLIB"));
    EXPECT_THAT(Errors, HasSubstr("Could not install keyboard hook"));
    EXPECT_EQ(Errors.find("PLONQKHLIB"), Errors.rfind("PLONQKHLIB")) << "reported once";
    EXPECT_TRUE(QFile::exists(Ini(Dir.path())));
}

TEST_F(ProgramTest, EachWorkingDirectoryHasItsOwnSettingsAndSignalsSaveThem) {
    const struct {
        const char* Name;
        int Signal;
        int Zoom;
        int Max10;
    } Runs[] = {{"a", SIGTERM, 3, 500}, {"b", SIGINT, 7, 123}, {"c", SIGHUP, 10, 42}};
    for (const auto& Run : Runs) {
        ASSERT_TRUE(QDir(Dir.path()).mkdir(QString::fromLatin1(Run.Name)));
        QFile File(Ini(Dir.filePath(QString::fromLatin1(Run.Name))));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(QStringLiteral("[Clackwise]\r\nZoom=%1\r\nMax10=%2\r\n[Mine]\r\nKeep=%3\r\n")
                       .arg(Run.Zoom)
                       .arg(Run.Max10)
                       .arg(QString::fromLatin1(Run.Name))
                       .toLatin1());
    }
    for (const auto& Run : Runs) {
        SCOPED_TRACE(Run.Name);
        const QString Here = Dir.filePath(QString::fromLatin1(Run.Name));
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
    EXPECT_FALSE(QFile::exists(Ini(Dir.path())));
    EXPECT_FALSE(QFile::exists(Ini(BinDir())));
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoAndEnds) {
    TChildProcess Program(BinDir() + "/clackwise", {}, Dir.path(), std::nullopt);
    EXPECT_EQ(Program.Finish(), std::optional<int>(1));
    EXPECT_THAT(Program.Stderr(), HasSubstr("No X display"));
    EXPECT_FALSE(QFile::exists(Ini(Dir.path())));
}

TEST_F(ProgramTest, LosingTheXServerEndsTheProgramAndKeepsTheSettings) {
    XvfbServer Other;
    {
        QFile File(Ini(Dir.path()));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("[Clackwise]\nMax60=77\nZoom=4\n");
    }
    TChildProcess Program(BinDir() + "/clackwise", {}, Dir.path(),
                          QString::fromStdString(Other.Display()));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return VisibleWindow(QStringLiteral("Clackwise"),
                                 QString::fromStdString(Other.Display()))
                .has_value();
        },
        20s));
    QFile::remove(Ini(Dir.path()));
    Other.Kill();
    const std::optional<int> Code = Program.Finish();
    ASSERT_TRUE(Code.has_value()) << "it must end by itself, not by a signal: " << Program.Stderr();
    EXPECT_NE(*Code, 0);
    const TSettings Saved = ReadSettings(Ini(Dir.path()).toStdString());
    EXPECT_EQ(Saved.Max60, 77);
    EXPECT_EQ(Saved.Zoom, 4);
}

}  // namespace
}  // namespace clackwise::test
