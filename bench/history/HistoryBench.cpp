// The typing history's costs, printed: recording a typed minute, opening
// and reading ten years of synthetic history (six typing hours a day, 1.3
// million minute rows), the file's size, the daily backup. Figures only;
// nothing is asserted.
//
//   history_bench [FOLDER]   (FOLDER: where the files go; a temporary one
//                             under the build tree by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

using namespace clackwise::history;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double CpuMs() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
}

struct TTimed {
    double WallMs;
    double CpuMs;
};

TTimed Time(const std::function<void()>& Work) {
    const double Cpu = CpuMs();
    const auto Start = Clock::now();
    Work();
    return {std::chrono::duration<double, std::milli>(Clock::now() - Start).count(), CpuMs() - Cpu};
}

// Median of Runs timings.
TTimed Median(int Runs, const std::function<void()>& Work) {
    std::vector<TTimed> All;
    for (int i = 0; i < Runs; ++i) All.push_back(Time(Work));
    std::sort(All.begin(), All.end(), [](auto A, auto B) { return A.WallMs < B.WallMs; });
    return All[All.size() / 2];
}

void Row(const char* What, TTimed T, const char* Note = "") {
    std::printf("  %-58s %10.3f ms wall %10.3f ms CPU  %s\n", What, T.WallMs, T.CpuMs, Note);
}

constexpr int32_t Offset = 60;
constexpr int64_t FirstDay = 20454 - 3650;  // ten years up to 2026-01-01

// Six typing hours a day (09:00-12:00 and 13:00-16:00 local), each minute a
// little different, so the pages hold what real rows would.
std::vector<TMinuteRecord> SyntheticDay(int64_t Day) {
    std::vector<TMinuteRecord> Minutes;
    Minutes.reserve(360);
    for (int M = 0; M < 360; ++M) {
        const int64_t LocalMinute = (M < 180 ? 9 * 60 : 13 * 60 - 180) + M;
        const int64_t Start = Day * 86400 + LocalMinute * 60 - Offset * 60;
        const int32_t Chars = static_cast<int32_t>(80 + (Day * 7 + M * 13) % 240);
        Minutes.push_back(
            {Start, Offset, 1, Chars, 20 + (M * 7) % 41, Chars * 3 + 60, Chars * 2, Chars});
    }
    return Minutes;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path Folder =
        argc > 1 ? fs::path(argv[1]) : fs::path(CLACKWISE_BENCH_SCRATCH) / "history-bench";
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    const fs::path File = HistoryFileIn(Folder, "bench");
    std::printf("Typing history (SQLite %s), files in %s\n", sqlite3_libversion(),
                Folder.string().c_str());

    // Ten years written a day per transaction, as days end.
    {
        THistoryStore Store(File);
        const TTimed Fill = Time([&] {
            for (int64_t D = 0; D < 3650; ++D) Store.Write(SyntheticDay(FirstDay + D), 0);
        });
        Row("writing ten years (3650 days, 1,314,000 minute rows)", Fill);
    }
    std::error_code Error;
    std::printf("  %-58s %10.1f MB (%lld bytes)\n",
                "file size, ten years of six typing hours a day",
                static_cast<double>(fs::file_size(File, Error)) / 1e6,
                static_cast<long long>(fs::file_size(File, Error)));

    std::printf("\nRecording, on the ten-year file:\n");
    {
        THistoryStore Store(File);
        Row("opening it (quick_check included)", Time([&] { Store.Open(0); }));
        int64_t Minute = (FirstDay + 3650) * 1440 + 600;
        THistoryRecorder Recorder(
            [&](const std::vector<TMinuteRecord>& M) { return Store.Write(M, 0); },
            [](int64_t) { return Offset; });
        // One typed minute: 300 keystrokes, 60 ticks, then the write with its
        // day row (synchronous=FULL: one fsync).
        const auto TypedMinute = [&] {
            const int64_t Ms = Minute * 60000;
            for (int K = 0; K < 300; ++K) Recorder.Keystroke(Ms + K * 200);
            for (int S = 1; S <= 60; ++S) Recorder.Sample(Ms + S * 1000 - 1, 300, 280, 260);
            ++Minute;
            Recorder.Sample(Minute * 60000, 0, 0, 0);
        };
        for (int i = 0; i < 5; ++i) TypedMinute();  // a warm day row
        Row("one typed minute: 300 keys, 60 ticks, its write (median of 60)",
            Median(60, TypedMinute), "per typed minute");
        const auto KeysOnly = [&] {
            const int64_t Ms = (Minute + 100000) * 60000;
            for (int K = 0; K < 300; ++K) Recorder.Keystroke(Ms + K * 200);
            for (int S = 1; S <= 59; ++S) Recorder.Sample(Ms + S * 1000, 300, 280, 260);
        };
        Row("of it in memory: 300 keys and 59 ticks (median of 60)", Median(60, KeysOnly));
        Recorder.Discard();
        Row("daily backup (VACUUM INTO)", Time([&] { Store.BackupIfDue(int64_t{86400} * 30000); }));
    }

    std::printf("\nReading ten years for a window (one machine's file):\n");
    const int32_t Last = static_cast<int32_t>(FirstDay + 3649);
    THistoryReader Reader = THistoryReader::Open(Folder);
    Row("opening the folder", Time([&] { Reader = THistoryReader::Open(Folder); }));
    size_t Rows = 0;
    Row("day table, ten years (3650 rows)",
        Median(9, [&] { Rows = Reader.Days(static_cast<int32_t>(FirstDay), Last).size(); }));
    Row("day table, a year", Median(9, [&] { Rows = Reader.Days(Last - 364, Last).size(); }));
    Row("week by hour, a week", Median(9, [&] { Reader.WeekByHour(Last - 6, Last); }));
    Row("week by hour, a year", Median(5, [&] { Reader.WeekByHour(Last - 364, Last); }));
    Row("week by hour, ten years (1.3 M minute rows)",
        Median(3, [&] { Reader.WeekByHour(static_cast<int32_t>(FirstDay), Last); }));
    Row("one day's minutes (360 rows)", Median(9, [&] { Rows = Reader.Minutes(Last).size(); }));
    Row("personal bests", Median(9, [&] { Reader.Bests(); }));

    // A second machine's ten years beside it: the window reads both.
    fs::copy_file(File, HistoryFileIn(Folder, "bench-laptop"));
    Reader = THistoryReader::Open(Folder);
    std::printf("\nTwo machines' files, ten years each:\n");
    Row("day table, ten years",
        Median(9, [&] { Rows = Reader.Days(static_cast<int32_t>(FirstDay), Last).size(); }));
    Row("week by hour, a year", Median(5, [&] { Reader.WeekByHour(Last - 364, Last); }));
    (void)Rows;
    fs::remove_all(Folder);
    return 0;
}
