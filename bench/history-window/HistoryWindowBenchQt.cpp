// The history window's figures with Qt's fonts, and the Qt window itself
// from Open() to its first paint, on Qt's offscreen platform.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/history-window/HistoryWindowBench.h"
#include "platform/CanvasFont.h"
#include "ui/history/HistoryReaderSource.h"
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

    clackwise::THistoryReaderSource Source(argv[1]);
    const long Before = ResidentKb();
    const double First = clackwise::BestMs(1, [&] {
        clackwise::THistoryWindowQt Window(Source, {});
        Window.Open();
        Window.Canvas()->grab();  // its paint, now
    });
    clackwise::THistoryWindowQt Window(Source, {});
    const double Again = clackwise::BestMs(5, [&] {
        Window.Open();
        Window.Canvas()->grab();
        Window.close();
    });
    Window.Open();
    Window.Canvas()->grab();
    std::printf("| Qt window: made, opened and painted | %.1f |\n", First);
    std::printf("| Qt window: opened again and painted, best of 5 | %.1f |\n", Again);
    std::printf("memory added by the open Qt window: %ld KiB\n", ResidentKb() - Before);
    return 0;
}
