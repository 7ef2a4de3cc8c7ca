// A writer of history files for the tests that watch one from outside: it
// types into a recorder on a made-up clock, one minute after another, and
// says on standard output what has been committed.
//
//   probe FOLDER FIRST_MINUTE COUNT
//     writes COUNT minutes (COUNT 0: until killed), minute i with i % 50 + 1
//     keystrokes, starting at FIRST_MINUTE (Unix seconds / 60), as machine
//     "probe"; prints "written <start> <chars>" after each commit.
//   probe --open FOLDER
//     opens the file of machine "probe" for writing (migrating a file of
//     the previous version) and prints "opened".
//   probe --fill FOLDER
//     writes minutes into a small file system until the disk is full, goes
//     on measuring, then frees the space it had filled and prints what
//     happened: "notices <n>", "queued <n>", "resumed <n>", "ok".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

using namespace clackwise::history;

namespace {

int64_t Arg(const char* Text) {
    return std::strtoll(Text, nullptr, 10);
}

// Types Chars keystrokes into minute Start and ends it with a tick in the next.
void TypeMinute(THistoryRecorder& Recorder, int64_t Start, int64_t Chars) {
    for (int64_t K = 0; K < Chars; ++K) Recorder.Keystroke(Start * 1000 + K * 59000 / Chars);
    Recorder.Sample(Start * 1000 + 59500, 60, 6, static_cast<int32_t>(Chars));
    Recorder.Sample((Start + 60) * 1000, 0, 0, 0);
}

int Fill(const std::filesystem::path& Folder) {
    // Room to free later: the file system is full before the history is.
    {
        std::ofstream Filler(Folder / "filler", std::ios::binary);
        Filler << std::string(96 * 1024, 'f');
    }
    THistoryStore Store(HistoryFileIn(Folder, "probe"));
    THistoryRecorder Recorder(
        [&](const std::vector<TMinuteRecord>& M) { return Store.Write(M, 1772400000); },
        [](int64_t) { return 0; });
    int Notices = 0;
    int64_t Minute = 1772400000 / 60;
    int Failed = 0;
    // Until the disk is full, and five minutes more of measuring after it.
    for (int i = 0; i < 100000 && Failed < 5; ++i, ++Minute) {
        TypeMinute(Recorder, Minute * 60, 40);
        if (!Store.TakeNotice().empty()) ++Notices;
        if (Recorder.Queued() > 0) ++Failed;
    }
    std::printf("notices %d\nqueued %zu\n", Notices, Recorder.Queued());
    std::filesystem::remove(Folder / "filler");
    const size_t Queued = Recorder.Queued();
    TypeMinute(Recorder, Minute * 60, 40);
    std::printf("resumed %zu\n", Recorder.Queued() == 0 ? Queued + 1 : 0);
    if (!Store.TakeNotice().empty()) ++Notices;
    std::printf("notices %d\nok\n", Notices);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--fill") return Fill(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--open") {
        THistoryStore Store(HistoryFileIn(argv[2], "probe"));
        if (!Store.Open(1772400000)) {
            std::printf("failed: %s\n", Store.TakeNotice().c_str());
            return 1;
        }
        std::printf("opened\n");
        return 0;
    }
    if (argc != 4) {
        std::fputs(
            "usage: probe FOLDER FIRST_MINUTE COUNT | probe --fill FOLDER | probe --open FOLDER\n",
            stderr);
        return 2;
    }
    THistoryStore Store(HistoryFileIn(argv[1], "probe"));
    int64_t Now = 0;
    THistoryRecorder Recorder(
        [&](const std::vector<TMinuteRecord>& Minutes) {
            if (!Store.Write(Minutes, Now)) return false;
            for (const TMinuteRecord& M : Minutes)
                std::printf("written %lld %lld\n", static_cast<long long>(M.Start),
                            static_cast<long long>(M.Chars));
            std::fflush(stdout);
            return true;
        },
        [](int64_t) { return 60; });
    const int64_t First = Arg(argv[2]);
    const int64_t Count = Arg(argv[3]);
    for (int64_t i = 0; Count == 0 || i < Count; ++i) {
        Now = (First + i) * 60;
        TypeMinute(Recorder, Now, i % 50 + 1);
    }
    Recorder.Flush();
    return 0;
}
