// The history window's figures with Qt's fonts, and the Qt window itself
// from Open() to its first paint, on Qt's offscreen platform.
#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/history-window/HistoryWindowBench.h"
#include "platform/CanvasFont.h"
#include "ui/history/HistoryReaderSource.h"
#include "ui/history/HistoryWindowView.h"
#include "ui/qt/HistoryWindowQt.h"

namespace {

long ResidentKb() {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmRSS:", 0) == 0) return std::atol(Line.c_str() + 6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: history_window_bench FOLDER\n", stderr);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication App(argc, argv);
    const auto Font = clackwise::MakeCanvasFont(12);
    const int Code = clackwise::RunHistoryWindowBench(argv[1], *Font, ResidentKb);
    if (Code != 0) return Code;

    // The window reads on the source's worker; its read ends come through
    // the event loop, which runs here until the window has all it wants.
    clackwise::TFreshHours Source(argv[1]);
    Source.Fresh();
    const auto Settle = [](clackwise::THistoryWindowQt& Window) {
        while (Window.View().Waiting() || Window.View().ReadsPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const long Before = ResidentKb();
    const double First = clackwise::BestMs(1, [&] {
        clackwise::THistoryWindowQt Window(Source, {});
        Window.Open();
        Settle(Window);
        Window.Canvas()->grab();  // its paint, now
        Window.close();
    });
    clackwise::THistoryWindowQt Window(Source, {});
    const double Again = clackwise::BestMs(5, [&] {
        Window.Open();
        Settle(Window);
        Window.Canvas()->grab();
        Window.close();
    });
    Window.Open();
    Settle(Window);
    Window.Canvas()->grab();
    std::printf("| Qt window: made, opened and painted, complete | %.1f |\n", First);
    std::printf("| Qt window: opened again and painted, complete, best of 5 | %.1f |\n", Again);
    // Each range chosen in the window, to its complete paint, the best of 3.
    const char* const Names[] = {"4 weeks", "3 months", "a year", "all time"};
    for (int Range = 0; Range < 4; ++Range) {
        double Best = 1e300;
        for (int Run = 0; Run < 3; ++Run) {
            Window.RangeChoice()->setCurrentIndex(Range == 0 ? 1 : 0);
            Settle(Window);
            Source.Fresh();
            Best = std::min(Best, clackwise::BestMs(1, [&] {
                                Window.RangeChoice()->setCurrentIndex(Range);
                                Settle(Window);
                                Window.Canvas()->grab();
                            }));
        }
        std::printf(
            "| Qt window: choose %s, to its complete paint, best of 3 (target <= 100) | %.1f |\n",
            Names[Range], Best);
    }
    std::printf("memory added by the open Qt window: %ld KiB\n", ResidentKb() - Before);
    return 0;
}
