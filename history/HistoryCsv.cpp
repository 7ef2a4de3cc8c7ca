#include "history/HistoryCsv.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

namespace clackwise::history {

namespace {

// A day's peak times are minute starts: their offset is that of their
// minute's row, or of the folded hour that now holds it.
int32_t OffsetAt(const std::map<int64_t, int32_t>& Offsets, int64_t At) {
    auto It = Offsets.upper_bound(At);
    if (It == Offsets.begin()) return It != Offsets.end() ? It->second : 0;
    return std::prev(It)->second;
}

}  // namespace

void WriteHistoryCsv(const THistoryReader& Reader, TCsvKind Kind, std::ostream& Out) {
    int32_t First = 0, Last = 0;
    const bool Any = Reader.Span(First, Last);
    if (Kind == TCsvKind::Minutes) {
        Out << "start,minutes,chars,active_seconds,peak_1s,peak_10s,peak_1min\r\n";
        if (!Any) return;
        for (const TMinuteRecord& m : Reader.Minutes(First, Last))
            Out << IsoLocalTime(m.Start, m.UtcOffset) << ',' << m.Span << ',' << m.Chars << ','
                << m.ActiveSeconds << ',' << m.Peak01 << ',' << m.Peak10 << ',' << m.Peak60
                << "\r\n";
        return;
    }
    Out << "date,chars,active_seconds,peak_1s,peak_1s_at,peak_10s,peak_10s_at,peak_1min,"
           "peak_1min_at\r\n";
    if (!Any) return;
    // Read a year at a time, so ten years never sit in memory as minutes.
    for (int32_t From = First; From <= Last; From += 366) {
        const int32_t To = std::min(Last, From + 365);
        std::map<int64_t, int32_t> Offsets;
        for (const TMinuteRecord& m : Reader.Minutes(From, To)) Offsets[m.Start] = m.UtcOffset;
        for (const TDayRecord& d : Reader.Days(From, To)) {
            Out << IsoDate(d.Day) << ',' << d.Chars << ',' << d.ActiveSeconds << ',' << d.Peak01
                << ',' << IsoLocalTime(d.Peak01At, OffsetAt(Offsets, d.Peak01At)) << ',' << d.Peak10
                << ',' << IsoLocalTime(d.Peak10At, OffsetAt(Offsets, d.Peak10At)) << ',' << d.Peak60
                << ',' << IsoLocalTime(d.Peak60At, OffsetAt(Offsets, d.Peak60At)) << "\r\n";
        }
    }
}

int ExportHistory(const std::filesystem::path& Folder, const std::filesystem::path& File,
                  TCsvKind Kind, std::string& Problem) {
    const THistoryReader Reader = THistoryReader::Open(Folder);
    for (const std::string& Line : Reader.Problems()) Problem += Line + "\n";
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    if (!Out) {
        Problem += "cannot write " + File.string() + "\n";
        return 1;
    }
    WriteHistoryCsv(Reader, Kind, Out);
    Out.close();
    if (!Out) {
        Problem += "cannot write " + File.string() + "\n";
        return 1;
    }
    return 0;
}

}  // namespace clackwise::history
