// The whole program under a private X server: typed at through another
// window, then photographed; the graph must show the typing.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <map>
#include <set>

namespace {

// Runs a short tool to its end and returns what it printed.
QString RunTool(const QString& Program, const QStringList& Args, int TimeoutMs = 20000) {
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(TimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The first visible window whose name or class matches, waited for.
QString FindWindow(const QString& How, const QString& Pattern) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        const QString ids = RunTool("xdotool", {"search", "--onlyvisible", How, Pattern});
        if (!ids.isEmpty()) return ids.split('\n').first();
        QThread::msleep(100);
    }
    return {};
}

std::map<QString, int> Geometry(const QString& Window) {
    std::map<QString, int> g;
    for (const QString& line :
         RunTool("xdotool", {"getwindowgeometry", "--shell", Window}).split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0) g[line.left(eq)] = line.mid(eq + 1).toInt();
    }
    return g;
}

// Ends a child for good when the test ends, however it ends.
struct TChild {
    QProcess Process;
    ~TChild() {
        if (Process.state() == QProcess::NotRunning) return;
        Process.kill();
        Process.waitForFinished(5000);
    }
};

TEST(Screenshot, TypingShowsUpInTheGraph) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    TChild program;
    program.Process.setWorkingDirectory(dir.path());
    program.Process.setProcessChannelMode(QProcess::ForwardedChannels);
    program.Process.start(CLACKWISE_PROGRAM, {});
    ASSERT_TRUE(program.Process.waitForStarted(10000));
    const QString main = FindWindow("--name", "^Clackwise$");
    ASSERT_FALSE(main.isEmpty()) << "the main window did not appear";

    // Somewhere harmless for the keys to go, below the main window.
    TChild xterm;
    xterm.Process.start("xterm", {"-geometry", "60x8+20+420", "-e", "sh", "-c", "cat >/dev/null"});
    ASSERT_TRUE(xterm.Process.waitForStarted(10000));
    const QString term = FindWindow("--class", "^xterm$");
    ASSERT_FALSE(term.isEmpty()) << "xterm did not appear";
    RunTool("xdotool", {"mousemove", "--window", term, "20", "20"});
    RunTool("xdotool", {"windowfocus", "--sync", term});

    // About four seconds of typing, then two ticks more for the graph to catch up.
    RunTool("xdotool", {"type", "--delay", "40",
                        "the quick brown fox jumps over the lazy dog and types on and on "
                        "while the meter counts every single keystroke it sees"});
    QThread::msleep(2500);

    const QString shot = dir.filePath("screen.png");
    ASSERT_EQ(QProcess::execute("import", {"-window", "root", shot}), 0);
    if (const char* keep = std::getenv("CLACKWISE_SCREENSHOT_DIR")) {
        const QString kept = QDir(keep).filePath("clackwise-graph.png");
        QFile::remove(kept);
        QFile::copy(shot, kept);
    }
    const QImage screen = QImage(shot).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(screen.isNull());

    // The paint box fills the graph panel (4 pixels in) inside its 2-pixel border.
    const auto g = Geometry(main);
    const QRect box(g.at("X") + 6, g.at("Y") + 6, g.at("WIDTH") - 12, g.at("HEIGHT") - 112);
    ASSERT_EQ(box.size(), QSize(329, 121)) << "the window is not at its designed size";
    const std::set<QRgb> palette{qRgb(0, 0, 0),   qRgb(0, 160, 0),   qRgb(0, 128, 0),
                                 qRgb(255, 0, 0), qRgb(255, 255, 0), qRgb(0, 255, 0)};
    std::map<QRgb, int> count;
    int seriesAboveZero = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = screen.pixel(x, y);
            ASSERT_TRUE(palette.count(c)) << "colour " << std::hex << c << " at " << std::dec
                                          << x - box.left() << "," << y - box.top();
            ++count[c];
            if ((c == qRgb(255, 0, 0) || c == qRgb(255, 255, 0)) && y < box.bottom())
                ++seriesAboveZero;
        }
    }
    EXPECT_GT(count[qRgb(0, 128, 0)], 0) << "no grid";
    EXPECT_GT(count[qRgb(0, 160, 0)], 0) << "no marks";
    EXPECT_GT(seriesAboveZero, 0) << "the typing does not show in the 10 s and 1 min series";
    EXPECT_EQ(count[qRgb(0, 255, 0)], 0) << "the 1 s series is off at start";

    program.Process.terminate();
    ASSERT_TRUE(program.Process.waitForFinished(10000));
    EXPECT_EQ(program.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Process.exitCode(), 0);
}

}  // namespace
