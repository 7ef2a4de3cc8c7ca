#include "history/HistoryCsv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "history/HistoryFiles.h"
#include "history/HistoryWorker.h"

namespace clackwise::history {

namespace fs = std::filesystem;

namespace {

// A day's peak times are minute starts: their offset is that of their
// minute's row, or of the folded hour that now holds it.
int32_t OffsetAt(const std::map<int64_t, int32_t>& Offsets, int64_t At) {
    auto It = Offsets.upper_bound(At);
    if (It == Offsets.begin()) return It != Offsets.end() ? It->second : 0;
    return std::prev(It)->second;
}

bool Stopped(const std::atomic<bool>* Stop) {
    return Stop && Stop->load();
}

// What the export's worker and its waiter share: the temporary file, made,
// renamed and removed by one of them at a time.
struct TExport {
    std::mutex Lock;
    bool Abandoned = false;
    fs::path Temporary;
    std::string Problem;
    int Code = 1;
    std::atomic<bool> Stop{false};
};

std::string CannotWrite(const fs::path& File, int Error) {
    return "cannot write " + Utf8(File) + ": " + std::strerror(Error);
}

void Export(TExport& Job, const fs::path& Folder, const fs::path& File, TCsvKind Kind) {
    TReadOptions Options;
    Options.Stop = &Job.Stop;
    const THistoryReader Reader = THistoryReader::Open(Folder, Options);
    std::string Problem;
    for (const std::string& Line : Reader.Problems()) Problem += Line + "\n";
    std::ofstream Out;
    {
        const std::lock_guard Hold(Job.Lock);
        if (Job.Abandoned) return;
        std::random_device Random;
        Job.Temporary = fs::path(
            File.native() + fs::path(".partial-" + std::to_string(Random() % 1000000)).native());
        errno = 0;
        Out.open(Job.Temporary, std::ios::binary | std::ios::trunc);
        if (!Out) {
            Job.Problem = Problem + CannotWrite(File, errno ? errno : EIO) + "\n";
            Job.Temporary.clear();
            return;
        }
    }
    errno = 0;
    WriteHistoryCsv(Reader, Kind, Out, &Job.Stop);
    Out.close();
    const int WriteError = errno ? errno : EIO;
    const bool Written = static_cast<bool>(Out);
    // The reader's problems, from the whole read.
    Problem.clear();
    for (const std::string& Line : Reader.Problems()) Problem += Line + "\n";
    const std::lock_guard Hold(Job.Lock);
    std::error_code Error;
    // Stopped, the output may be short: it never takes the file's place.
    if (Job.Abandoned || Job.Stop) {
        fs::remove(Job.Temporary, Error);
        return;
    }
    if (!Written) {
        fs::remove(Job.Temporary, Error);
        Job.Problem = Problem + CannotWrite(File, WriteError) + "\n";
        return;
    }
    fs::rename(Job.Temporary, File, Error);
    if (Error) {
        fs::remove(Job.Temporary, Error);
        Job.Problem = Problem + "cannot write " + Utf8(File) + ": " + Error.message() + "\n";
        return;
    }
    Job.Temporary.clear();
    Job.Problem = Problem;
    Job.Code = 0;
}

}  // namespace

void WriteHistoryCsv(const THistoryReader& Reader, TCsvKind Kind, std::ostream& Out,
                     const std::atomic<bool>* Stop) {
    int32_t First = 0, Last = 0;
    const bool Any = Reader.Span(First, Last);
    if (Kind == TCsvKind::Minutes) {
        Out << "start,minutes,chars,active_seconds,peak_1s,peak_10s,peak_1min,corrections\r\n";
        if (!Any) return;
        for (const TMinuteRecord& Minute : Reader.Minutes(First, Last)) {
            Out << IsoLocalTime(Minute.Start, Minute.UtcOffset) << ',' << Minute.Span << ','
                << Minute.Chars << ',' << Minute.ActiveSeconds << ',' << Minute.Peak01 << ','
                << Minute.Peak10 << ',' << Minute.Peak60 << ',' << Minute.Corrections << "\r\n";
            if (Stopped(Stop)) return;
        }
        return;
    }
    Out << "date,chars,active_seconds,peak_1s,peak_1s_at,peak_10s,peak_10s_at,peak_1min,"
           "peak_1min_at,corrections\r\n";
    if (!Any) return;
    // Read a year at a time, so ten years never sit in memory as minutes.
    // The reader's days are in range, and the count is in 64 bits, so the
    // step never overflows.
    for (int64_t From = First; From <= Last && !Stopped(Stop); From += 366) {
        const auto Begin = static_cast<int32_t>(From);
        const auto To = static_cast<int32_t>(std::min<int64_t>(Last, From + 365));
        std::map<int64_t, int32_t> Offsets;
        for (const TMinuteRecord& Minute : Reader.Minutes(Begin, To))
            Offsets[Minute.Start] = Minute.UtcOffset;
        for (const TDayRecord& Day : Reader.Days(Begin, To)) {
            Out << IsoDate(Day.Day) << ',' << Day.Chars << ',' << Day.ActiveSeconds << ','
                << Day.Peak01 << ',' << IsoLocalTime(Day.Peak01At, OffsetAt(Offsets, Day.Peak01At))
                << ',' << Day.Peak10 << ','
                << IsoLocalTime(Day.Peak10At, OffsetAt(Offsets, Day.Peak10At)) << ',' << Day.Peak60
                << ',' << IsoLocalTime(Day.Peak60At, OffsetAt(Offsets, Day.Peak60At)) << ','
                << Day.Corrections << "\r\n";
        }
    }
}

int ExportHistory(const fs::path& Folder, const fs::path& File, TCsvKind Kind, std::string& Problem,
                  const std::atomic<bool>* Stop) {
    auto Job = std::make_shared<TExport>();
    const TWorkEnd End = RunWork([Job, Folder, File, Kind] { Export(*Job, Folder, File, Kind); },
                                 std::chrono::hours(24 * 365), Stop);
    if (End == TWorkEnd::Done) {
        Problem += Job->Problem;
        return Job->Code;
    }
    // Told to stop: whatever the worker does from here on, it leaves nothing.
    Job->Stop = true;
    const std::lock_guard Hold(Job->Lock);
    Job->Abandoned = true;
    std::error_code Error;
    if (!Job->Temporary.empty()) fs::remove(Job->Temporary, Error);
    Problem += "stopped; " + Utf8(File) + " is as it was\n";
    return 1;
}

}  // namespace clackwise::history
