#include "history/HistoryCommand.h"

#include <charconv>

#include "history/HistoryCsv.h"
#include "history/HistoryStore.h"

namespace clackwise::history {

namespace {

constexpr std::string_view ExportOption = "--export-history=";
constexpr std::string_view FoldOption = "--fold-history=";

bool StartsWith(const std::string& Text, std::string_view Prefix) {
    return Text.compare(0, Prefix.size(), Prefix) == 0;
}

}  // namespace

bool IsHistoryCommand(const std::vector<std::string>& Args) {
    for (const std::string& Arg : Args)
        if (StartsWith(Arg, ExportOption) || StartsWith(Arg, FoldOption)) return true;
    return false;
}

int RunHistoryCommand(const std::vector<std::string>& Args, const std::filesystem::path& Folder,
                      const std::string& Machine, int64_t NowSeconds, std::string& Message) {
    std::string ExportTo;
    std::string FoldDays;
    TCsvKind Kind = TCsvKind::Days;
    for (const std::string& Arg : Args) {
        if (StartsWith(Arg, ExportOption))
            ExportTo = Arg.substr(ExportOption.size());
        else if (StartsWith(Arg, FoldOption))
            FoldDays = Arg.substr(FoldOption.size());
        else if (Arg == "--days")
            Kind = TCsvKind::Days;
        else if (Arg == "--minutes")
            Kind = TCsvKind::Minutes;
        else {
            Message = "unknown option '" + Arg + "' (see clackwise --help)";
            return 2;
        }
    }
    if (!ExportTo.empty() && !FoldDays.empty()) {
        Message = "--export-history and --fold-history go one at a time";
        return 2;
    }
    if (!FoldDays.empty()) {
        int32_t Days = -1;
        const auto [End, Error] =
            std::from_chars(FoldDays.data(), FoldDays.data() + FoldDays.size(), Days);
        if (Error != std::errc() || End != FoldDays.data() + FoldDays.size() || Days < 0) {
            Message = "--fold-history needs a number of days, not '" + FoldDays + "'";
            return 2;
        }
        THistoryStore Store(HistoryFileIn(Folder, Machine));
        if (!std::filesystem::exists(Store.File())) {
            Message = "no history of this machine in " + Folder.string();
            return 0;
        }
        const int64_t Before = (FloorDiv(NowSeconds, 86400) - Days) * 86400;
        const int64_t Removed = Store.Open(NowSeconds) ? Store.FoldMinutesBefore(Before) : -1;
        if (Removed < 0) {
            Message = "cannot fold " + Store.File().string() + ": " + Store.TakeNotice();
            return 1;
        }
        Message = "folded " + std::to_string(Removed) + " minute rows into hours in " +
                  Store.File().string();
        return 0;
    }
    if (ExportTo.empty()) {
        Message = "--export-history needs a file name: --export-history=FILE.csv";
        return 2;
    }
    std::string Problem;
    const int Code = ExportHistory(Folder, std::filesystem::u8path(ExportTo), Kind, Problem);
    Message = Problem;
    if (!Message.empty() && Message.back() == '\n') Message.pop_back();
    return Code;
}

}  // namespace clackwise::history
