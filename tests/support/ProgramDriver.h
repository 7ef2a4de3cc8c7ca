// Driving the built program from outside, as a user would, on the test's X
// server: the program as a child process, the X tools (xdotool, xwininfo,
// ImageMagick's import), and where the main window's controls are on the
// screen when no window manager moves it.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Child.h"
#include "tests/support/Wait.h"

namespace clackwise::test {

QString CurrentDisplay();
// Changes to the test's environment: DISPLAY set to Display (or removed), and
// no QT_QPA_PLATFORM, since the program picks xcb itself.
TEnv ProgramEnvironment(const std::optional<QString>& Display);
// Program and Args as a TChild takes them.
std::vector<std::string> Argv(const QString& Program, const QStringList& Args);

// Runs a helper tool to its end (at most 20 s); its standard output.
QByteArray Tool(const QString& Program, const QStringList& Args,
                const QString& Display = CurrentDisplay());
QImage Screenshot();
// The first visible top-level window of that title, or of that class name.
std::optional<QString> VisibleWindow(const QString& Title,
                                     const QString& Display = CurrentDisplay());
std::optional<QString> VisibleWindowOfClass(const QString& ClassName);
// The number of pixels in Area that differ between A and B.
int Differences(const QImage& A, const QImage& B, const QRect& Area);

// The program (or a helper) in WorkDir, on Display or on none, with its
// standard error kept; a failure of the test when it does not start.
class TChildProcess : public TChild {
  public:
    TChildProcess(const QString& Program, const QStringList& Args, const QString& WorkDir,
                  const std::optional<QString>& Display = CurrentDisplay());
    // Its exit code once it ended by itself; nothing when it had to be killed.
    std::optional<int> Finish(std::chrono::milliseconds Timeout = std::chrono::seconds(15)) {
        return Wait(Timeout);
    }
};

// The main window's client area and its controls on the screen.
namespace MainWindowOnScreen {
inline const QPoint At(155, 87);
inline const QPoint CloseButtonCentre = At + QPoint(270 + 33, 204 + 12);
QRect Rate01Label();
QRect RateLabel(int Row);  // the current rate ("Mom"); 0: 1 s, 1: 10 s, 2: 1 min
QRect MaxLabel(int Row);   // 0: 1 s, 1: 10 s, 2: 1 min
}  // namespace MainWindowOnScreen

// Types Text into an xterm of its own (started in WorkDir) while the
// program's main window is on the screen, then waits until the window shows
// a tick one second after the last key, with all three maxima changed. False
// when it never shows that.
bool TypeIntoTerminalAndWaitForTheTick(const QString& WorkDir, const QString& Text);

}  // namespace clackwise::test
