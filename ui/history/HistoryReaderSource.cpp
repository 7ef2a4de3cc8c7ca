#include "ui/history/HistoryReaderSource.h"

#include <algorithm>

#include "history/HistoryReader.h"

namespace clackwise {

THistoryReaderSource::THistoryReaderSource(std::filesystem::path Folder)
    : Folder_(std::move(Folder)) {}

THistoryReaderSource::~THistoryReaderSource() = default;

const history::THistoryReader& THistoryReaderSource::ReaderFor(const std::string& Machine) {
    auto It = Readers_.find(Machine);
    if (It == Readers_.end())
        It = Readers_
                 .emplace(Machine, std::make_unique<history::THistoryReader>(
                                       history::THistoryReader::Open(Folder_, Machine)))
                 .first;
    return *It->second;
}

void THistoryReaderSource::Release() {
    Readers_.clear();
    Hours_.clear();
}

std::vector<std::string> THistoryReaderSource::Machines() {
    // What was written since the window was last open.
    Release();
    const history::THistoryReader& All = ReaderFor({});
    Problems_ = All.Problems();
    return All.Machines();
}

std::vector<THistoryDay> THistoryReaderSource::Days(const std::string& Machine) {
    const history::THistoryReader& Reader = ReaderFor(Machine);
    int32_t First = 0, Last = 0;
    if (!Reader.Span(First, Last)) return {};
    std::vector<THistoryDay> Days;
    for (const history::TDayRecord& R : Reader.Days(First, Last)) {
        // The day row names the peak's UTC second but not the offset then;
        // the view finds the minute, and its clock, among the day's minutes.
        Days.push_back({R.Day,
                        R.Chars,
                        R.ActiveSeconds,
                        {R.Peak01, -1, 0},
                        {R.Peak10, -1, 0},
                        {R.Peak60, -1, 0}});
    }
    return Days;
}

THourSums THistoryReaderSource::HourSums(TDayNumber From, TDayNumber To,
                                         const std::string& Machine) {
    const auto Key = std::make_tuple(Machine, From, To);
    if (auto It = Hours_.find(Key); It != Hours_.end()) return It->second;
    const history::TWeekByHour Week = ReaderFor(Machine).WeekByHour(From, To);
    THourSums& Sums = Hours_[Key];
    for (int Weekday = 0; Weekday < 7; ++Weekday)  // the reader's week starts on Sunday
        for (int Hour = 0; Hour < 24; ++Hour)
            Sums.At((Weekday + 6) % 7, Hour) =
                Week[static_cast<size_t>(Weekday)][static_cast<size_t>(Hour)].Chars;
    return Sums;
}

std::vector<THistoryMinute> THistoryReaderSource::Minutes(TDayNumber Day,
                                                          const std::string& Machine) {
    std::vector<THistoryMinute> Minutes;
    for (const history::TMinuteRecord& R : ReaderFor(Machine).Minutes(Day)) {
        // A folded hour is spread over its minutes, its counts shared out and
        // its peaks kept, so the day is drawn over the same axis.
        const int32_t Span = std::max(R.Span, 1);
        for (int32_t M = 0; M < Span; ++M) {
            THistoryMinute Row;
            Row.Minute = R.Start / 60 + M;
            Row.UtcOffset = R.UtcOffset;
            Row.Chars = static_cast<int32_t>(R.Chars / Span + (M < R.Chars % Span ? 1 : 0));
            Row.ActiveSeconds =
                static_cast<int32_t>(R.ActiveSeconds / Span + (M < R.ActiveSeconds % Span ? 1 : 0));
            Row.Best01 = R.Peak01;
            Row.Best10 = R.Peak10;
            Row.Best60 = R.Peak60;
            Minutes.push_back(Row);
        }
    }
    return Minutes;
}

}  // namespace clackwise
