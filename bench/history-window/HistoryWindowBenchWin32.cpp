// The history window's figures with GDI's fonts, under Wine.
#include <cstdio>

#include "bench/history-window/HistoryWindowBench.h"
#include "platform/CanvasFont.h"
#include "platform/win32/WindowsWin32.h"

#include <psapi.h>

namespace {

long ResidentKb() {
    PROCESS_MEMORY_COUNTERS Counters{};
    Counters.cb = sizeof Counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &Counters, sizeof Counters)) return 0;
    return static_cast<long>(Counters.WorkingSetSize / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: history_window_bench FOLDER\n", stderr);
        return 2;
    }
    const auto Font = clackwise::MakeCanvasFont(12);
    return clackwise::RunHistoryWindowBench(argv[1], *Font, ResidentKb);
}
