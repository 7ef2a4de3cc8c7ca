#include "history/HistoryCommand.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <memory>

#include "history/HistoryCsv.h"
#include "history/HistoryStore.h"
#include "history/HistoryWorker.h"
#include "platform/OwnFiles.h"

namespace clackwise::history {

namespace {

constexpr std::string_view ExportOption = "--export-history=";
constexpr std::string_view FoldOption = "--fold-history=";

// Set by SIGINT or SIGTERM while a command runs.
std::atomic<bool> StopAsked{false};
std::atomic<int> StopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void AskToStop(int Signal) {
    StopSignal.store(Signal);
    StopAsked.store(true);
}

// The handlers for the command's length.
class TStopOnSignals {
  public:
    TStopOnSignals() {
        StopAsked = false;
        StopSignal = 0;
        Int_ = std::signal(SIGINT, AskToStop);
        Term_ = std::signal(SIGTERM, AskToStop);
    }
    ~TStopOnSignals() {
        std::signal(SIGINT, Int_ == SIG_ERR ? SIG_DFL : Int_);
        std::signal(SIGTERM, Term_ == SIG_ERR ? SIG_DFL : Term_);
    }
    TStopOnSignals(const TStopOnSignals&) = delete;
    TStopOnSignals& operator=(const TStopOnSignals&) = delete;

  private:
    void (*Int_)(int) = SIG_DFL;
    void (*Term_)(int) = SIG_DFL;
};

int StoppedCode() {
    return 128 + StopSignal.load();
}

bool StartsWith(const std::string& Text, std::string_view Prefix) {
    return Text.compare(0, Prefix.size(), Prefix) == 0;
}

// The fold on this machine's file, on a worker: a stop rolls it back.
int Fold(const std::filesystem::path& File, int64_t NowSeconds, int32_t Days,
         std::string& Message) {
    struct TFold {
        std::unique_ptr<THistoryStore> Store;
        int64_t Removed = -1;
        std::string Problem;
        std::atomic<bool> Stop{false};
    };
    auto Job = std::make_shared<TFold>();
    Job->Store = std::make_unique<THistoryStore>(File);
    const int64_t Before = (FloorDiv(NowSeconds, 86400) - Days) * 86400;
    const TWorkEnd End = RunWork(
        [Job, NowSeconds, Before] {
            if (!Job->Store->Open(NowSeconds)) {
                Job->Problem = Job->Store->TakeNotice();
                return;
            }
            Job->Removed = Job->Store->FoldMinutesBefore(Before, &Job->Stop, &Job->Problem);
        },
        std::chrono::hours(24 * 365), &StopAsked);
    if (End != TWorkEnd::Done) {
        // Nothing committed: the fold's one transaction ends with the process.
        Job->Stop = true;
        Message = "--fold-history: stopped; " + Utf8(File) + " is unchanged";
        return StoppedCode();
    }
    if (Job->Removed < 0) {
        Message = "--fold-history: cannot fold " + Utf8(File) + ": " + Job->Problem;
        return StopAsked ? StoppedCode() : 1;
    }
    Message = "folded " + std::to_string(Job->Removed) + " minute rows into hours in " + Utf8(File);
    return 0;
}

}  // namespace

bool IsHistoryCommand(const std::vector<std::string>& Args) {
    for (const std::string& Arg : Args)
        if (StartsWith(Arg, ExportOption) || StartsWith(Arg, FoldOption)) return true;
    return false;
}

int RunHistoryCommand(const std::vector<std::string>& Args, const std::filesystem::path& Folder,
                      const TMachine& Machine, int64_t NowSeconds, std::string& Message) {
    bool Exporting = false, Folding = false;
    std::string ExportTo;
    std::string FoldDays;
    TCsvKind Kind = TCsvKind::Days;
    for (const std::string& Arg : Args) {
        if (StartsWith(Arg, ExportOption)) {
            Exporting = true;
            ExportTo = Arg.substr(ExportOption.size());
        } else if (StartsWith(Arg, FoldOption)) {
            Folding = true;
            FoldDays = Arg.substr(FoldOption.size());
        } else if (Arg == "--days") {
            Kind = TCsvKind::Days;
        } else if (Arg == "--minutes") {
            Kind = TCsvKind::Minutes;
        } else {
            Message = "unknown option '" + Arg + "' (see clackwise --help)";
            return 2;
        }
    }
    if (Exporting && Folding) {
        Message = "--export-history and --fold-history go one at a time";
        return 2;
    }
    const TStopOnSignals Signals;
    if (Folding) {
        int32_t Days = -1;
        const auto [End, Error] =
            std::from_chars(FoldDays.data(), FoldDays.data() + FoldDays.size(), Days);
        if (FoldDays.empty() || Error != std::errc() || End != FoldDays.data() + FoldDays.size() ||
            Days < 0 || Days > LastHistoryDay) {
            Message = "--fold-history needs a number of days, not '" + FoldDays + "'";
            return 2;
        }
        // Not yet renamed by a recording Clackwise: the previous version's name.
        std::filesystem::path File = HistoryFileIn(Folder, Machine);
        if (!FileFacts(File).Exists && !Machine.Host.empty() &&
            FileFacts(LegacyHistoryFileIn(Folder, Machine.Host)).Exists)
            File = LegacyHistoryFileIn(Folder, Machine.Host);
        if (!FileFacts(File).Exists) {
            Message = "--fold-history: no history of this machine in " + Utf8(Folder);
            return 0;
        }
        return Fold(File, NowSeconds, Days, Message);
    }
    if (ExportTo.empty()) {
        Message = "--export-history needs a file name: --export-history=FILE.csv";
        return 2;
    }
    std::string Problem;
    int Code = ExportHistory(Folder, FromUtf8(ExportTo), Kind, Problem, &StopAsked);
    if (Code != 0 && StopAsked) Code = StoppedCode();
    Message.clear();
    // Each line of it names the option it is about.
    size_t Begin = 0;
    while (Begin < Problem.size()) {
        const size_t End = Problem.find('\n', Begin);
        const std::string Line = Problem.substr(Begin, End - Begin);
        if (!Line.empty())
            Message += (Message.empty() ? "" : "\n") + std::string("--export-history: ") + Line;
        if (End == std::string::npos) break;
        Begin = End + 1;
    }
    return Code;
}

}  // namespace clackwise::history
