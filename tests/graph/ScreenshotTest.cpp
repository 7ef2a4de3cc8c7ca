// The whole program under a private X server: typed at through another
// window, then photographed; the graph must show the typing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/Child.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

namespace test = clackwise::test;
using namespace std::chrono_literals;
using test::Run;
using test::TChild;

// The first visible window whose name or class matches, waited for.
std::string FindWindow(const std::string& How, const std::string& Pattern) {
    std::string Id;
    test::WaitUntil(
        [&] {
            const std::string Ids = Run({"xdotool", "search", "--onlyvisible", How, Pattern});
            Id = Ids.substr(0, Ids.find('\n'));
            return !Id.empty();
        },
        20s);
    return Id;
}

std::map<std::string, int> Geometry(const std::string& Window) {
    std::map<std::string, int> G;
    std::istringstream Lines(Run({"xdotool", "getwindowgeometry", "--shell", Window}));
    for (std::string Line; std::getline(Lines, Line);) {
        const size_t Eq = Line.find('=');
        if (Eq != std::string::npos && Eq > 0)
            G[Line.substr(0, Eq)] = std::stoi(Line.substr(Eq + 1));
    }
    return G;
}

TEST(Screenshot, TypingShowsUpInTheGraph) {
    test::TTempDir Dir;

    TChild Program({CLACKWISE_PROGRAM}, {.Dir = Dir.Path()});
    ASSERT_TRUE(Program.Started());
    const std::string Main = FindWindow("--name", "^Clackwise$");
    ASSERT_FALSE(Main.empty()) << "the main window did not appear";

    // Somewhere harmless for the keys to go, below the main window.
    TChild Xterm({"xterm", "-geometry", "60x8+20+420", "-e", "sh", "-c", "cat >/dev/null"});
    ASSERT_TRUE(Xterm.Started());
    const std::string Term = FindWindow("--class", "^xterm$");
    ASSERT_FALSE(Term.empty()) << "xterm did not appear";
    test::Run({"xdotool", "mousemove", "--window", Term, "20", "20"});
    test::Run({"xdotool", "windowfocus", "--sync", Term});

    // About four seconds of typing; the 10 s and 1 min series rise with the
    // ticks that follow.
    test::Run({"xdotool", "type", "--delay", "40",
               "the quick brown fox jumps over the lazy dog and types on and on "
               "while the meter counts every single keystroke it sees"});

    // The paint box fills the graph panel (4 pixels in) inside its 2-pixel border.
    const auto G = Geometry(Main);
    const QRect Panel(G.at("X") + 6, G.at("Y") + 6, G.at("WIDTH") - 12, G.at("HEIGHT") - 112);
    ASSERT_EQ(Panel.size(), QSize(329, 121)) << "the window is not at its designed size";
    const QString Shot = QString::fromStdString(Dir / "screen.png");
    QImage Screen;
    auto SeriesAboveZero = [&] {
        int N = 0;
        for (int Y = Panel.top(); Y < Panel.bottom(); ++Y)
            for (int X = Panel.left(); X <= Panel.right(); ++X) {
                const QRgb C = Screen.pixel(X, Y);
                if (C == qRgb(255, 0, 0) || C == qRgb(255, 255, 0)) ++N;
            }
        return N;
    };
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            if (QProcess::execute("import", {"-window", "root", Shot}) != 0) return false;
            Screen = QImage(Shot).convertToFormat(QImage::Format_RGB32);
            return !Screen.isNull() && SeriesAboveZero() > 0;
        },
        10s))
        << "the typing does not show in the 10 s and 1 min series";
    if (const char* Keep = std::getenv("CLACKWISE_SCREENSHOT_DIR")) {
        const QString Kept = QDir(Keep).filePath("clackwise-graph.png");
        QFile::remove(Kept);
        QFile::copy(Shot, Kept);
    }
    ASSERT_FALSE(Screen.isNull());

    const std::set<QRgb> Palette{qRgb(0, 0, 0),   qRgb(0, 160, 0),   qRgb(0, 128, 0),
                                 qRgb(255, 0, 0), qRgb(255, 255, 0), qRgb(0, 255, 0)};
    std::map<QRgb, int> Count;
    for (int Y = Panel.top(); Y <= Panel.bottom(); ++Y) {
        for (int X = Panel.left(); X <= Panel.right(); ++X) {
            const QRgb C = Screen.pixel(X, Y);
            ASSERT_TRUE(Palette.count(C)) << "colour " << std::hex << C << " at " << std::dec
                                          << X - Panel.left() << "," << Y - Panel.top();
            ++Count[C];
        }
    }
    EXPECT_GT(Count[qRgb(0, 128, 0)], 0) << "no grid";
    EXPECT_GT(Count[qRgb(0, 160, 0)], 0) << "no marks";
    EXPECT_EQ(Count[qRgb(0, 255, 0)], 0) << "the 1 s series is off at start";

    Program.Signal(SIGTERM);
    const std::optional<int> ExitCode = Program.Wait(10s);
    ASSERT_TRUE(ExitCode.has_value()) << "it did not end by itself after SIGTERM";
    EXPECT_EQ(*ExitCode, 0);
}

}  // namespace
