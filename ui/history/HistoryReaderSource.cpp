#include "ui/history/HistoryReaderSource.h"

#include <algorithm>
#include <stdexcept>

#include "history/HistoryFiles.h"
#include "history/HistoryReader.h"
#include "history/HistoryWorker.h"

namespace clackwise {

THistoryReaderSource::THistoryReaderSource(std::filesystem::path Folder)
    : Folder_(std::move(Folder)) {}

THistoryReaderSource::~THistoryReaderSource() = default;

void THistoryReaderSource::Read(const std::string& Machine,
                                std::function<void(const history::THistoryReader&)> Read) {
    // The worker holds the reader, and the result, for as long as it runs.
    auto Slot = std::make_shared<TReader>();
    if (auto It = Readers_.find(Machine); It != Readers_.end()) *Slot = It->second;
    auto Opening = std::make_shared<std::atomic<bool>>(*Slot == nullptr);
    history::TReadOptions Options;
    Options.OnlyMachine = Machine;
    Options.LeaveOut = LeftBehind_;
    const history::TWorkEnd End = history::RunWork(
        [Slot, Opening, Folder = Folder_, Options, Read = std::move(Read)] {
            if (*Slot == nullptr)
                *Slot = std::make_shared<history::THistoryReader>(
                    history::THistoryReader::Open(Folder, Options));
            Opening->store(false);
            Read(**Slot);
        },
        ReadLimit);
    if (End == history::TWorkEnd::Done) {
        Readers_[Machine] = *Slot;
        return;
    }
    // Left behind: the file it is on is named, and not opened again.
    std::string File = *Slot && !Opening->load() ? (*Slot)->Reading() : std::string();
    if (File.empty()) File = history::Utf8(Folder_);
    LeftBehind_.push_back(history::FromUtf8(File));
    Problems_.push_back(File + ": did not answer within " +
                        std::to_string(ReadLimit.count() / 1000) + " s; left out");
    Readers_.clear();
    Hours_.clear();
    throw std::runtime_error(Problems_.back());
}

void THistoryReaderSource::Release() {
    Readers_.clear();
    Hours_.clear();
}

std::vector<std::string> THistoryReaderSource::Machines() {
    // What was written since the window was last open.
    Release();
    // What the worker fills is its own: it may outlive this call.
    auto Found = std::make_shared<std::pair<std::vector<std::string>, std::vector<std::string>>>();
    Read({}, [Found](const history::THistoryReader& All) {
        *Found = {All.Machines(), All.Problems()};
    });
    Problems_ = Found->second;
    return Found->first;
}

std::vector<THistoryDay> THistoryReaderSource::Days(const std::string& Machine) {
    auto Rows = std::make_shared<std::vector<history::TDayRecord>>();
    Read(Machine, [Rows](const history::THistoryReader& Reader) {
        int32_t First = 0, Last = 0;
        if (Reader.Span(First, Last)) *Rows = Reader.Days(First, Last);
    });
    std::vector<THistoryDay> Days;
    for (const history::TDayRecord& R : *Rows) {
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
    auto Week = std::make_shared<history::TWeekByHour>();
    Read(Machine, [Week, From, To](const history::THistoryReader& Reader) {
        *Week = Reader.WeekByHour(From, To);
    });
    THourSums& Sums = Hours_[Key];
    for (int Weekday = 0; Weekday < 7; ++Weekday)  // the reader's week starts on Sunday
        for (int Hour = 0; Hour < 24; ++Hour)
            Sums.At((Weekday + 6) % 7, Hour) =
                (*Week)[static_cast<size_t>(Weekday)][static_cast<size_t>(Hour)].Chars;
    return Sums;
}

std::vector<THistoryMinute> THistoryReaderSource::Minutes(TDayNumber Day,
                                                          const std::string& Machine) {
    auto Rows = std::make_shared<std::vector<history::TMinuteRecord>>();
    Read(Machine,
         [Rows, Day](const history::THistoryReader& Reader) { *Rows = Reader.Minutes(Day); });
    std::vector<THistoryMinute> Minutes;
    for (const history::TMinuteRecord& R : *Rows) {
        // A folded hour is spread over its minutes, its counts shared out and
        // its peaks kept, so the day is drawn over the same axis.
        const int32_t Span = std::clamp(R.Span, 1, 60);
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
