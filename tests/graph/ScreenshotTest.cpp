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
    std::string id;
    test::WaitUntil(
        [&] {
            const std::string ids = Run({"xdotool", "search", "--onlyvisible", How, Pattern});
            id = ids.substr(0, ids.find('\n'));
            return !id.empty();
        },
        20s);
    return id;
}

std::map<std::string, int> Geometry(const std::string& Window) {
    std::map<std::string, int> g;
    std::istringstream lines(Run({"xdotool", "getwindowgeometry", "--shell", Window}));
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0)
            g[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
    }
    return g;
}

TEST(Screenshot, TypingShowsUpInTheGraph) {
    test::TTempDir dir;

    TChild program({CLACKWISE_PROGRAM}, {.Dir = dir.Path()});
    ASSERT_TRUE(program.Started());
    const std::string main = FindWindow("--name", "^Clackwise$");
    ASSERT_FALSE(main.empty()) << "the main window did not appear";

    // Somewhere harmless for the keys to go, below the main window.
    TChild xterm({"xterm", "-geometry", "60x8+20+420", "-e", "sh", "-c", "cat >/dev/null"});
    ASSERT_TRUE(xterm.Started());
    const std::string term = FindWindow("--class", "^xterm$");
    ASSERT_FALSE(term.empty()) << "xterm did not appear";
    test::Run({"xdotool", "mousemove", "--window", term, "20", "20"});
    test::Run({"xdotool", "windowfocus", "--sync", term});

    // About four seconds of typing; the 10 s and 1 min series rise with the
    // ticks that follow.
    test::Run({"xdotool", "type", "--delay", "40",
               "the quick brown fox jumps over the lazy dog and types on and on "
               "while the meter counts every single keystroke it sees"});

    // The paint box fills the graph panel (4 pixels in) inside its 2-pixel border.
    const auto g = Geometry(main);
    const QRect box(g.at("X") + 6, g.at("Y") + 6, g.at("WIDTH") - 12, g.at("HEIGHT") - 112);
    ASSERT_EQ(box.size(), QSize(329, 121)) << "the window is not at its designed size";
    const QString shot = QString::fromStdString(dir / "screen.png");
    QImage screen;
    auto seriesAboveZero = [&] {
        int n = 0;
        for (int y = box.top(); y < box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb c = screen.pixel(x, y);
                if (c == qRgb(255, 0, 0) || c == qRgb(255, 255, 0)) ++n;
            }
        return n;
    };
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            if (QProcess::execute("import", {"-window", "root", shot}) != 0) return false;
            screen = QImage(shot).convertToFormat(QImage::Format_RGB32);
            return !screen.isNull() && seriesAboveZero() > 0;
        },
        10s))
        << "the typing does not show in the 10 s and 1 min series";
    if (const char* keep = std::getenv("CLACKWISE_SCREENSHOT_DIR")) {
        const QString kept = QDir(keep).filePath("clackwise-graph.png");
        QFile::remove(kept);
        QFile::copy(shot, kept);
    }
    ASSERT_FALSE(screen.isNull());

    const std::set<QRgb> palette{qRgb(0, 0, 0),   qRgb(0, 160, 0),   qRgb(0, 128, 0),
                                 qRgb(255, 0, 0), qRgb(255, 255, 0), qRgb(0, 255, 0)};
    std::map<QRgb, int> count;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = screen.pixel(x, y);
            ASSERT_TRUE(palette.count(c)) << "colour " << std::hex << c << " at " << std::dec
                                          << x - box.left() << "," << y - box.top();
            ++count[c];
        }
    }
    EXPECT_GT(count[qRgb(0, 128, 0)], 0) << "no grid";
    EXPECT_GT(count[qRgb(0, 160, 0)], 0) << "no marks";
    EXPECT_EQ(count[qRgb(0, 255, 0)], 0) << "the 1 s series is off at start";

    program.Signal(SIGTERM);
    const std::optional<int> exitCode = program.Wait(10s);
    ASSERT_TRUE(exitCode.has_value()) << "it did not end by itself after SIGTERM";
    EXPECT_EQ(*exitCode, 0);
}

}  // namespace
