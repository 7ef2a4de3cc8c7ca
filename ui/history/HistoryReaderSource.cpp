#include "ui/history/HistoryReaderSource.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "history/HistoryFiles.h"
#include "history/HistoryReader.h"
#include "history/HistoryWorker.h"

namespace clackwise {

// The callback, shared with workers that may outlive the source.
struct THistoryReaderSource::TReadEnd {
    std::mutex Lock;
    std::function<void()> Call;
};

// A reader with the flag that stops its statements, which it needs for as
// long as it lives.
struct THistoryReaderSource::TOpened {
    std::atomic<bool> Stop{false};
    std::optional<history::THistoryReader> Reader;
};

// One read: the worker fills it, the GUI thread takes it in once Ended.
struct THistoryReaderSource::TFlight {
    std::string Key, Machine;
    uint64_t Generation = 0;
    std::mutex Lock;
    TReader Reader;
    std::string Opening;  // the file being opened while Reader is null
    bool Ended = false;
    history::TWorkEnd End = history::TWorkEnd::Done;
    std::any Answer;
    std::string Failure;             // the read threw
    std::string Abandoned;           // the file it was on when it was left behind
    std::vector<std::string> Broke;  // the reader's problems that came up during the read
};

THistoryReaderSource::THistoryReaderSource(std::filesystem::path Folder,
                                           std::chrono::milliseconds Limit)
    : Folder_(std::move(Folder)), Limit_(Limit), ReadEnd_(std::make_shared<TReadEnd>()) {}

THistoryReaderSource::~THistoryReaderSource() {
    SetReadEnd(nullptr);
    if (Flight_) {
        const std::lock_guard Hold(Flight_->Lock);
        if (Flight_->Reader) Flight_->Reader->Stop = true;
    }
}

void THistoryReaderSource::SetReadEnd(std::function<void()> ReadEnd) {
    const std::lock_guard Hold(ReadEnd_->Lock);
    ReadEnd_->Call = std::move(ReadEnd);
}

void THistoryReaderSource::Start(const std::string& Key, const std::string& Machine, TWork Work) {
    auto Flight = std::make_shared<TFlight>();
    Flight->Key = Key;
    Flight->Machine = Machine;
    Flight->Generation = Generation_;
    if (auto It = Readers_.find(Machine); It != Readers_.end()) Flight->Reader = It->second;
    history::TReadOptions Options;
    Options.OnlyMachine = Machine;
    Options.LeaveOut = LeftBehind_;
    for (const auto& [File, Why] : Broken_) Options.LeaveOut.push_back(File);
    Options.Opening = [Flight = Flight.get()](const std::string& Path) {
        const std::lock_guard Hold(Flight->Lock);
        Flight->Opening = Path;
    };
    Flight_ = Flight;
    std::thread([Flight, Folder = Folder_, Options, Work = std::move(Work), Limit = Limit_,
                 ReadEnd = ReadEnd_] {
        history::TWorkEnd End = history::TWorkEnd::Done;
        std::string Failure;
        try {
            End = history::RunWork(
                [Flight, Folder, Options, Work] {
                    TReader Reader;
                    {
                        const std::lock_guard Hold(Flight->Lock);
                        Reader = Flight->Reader;
                    }
                    if (!Reader) {
                        auto Opened = std::make_shared<TOpened>();
                        history::TReadOptions With = Options;
                        With.Stop = &Opened->Stop;
                        Opened->Reader.emplace(history::THistoryReader::Open(Folder, With));
                        const std::lock_guard Hold(Flight->Lock);
                        Reader = Flight->Reader = Opened;
                    }
                    const size_t Before = Reader->Reader->Problems().size();
                    std::any Answer = Work(*Reader->Reader);
                    const std::vector<std::string>& After = Reader->Reader->Problems();
                    const std::lock_guard Hold(Flight->Lock);
                    Flight->Answer = std::move(Answer);
                    Flight->Broke.assign(After.begin() + static_cast<ptrdiff_t>(Before),
                                         After.end());
                },
                Limit);
        } catch (const std::exception& Error) {
            Failure = *Error.what() ? Error.what() : "cannot be read";
        }
        {
            const std::lock_guard Hold(Flight->Lock);
            if (End != history::TWorkEnd::Done) {
                // Named by the file it is on; it goes on, or hangs, alone.
                Flight->Abandoned =
                    Flight->Reader ? Flight->Reader->Reader->Reading() : Flight->Opening;
                if (Flight->Reader) Flight->Reader->Stop = true;
            }
            Flight->Ended = true;
            Flight->End = End;
            Flight->Failure = Failure;
        }
        const std::lock_guard Hold(ReadEnd->Lock);
        if (ReadEnd->Call) ReadEnd->Call();
    }).detach();
}

void THistoryReaderSource::Settle() {
    if (!Flight_) return;
    const std::shared_ptr<TFlight> Flight = Flight_;
    const std::lock_guard Hold(Flight->Lock);
    if (!Flight->Ended) return;
    Flight_.reset();
    if (Flight->End != history::TWorkEnd::Done) {
        const bool Known = !Flight->Abandoned.empty();
        const std::string File = Known ? Flight->Abandoned : history::Utf8(Folder_);
        LeftBehind_.push_back(history::FromUtf8(File));
        Abandoned_.push_back(File + ": did not answer within " + std::to_string(Limit_.count()) +
                             " ms; left out");
        GatherProblems();
        // What was read so far counted that file: it is read again without.
        Readers_.clear();
        Answers_.clear();
        ++Revision_;
        // With no file to blame there is nothing to leave out: the question fails.
        if (!Known) Failures_[Flight->Key] = Abandoned_.back();
        return;
    }
    if (Flight->Generation != Generation_) return;
    if (!Flight->Broke.empty()) {
        // A file failed in the middle: what was read before still counted
        // it. Everything is read again without it, so no figure mixes the two.
        const std::string Prefix = history::Utf8(Folder_);
        for (const std::string& Line : Flight->Broke) {
            const size_t Colon = Line.find(": ", Prefix.size());
            Broken_[history::FromUtf8(Line.substr(0, Colon))] = Line;
        }
        GatherProblems();
        Readers_.clear();
        Answers_.clear();
        Failures_.clear();
        ++Revision_;
        return;
    }
    if (!Flight->Failure.empty()) {
        Failures_[Flight->Key] = Flight->Failure;
        return;
    }
    Readers_[Flight->Machine] = Flight->Reader;
    Answers_[Flight->Key] = Flight->Answer;
}

std::any THistoryReaderSource::Ask(const std::string& Key, const std::string& Machine, TWork Work) {
    Settle();
    if (auto It = Answers_.find(Key); It != Answers_.end()) return It->second;
    if (auto It = Failures_.find(Key); It != Failures_.end()) throw std::runtime_error(It->second);
    if (!Flight_) Start(Key, Machine, std::move(Work));
    throw THistoryPending();
}

void THistoryReaderSource::GatherProblems() {
    // A file left behind or broken is named once, by why it was.
    Problems_.clear();
    const auto LeftOut = [](const std::string& Problem, const std::filesystem::path& File) {
        return Problem.rfind(history::Utf8(File) + ": did not answer", 0) == 0;
    };
    for (const std::string& Problem : ReaderProblems_)
        if (std::none_of(LeftBehind_.begin(), LeftBehind_.end(),
                         [&](const auto& File) { return LeftOut(Problem, File); }) &&
            std::none_of(Broken_.begin(), Broken_.end(),
                         [&](const auto& B) { return LeftOut(Problem, B.first); }))
            Problems_.push_back(Problem);
    for (const auto& [File, Why] : Broken_)
        if (std::find(Problems_.begin(), Problems_.end(), Why) == Problems_.end())
            Problems_.push_back(Why);
    Problems_.insert(Problems_.end(), Abandoned_.begin(), Abandoned_.end());
}

uint64_t THistoryReaderSource::Revision() {
    Settle();
    return Revision_;
}

bool THistoryReaderSource::Concerns(std::string_view Name) {
    // The log is where a writer's minutes are until they are checkpointed;
    // the shared memory changes with every read, ours too, and says nothing.
    constexpr std::string_view Log = "-wal";
    if (Name.size() > Log.size() && Name.substr(Name.size() - Log.size()) == Log)
        Name.remove_suffix(Log.size());
    return history::ClassifyFileName(Name).Kind != history::TFileNameKind::Unrelated;
}

void THistoryReaderSource::Changed() {
    // A broken file may have been mended (synced again): it is tried again.
    Broken_.clear();
    Release();
    GatherProblems();
    ++Revision_;
}

void THistoryReaderSource::Release() {
    ++Generation_;
    MachinesTaken_ = false;
    Readers_.clear();
    Answers_.clear();
    Failures_.clear();
}

std::vector<std::string> THistoryReaderSource::Machines() {
    // Asked again once answered: what was written since.
    if (MachinesTaken_) Release();
    using TFound = std::pair<std::vector<std::string>, std::vector<std::string>>;
    const auto Found = std::any_cast<TFound>(Ask("machines", {}, [](const auto& All) {
        return std::any(TFound{All.Machines(), All.Problems()});
    }));
    MachinesTaken_ = true;
    ReaderProblems_ = Found.second;
    GatherProblems();
    return Found.first;
}

std::vector<TDayRecord> THistoryReaderSource::Days(const std::string& Machine) {
    return std::any_cast<std::vector<TDayRecord>>(
        Ask("days\n" + Machine, Machine, [](const history::THistoryReader& Reader) {
            // Each peak with its minute's offset, as the reader found it.
            std::vector<TDayRecord> Days;
            int32_t First = 0, Last = 0;
            if (Reader.Span(First, Last)) Days = Reader.Days(First, Last);
            return std::any(std::move(Days));
        }));
}

THourSums THistoryReaderSource::HourSums(TDayNumber From, TDayNumber To,
                                         const std::string& Machine) {
    // Kept while the window is open: going back to a range costs nothing (a
    // file of the previous schema is a scan of every minute row).
    const std::string Key =
        "hours\n" + Machine + "\n" + std::to_string(From) + "\n" + std::to_string(To);
    return std::any_cast<THourSums>(
        Ask(Key, Machine, [From, To](const history::THistoryReader& Reader) {
            const history::TWeekByHour Week = Reader.WeekByHour(From, To);
            THourSums Sums;
            for (int Weekday = 0; Weekday < 7; ++Weekday)
                for (int Hour = 0; Hour < 24; ++Hour)
                    Sums.At(Weekday, Hour) =
                        Week[static_cast<size_t>(Weekday)][static_cast<size_t>(Hour)].Chars;
            return std::any(Sums);
        }));
}

std::vector<TMinuteRecord> THistoryReaderSource::Minutes(TDayNumber Day,
                                                         const std::string& Machine) {
    const std::string Key = "minutes\n" + Machine + "\n" + std::to_string(Day);
    return std::any_cast<std::vector<TMinuteRecord>>(
        Ask(Key, Machine, [Day](const history::THistoryReader& Reader) {
            std::vector<TMinuteRecord> Minutes;
            for (const history::TMinuteRecord& Folded : Reader.Minutes(Day)) {
                // A folded hour is spread over its minutes, its counts shared
                // out and its peaks kept, so the day is drawn over the same axis.
                const int32_t Span = std::clamp(Folded.Span, 1, 60);
                const auto Share = [Span](int64_t Count, int32_t Minute) {
                    return Count / Span + (Minute < Count % Span ? 1 : 0);
                };
                for (int32_t Minute = 0; Minute < Span; ++Minute) {
                    TMinuteRecord Row = Folded;
                    Row.Start = Folded.Start + int64_t{Minute} * 60;
                    Row.Span = 1;
                    Row.Chars = Share(Folded.Chars, Minute);
                    Row.ActiveSeconds = Share(Folded.ActiveSeconds, Minute);
                    Row.Corrections = Share(Folded.Corrections, Minute);
                    Minutes.push_back(Row);
                }
            }
            return std::any(std::move(Minutes));
        }));
}

}  // namespace clackwise
