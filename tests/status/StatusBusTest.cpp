// The status interface of the whole program, as the rest of a desktop meets
// it: bin/clackwise on the test's private X server and a private session
// bus, read with gdbus (introspection, properties, the methods, the signals
// seen by `gdbus monitor`) and with `clackwise --status`, typed at through
// XTEST, and the two bar modules of docs/status-bar.md run as the bars run
// them (through sh -c).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryRecord.h"
#include "platform/DataFolder.h"
#include "tests/support/Files.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/support/XTestKeyboard.h"

namespace clackwise::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

const std::string Name = "org.example.Clackwise";
const std::string Path = "/org/example/Clackwise";
const std::string Interface = "org.example.Clackwise1";

std::string BinDir() {
    return QCoreApplication::applicationDirPath().toStdString();
}

// The value of a one-value gdbus reply: "(<int64 42>,)" -> "42".
std::string ReplyValue(const std::string& Reply) {
    static const QRegularExpression Value(QStringLiteral(R"(^\(<(?:\w+ )?(.*)>,\)\s*$)"));
    const auto Match = Value.match(QString::fromStdString(Reply));
    return Match.hasMatch() ? Match.captured(1).toStdString() : "(" + Reply + ")";
}

// The code blocks of a Markdown file that follow a line containing Marker.
std::string CodeBlockAfter(const std::string& Markdown, const std::string& Marker) {
    const size_t At = Markdown.find(Marker);
    if (At == std::string::npos) return {};
    const size_t Open = Markdown.find("```", At);
    const size_t Start = Markdown.find('\n', Open) + 1;
    const size_t Close = Markdown.find("\n```", Start);
    if (Open == std::string::npos || Close == std::string::npos) return {};
    return Markdown.substr(Start, Close - Start + 1);
}

class StatusBus : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Bus.Ready());
        const char* Search = std::getenv("PATH");
        // As a user's session has it: the bus, the program on the PATH, a data
        // folder of its own.
        Env = ProgramEnvironment(CurrentDisplay());
        Env["DBUS_SESSION_BUS_ADDRESS"] = Bus.Address();
        Env["PATH"] = BinDir() + ":" + (Search ? Search : "/usr/bin:/bin");
        Env["XDG_DATA_HOME"] = DataHome.Path();
    }

    // Starts the program in the work folder and waits until it answers on the bus.
    void StartProgram(const TEnv& More = {}) {
        TEnv All = Env;
        for (const auto& [Key, Value] : More) All[Key] = Value;
        Program = std::make_unique<TChild>(
            std::vector<std::string>{BinDir() + "/clackwise"},
            TChildOptions{.Env = All, .Dir = Work.Path(), .CaptureStderr = true});
        ASSERT_TRUE(WaitUntil([&] { return Property("Rate01") == "0"; }, 30s)) << Program->Stderr();
    }

    // Runs Argv with the session's environment: its standard output and exit code.
    struct TRun {
        int Code = -1;
        std::string Out;
        std::string Err;
    };
    TRun Execute(const std::vector<std::string>& Argv) {
        TChild Child(Argv, {.Env = Env, .CaptureStdout = true, .CaptureStderr = true});
        TRun Result;
        Result.Out = Child.ReadAll(20s);
        Result.Code = Child.Wait(5s).value_or(-1);
        Result.Err = Child.Stderr();
        return Result;
    }
    std::string Gdbus(const std::string& Method, const std::vector<std::string>& Args = {}) {
        std::vector<std::string> Argv = {"gdbus",         "call", "--session", "--dest", Name,
                                         "--object-path", Path,   "--method",  Method};
        Argv.insert(Argv.end(), Args.begin(), Args.end());
        return Execute(Argv).Out;
    }
    std::string Property(const std::string& Property) {
        return ReplyValue(Gdbus("org.freedesktop.DBus.Properties.Get", {Interface, Property}));
    }

    // A key tapped through XTEST: the hook library sees it wherever the focus is.
    void Type(int Keys) {
        for (int i = 0; i < Keys; ++i) Keyboard.Tap({keys::KeyA});
        Keyboard.Sync();
    }

    TTempDir BusDir;
    TSessionBus Bus{BusDir.Path()};
    TTempDir Work;
    TTempDir DataHome;
    TEnv Env;
    TXTestKeyboard Keyboard{CurrentDisplay().toStdString()};
    std::unique_ptr<TChild> Program;
};

TEST_F(StatusBus, TheInterfaceIsIntrospectableAndReadsAsTheWindowShowsIt) {
    WriteFile(Work / "Clackwise.ini", "[Clackwise]\nMax01=321\nMax10=222\nMax60=111\n");
    StartProgram();

    const std::string Introspection =
        Execute({"gdbus", "introspect", "--session", "--dest", Name, "--object-path", Path}).Out;
    EXPECT_NE(Introspection.find("interface " + Interface + " {"), std::string::npos)
        << Introspection;
    for (const char* Line :
         {"Reset();", "ToggleWindow();", "readonly i Rate01", "readonly i Rate10",
          "readonly i Rate60", "readonly i Max01", "readonly i Max10", "readonly i Max60",
          "readonly b WindowShown", "readonly b HistoryRecording", "readonly x TodayCharacters",
          "readonly i TodayActiveMinutes"})
        EXPECT_NE(Introspection.find(Line), std::string::npos) << Line;

    const std::map<std::string, std::string> Expected = {
        {"Rate01", "0"},          {"Rate10", "0"},
        {"Rate60", "0"},          {"Max01", "321"},
        {"Max10", "222"},         {"Max60", "111"},
        {"WindowShown", "true"},  {"HistoryRecording", "false"},
        {"TodayCharacters", "0"}, {"TodayActiveMinutes", "0"}};
    for (const auto& [Key, Value] : Expected) EXPECT_EQ(Property(Key), Value) << Key;

    const TRun Text = Execute({BinDir() + "/clackwise", "--status"});
    EXPECT_EQ(Text.Code, 0) << Text.Err;
    EXPECT_EQ(Text.Out, "0 chars/min\n");
    const TRun Json = Execute({BinDir() + "/clackwise", "--status", "--format=json"});
    EXPECT_EQ(Json.Code, 0) << Json.Err;
    const QJsonObject Object =
        QJsonDocument::fromJson(QByteArray::fromStdString(Json.Out)).object();
    EXPECT_EQ(Object.value(QStringLiteral("text")).toString(), QStringLiteral("0 chars/min"));
    EXPECT_EQ(Object.value(QStringLiteral("class")).toString(), QStringLiteral("idle"));
    EXPECT_TRUE(Object.value(QStringLiteral("tooltip"))
                    .toString()
                    .contains(QStringLiteral("Max: 321 / 222 / 111")))
        << Json.Out;
}

// The signals as `gdbus monitor` prints them, each with when it came; idle
// first (nothing may come), then typed at for a few seconds. Beside it,
// `clackwise --status --follow` prints its lines.
TEST_F(StatusBus, WhileTypingAChangeGoesOutOnceASecondAndNoneWhileIdle) {
    StartProgram();
    TChild Monitor({"gdbus", "monitor", "--session", "--dest", Name, "--object-path", Path},
                   {.Env = Env, .CaptureStdout = true});
    ASSERT_TRUE(WaitUntil([&] {
        const auto Line = Monitor.ReadLine(100ms);
        return Line && Line->find("is owned by") != std::string::npos;
    }));
    TChild Follow({BinDir() + "/clackwise", "--status", "--follow"},
                  {.Env = Env, .CaptureStdout = true});
    EXPECT_EQ(Follow.ReadLine(20s), "0 chars/min");

    // Idle, with the window shown: every tick, and nothing to tell.
    EXPECT_EQ(Monitor.ReadLine(3500ms), std::nullopt);
    EXPECT_EQ(Follow.ReadLine(1ms), std::nullopt);

    std::vector<TClock::time_point> Signals;
    std::vector<TClock::time_point> Lines;
    const auto Collect = [&](std::chrono::milliseconds For) {
        if (auto Line = Monitor.ReadLine(For)) {
            EXPECT_NE(Line->find("PropertiesChanged"), std::string::npos) << *Line;
            Signals.push_back(TClock::now());
        }
        if (Follow.ReadLine(1ms)) Lines.push_back(TClock::now());
    };
    // About 600 keys a minute for six seconds, then two seconds more to see.
    const auto Start = TClock::now();
    while (TClock::now() - Start < 6s) {
        Type(1);
        Collect(100ms);
    }
    while (TClock::now() - Start < 8s) Collect(100ms);

    // A change every second (the rates climb), never two within one; the
    // follower's lines likewise.
    for (const auto* Times : {&Signals, &Lines}) {
        EXPECT_GE(Times->size(), 4u);
        EXPECT_LE(Times->size(), 9u);
        for (size_t i = 1; i < Times->size(); ++i)
            EXPECT_GE((*Times)[i] - (*Times)[i - 1], 500ms) << "change " << i;
    }
    EXPECT_NE(Property("Max10"), "0");
}

TEST_F(StatusBus, ResetAndToggleWindowDoWhatTheTrayItemsDo) {
    StartProgram();
    Type(20);
    ASSERT_TRUE(WaitUntil([&] { return Property("Max01") != "0"; }, 10s));
    ASSERT_TRUE(WaitUntil([&] { return Property("Rate01") == "0"; }, 10s));

    EXPECT_EQ(Gdbus(Interface + ".Reset"), "()\n");
    EXPECT_TRUE(WaitUntil([&] {
        return Property("Max01") == "0" && Property("Max10") == "0" && Property("Rate10") == "0";
    }));

    // No tray here: as the item does then, the toggle minimises and restores.
    EXPECT_EQ(Gdbus(Interface + ".ToggleWindow"), "()\n");
    EXPECT_TRUE(WaitUntil([&] { return Property("WindowShown") == "false"; }));
    EXPECT_EQ(Gdbus(Interface + ".ToggleWindow"), "()\n");
    EXPECT_TRUE(WaitUntil([&] { return Property("WindowShown") == "true"; }));

    // The reset maxima are what the program keeps.
    Program->Signal(SIGTERM);
    ASSERT_EQ(Program->Wait(15s), 0) << Program->Stderr();
    EXPECT_NE(ReadFile(Work / "Clackwise.ini").find("Max01=0\n"), std::string::npos);
}

// Today's totals come from this machine's history once a minute has been
// written: the program's clock starts just before a minute ends, in UTC.
TEST_F(StatusBus, TodaysCharactersAreTheHistorysOnceTheMinuteIsWritten) {
    const fs::path Folder = fs::path(DataHome.Path()) / "clackwise";
    fs::create_directories(Folder);
    WriteFile((Folder / ("recording-" + MachineName() + ".ini")).string(), "[History]\nRecord=1\n");
    const int64_t Start =
        int64_t{history::DaysFromCivil(2026, 3, 2)} * 86400 + 9 * 3600 + 59 * 60 + 50;
    StartProgram({{"CLACKWISE_TEST_WALL_CLOCK", std::to_string(Start)}, {"TZ", "UTC"}});
    EXPECT_EQ(Property("HistoryRecording"), "true");
    Type(7);
    ASSERT_TRUE(WaitUntil([&] { return Property("Max01") != "0"; }, 10s));
    EXPECT_EQ(Property("TodayCharacters"), "0");  // the minute is still in memory
    EXPECT_TRUE(WaitUntil([&] { return Property("TodayCharacters") == "7"; }, 30s))
        << Property("TodayCharacters");
    EXPECT_EQ(Property("TodayActiveMinutes"), "0");  // a few seconds of typing
    const TRun Json = Execute({BinDir() + "/clackwise", "--status", "--format=json"});
    EXPECT_NE(Json.Out.find("Heute: 7 Zeichen, 0 Minuten aktiv"), std::string::npos) << Json.Out;
}

TEST_F(StatusBus, WithoutARunningClackwiseStatusSaysSoAndFollowWaitsForOne) {
    const TRun Once = Execute({BinDir() + "/clackwise", "--status"});
    EXPECT_EQ(Once.Code, 1);
    EXPECT_EQ(Once.Out, "");
    EXPECT_NE(Once.Err.find("clackwise: no Clackwise is running in this session"),
              std::string::npos)
        << Once.Err;

    TChild Follow({BinDir() + "/clackwise", "--status", "--follow", "--format=json"},
                  {.Env = Env, .CaptureStdout = true});
    const auto Class = [&](std::chrono::milliseconds Within) {
        const auto Line = Follow.ReadLine(Within);
        if (!Line) return std::string("(none)");
        return QJsonDocument::fromJson(QByteArray::fromStdString(*Line))
            .object()
            .value(QStringLiteral("class"))
            .toString()
            .toStdString();
    };
    EXPECT_EQ(Class(20s), "stopped");
    StartProgram();
    EXPECT_EQ(Class(20s), "idle");
    Program->Signal(SIGTERM);
    ASSERT_EQ(Program->Wait(15s), 0) << Program->Stderr();
    EXPECT_EQ(Class(20s), "stopped");
    EXPECT_TRUE(Follow.Running());
}

// The modules as docs/status-bar.md gives them: their exec run as the bar
// runs it, for a line at every change, and their clicks.
TEST_F(StatusBus, TheDocumentedWaybarAndPolybarModulesShowTheFiguresAndTheirClicksWork) {
    const std::string Doc = ReadFile(CLACKWISE_STATUS_BAR_DOC);
    const QJsonObject Waybar =
        QJsonDocument::fromJson(QByteArray::fromStdString(CodeBlockAfter(Doc, "## Waybar")))
            .object()
            .value(QStringLiteral("custom/clackwise"))
            .toObject();
    ASSERT_FALSE(Waybar.isEmpty()) << "no Waybar module in docs/status-bar.md";
    EXPECT_EQ(Waybar.value(QStringLiteral("return-type")).toString(), QStringLiteral("json"));
    std::map<std::string, std::string> Polybar;
    for (const QString& Line :
         QString::fromStdString(CodeBlockAfter(Doc, "## polybar")).split(QLatin1Char('\n'))) {
        const qsizetype Equals = Line.indexOf(QLatin1Char('='));
        if (Equals > 0)
            Polybar[Line.left(Equals).trimmed().toStdString()] =
                Line.mid(Equals + 1).trimmed().toStdString();
    }
    ASSERT_EQ(Polybar["type"], "custom/script") << "no polybar module in docs/status-bar.md";
    EXPECT_EQ(Polybar["tail"], "true");

    StartProgram();
    const auto Shell = [&](const std::string& Command) {
        return std::make_unique<TChild>(std::vector<std::string>{"sh", "-c", Command},
                                        TChildOptions{.Env = Env, .CaptureStdout = true});
    };
    auto WaybarExec = Shell(Waybar.value(QStringLiteral("exec")).toString().toStdString());
    auto PolybarExec = Shell(Polybar["exec"]);
    const auto Field = [](const std::optional<std::string>& Line, const char* Key) {
        const QJsonObject Object =
            QJsonDocument::fromJson(QByteArray::fromStdString(Line.value_or(""))).object();
        EXPECT_TRUE(Object.value(QStringLiteral("tooltip")).isString()) << Line.value_or("");
        return Object.value(QLatin1String(Key)).toString().toStdString();
    };
    EXPECT_EQ(Field(WaybarExec->ReadLine(20s), "text"), "0 chars/min");
    EXPECT_EQ(PolybarExec->ReadLine(20s), "0 chars/min");

    Type(10);
    const std::optional<std::string> Typed = WaybarExec->ReadLine(10s);
    EXPECT_NE(Field(Typed, "text"), "0 chars/min");
    EXPECT_EQ(Field(Typed, "class"), "typing");
    const std::optional<std::string> PolybarTyped = PolybarExec->ReadLine(10s);
    ASSERT_TRUE(PolybarTyped.has_value());
    EXPECT_NE(*PolybarTyped, "0 chars/min");
    EXPECT_TRUE(PolybarTyped->ends_with(" chars/min")) << *PolybarTyped;

    // Waybar's clicks and polybar's: the window away and back, then a reset.
    for (const QString& Click : {QStringLiteral("on-click"), QStringLiteral("on-click-right")})
        EXPECT_FALSE(Waybar.value(Click).toString().isEmpty()) << Click.toStdString();
    EXPECT_EQ(
        Execute({"sh", "-c", Waybar.value(QStringLiteral("on-click")).toString().toStdString()})
            .Code,
        0);
    EXPECT_TRUE(WaitUntil([&] { return Property("WindowShown") == "false"; }));
    EXPECT_EQ(Execute({"sh", "-c", Polybar["click-left"]}).Code, 0);
    EXPECT_TRUE(WaitUntil([&] { return Property("WindowShown") == "true"; }));
    ASSERT_TRUE(WaitUntil([&] { return Property("Max01") != "0"; }));
    EXPECT_EQ(Execute({"sh", "-c", Polybar["click-right"]}).Code, 0);
    EXPECT_TRUE(WaitUntil([&] { return Property("Max01") == "0"; }));
    EXPECT_EQ(Execute({"sh", "-c",
                       Waybar.value(QStringLiteral("on-click-right")).toString().toStdString()})
                  .Code,
              0);
}

}  // namespace
}  // namespace clackwise::test
