#include "tests/support/ProgramDriver.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace clackwise::test {

using namespace std::chrono_literals;

QString CurrentDisplay() {
    return qEnvironmentVariable("DISPLAY");
}

TEnv ProgramEnvironment(const std::optional<QString>& Display) {
    return {{"QT_QPA_PLATFORM", std::nullopt},
            {"DISPLAY", Display ? std::optional(Display->toStdString()) : std::nullopt}};
}

std::vector<std::string> Argv(const QString& Program, const QStringList& Args) {
    std::vector<std::string> Result = {Program.toStdString()};
    for (const QString& Arg : Args) Result.push_back(Arg.toStdString());
    return Result;
}

QByteArray Tool(const QString& Program, const QStringList& Args, const QString& Display) {
    return QByteArray::fromStdString(Run(Argv(Program, Args), ProgramEnvironment(Display)));
}

QImage Screenshot() {
    QImage Shot;
    Shot.loadFromData(
        Tool(QStringLiteral("import"),
             {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}),
        "PNG");
    return Shot;
}

namespace {

std::optional<QString> FirstVisible(const QString& By, const QString& Pattern,
                                    const QString& Display) {
    const QByteArray Out =
        Tool(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), By, Pattern}, Display)
            .trimmed();
    if (Out.isEmpty()) return std::nullopt;
    return QString::fromLatin1(Out.split('\n').first());
}

}  // namespace

std::optional<QString> VisibleWindow(const QString& Title, const QString& Display) {
    return FirstVisible(QStringLiteral("--name"), QStringLiteral("^%1$").arg(Title), Display);
}

std::optional<QString> VisibleWindowOfClass(const QString& ClassName) {
    return FirstVisible(QStringLiteral("--classname"), ClassName, CurrentDisplay());
}

int Differences(const QImage& A, const QImage& B, const QRect& Area) {
    int Count = 0;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            if (A.pixel(X, Y) != B.pixel(X, Y)) ++Count;
    return Count;
}

TChildProcess::TChildProcess(const QString& Program, const QStringList& Args,
                             const QString& WorkDir, const std::optional<QString>& Display)
    : TChild(Argv(Program, Args), {.Env = ProgramEnvironment(Display),
                                   .Dir = WorkDir.toStdString(),
                                   .CaptureStderr = true}) {
    EXPECT_TRUE(Started()) << Program.toStdString();
}

namespace MainWindowOnScreen {

namespace {
const QRect Group(At + QPoint(4, 136), QSize(185, 93));
QRect Label(int Left, int Top) {
    return {Group.topLeft() + QPoint(Left, Top), QSize(25, 13)};
}
}  // namespace

QRect Rate01Label() {
    return Label(104, 40);
}

QRect RateLabel(int Row) {
    return Label(104, 40 + 16 * Row);
}

QRect MaxLabel(int Row) {
    return Label(144, 40 + 16 * Row);
}

}  // namespace MainWindowOnScreen

bool TypeIntoTerminalAndWaitForTheTick(const QString& WorkDir, const QString& Text) {
    TChildProcess Terminal(QStringLiteral("xterm"),
                           {QStringLiteral("-geometry"), QStringLiteral("60x10+600+500")}, WorkDir);
    std::optional<QString> TerminalWindow;
    if (!WaitUntil(
            [&] {
                return (TerminalWindow = VisibleWindowOfClass(QStringLiteral("xterm"))).has_value();
            },
            20s)) {
        ADD_FAILURE() << "the terminal to type into did not show";
        return false;
    }
    // The program's window painted: the screen no longer changes.
    const QImage Before = Settled([] { return Screenshot(); }, 500ms).value_or(QImage());
    if (Before.isNull()) {
        ADD_FAILURE() << "no screenshot";
        return false;
    }

    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *TerminalWindow});
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), Text});

    // The keys were typed without a pause, so once the 1-second rate shows
    // what it showed before ("0") again, a tick has come a second after the
    // last key and counted them all; the maxima then show other numbers.
    return WaitUntil(
        [&] {
            const QImage After = Screenshot();
            if (After.isNull() ||
                Differences(Before, After, MainWindowOnScreen::Rate01Label()) != 0)
                return false;
            for (int Row = 0; Row < 3; ++Row)
                if (Differences(Before, After, MainWindowOnScreen::MaxLabel(Row)) == 0)
                    return false;
            return true;
        },
        15s);
}

}  // namespace clackwise::test
