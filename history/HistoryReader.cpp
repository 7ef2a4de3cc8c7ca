#include "history/HistoryReader.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "history/HistoryFiles.h"
#include "history/HistorySchema.h"
#include "history/Sqlite.h"
#include "platform/OwnFiles.h"

namespace clackwise::history {

namespace fs = std::filesystem;

struct THistoryReader::TFiles {
    struct TFile {
        std::string Machine;
        std::string Path;
        TDatabase Db;
        // Version 2 and later: the hour table and the corrections columns
        // are there and were checked.
        bool Current = false;
        bool Failed = false;
    };
    std::vector<TFile> Files;
    std::vector<std::string> Problems;
    mutable std::mutex ReadingLock;
    std::string Reading;

    // Runs Read on every file still good, each into a result of its own
    // that joins the others only when the file's read is complete.
    template <typename TResult, typename TRead, typename TJoin>
    void ForEach(TRead Read, TJoin Join) {
        for (TFile& File : Files) {
            if (File.Failed) continue;
            SetReading(File.Path);
            try {
                TResult Result{};
                Read(File, Result);
                Join(Result);
            } catch (const ESqliteError& Failure) {
                // Left out from here on, and said why.
                File.Failed = true;
                File.Db.Close();
                Problems.push_back(File.Path + ": " + Why(Failure));
            }
        }
        SetReading({});
    }

    void SetReading(const std::string& Path) {
        const std::lock_guard Hold(ReadingLock);
        Reading = Path;
    }

    static std::string Why(const ESqliteError& Failure) {
        if (Failure.Stopped())
            return "stopped: a read took more work than any history needs, or was cancelled";
        return Failure.what();
    }
};

namespace {

// The writes of another Clackwise are seen as a reader among writers; a
// file that cannot take a reader's shared memory (another machine's, in a
// folder we may not write) is read as it lies.
TDatabase OpenForReading(const std::string& Path, const TReadOptions& Options, int64_t& Version) {
    for (const char* Query : {"mode=ro", "mode=ro&immutable=1"}) {
        try {
            TDatabase Db(FileUri(Path, Query), TAccess::Read, true);
            Db.Defend(true, Options.WorkBudget, Options.Stop);
            Db.BusyTimeout(2000);
            Version = Db.QueryInt("PRAGMA user_version");
            if (Version > SchemaVersion)
                throw ESqliteError::Refused("from a newer Clackwise (schema " +
                                            std::to_string(Version) + ")");
            if (Version < 1) throw ESqliteError::Refused("holds no history yet");
            CheckHistorySchema(Db, Version);
            return Db;
        } catch (const ESqliteError& Error) {
            if (!Error.CannotOpen()) throw;
        }
    }
    throw ESqliteError::Refused("cannot be opened");
}

// Why a file by a history's name is not opened; "" when it may be.
std::string Refusal(const fs::path& File) {
    const TFileFacts Facts = FileFacts(File);
    if (Facts.Link) return "a link; the history never follows one";
    if (!Facts.Regular) return "not a regular file (a folder, FIFO, socket or device); not read";
    if (!Facts.Mine) return "owned by another user; not read";
    for (const char* Beside : {"-wal", "-shm"}) {
        const TFileFacts Log = FileFacts(fs::path(File.native() + fs::path(Beside).native()));
        if (Log.Exists && (!Log.Regular || !Log.Mine))
            return std::string("its ") + Beside + " is not a regular file of this user; not read";
    }
    return {};
}

// Rows out of range are a problem of their file, said once at open; the
// queries leave them out. The day rows are few; of the minute rows only the
// start is checked here, by the primary key.
std::string OutOfRange(TDatabase& Db, bool Current) {
    const std::string Corrections = Current ? std::string(" AND ") + PlausibleCorrections : "";
    const int64_t Days = Db.QueryInt(std::string("SELECT count(*) FROM day WHERE (") +
                                     PlausibleDay + Corrections + ") IS NOT 1") +
                         (Current ? Db.QueryInt(std::string("SELECT count(*) FROM hour WHERE (") +
                                                PlausibleHour + Corrections + ") IS NOT 1")
                                  : 0);
    const int64_t Minutes =
        Db.QueryInt("SELECT count(*) FROM minute WHERE start < 0 OR start > 32503679940");
    if (Days == 0 && Minutes == 0) return {};
    return std::to_string(Days + Minutes) +
           " rows outside the years 1970 to 2999 or with impossible counts, left out";
}

// The offset of the minute row (or folded hour) that holds the time in
// Column: the last row that starts by then, one look-up on the minute
// table's key; NULL where that row ends before it.
std::string OffsetOfMinute(const char* Column) {
    return std::string(
               "(SELECT utc_offset FROM minute WHERE start = (SELECT max(start) FROM "
               "minute WHERE start <= ") +
           Column + ") AND start + span * 60 > " + Column + ")";
}

TDayRecord DayRow(const TStatement& Row) {
    TDayRecord Day;
    Day.Day = static_cast<int32_t>(Row.Int(0));
    Day.Chars = Row.Int(1);
    Day.ActiveSeconds = Row.Int(2);
    Day.Peak01 = static_cast<int32_t>(Row.Int(3));
    Day.Peak01At = Row.Int(4);
    Day.Peak10 = static_cast<int32_t>(Row.Int(5));
    Day.Peak10At = Row.Int(6);
    Day.Peak60 = static_cast<int32_t>(Row.Int(7));
    Day.Peak60At = Row.Int(8);
    Day.Corrections = Row.Int(9);
    for (auto [Column, Offset] :
         {std::pair{10, &Day.Peak01Offset}, std::pair{11, &Day.Peak10Offset},
          std::pair{12, &Day.Peak60Offset}})
        if (!Row.IsNull(Column)) *Offset = static_cast<int32_t>(Row.Int(Column));
    return Day;
}

TMinuteRecord MinuteRow(const TStatement& Row) {
    TMinuteRecord Minute;
    Minute.Start = Row.Int(0);
    Minute.UtcOffset = static_cast<int32_t>(Row.Int(1));
    Minute.Span = static_cast<int32_t>(Row.Int(2));
    Minute.Chars = Row.Int(3);
    Minute.ActiveSeconds = Row.Int(4);
    Minute.Peak01 = static_cast<int32_t>(Row.Int(5));
    Minute.Peak10 = static_cast<int32_t>(Row.Int(6));
    Minute.Peak60 = static_cast<int32_t>(Row.Int(7));
    Minute.Corrections = Row.Int(8);
    return Minute;
}

std::string And(const char* A, const char* B) {
    return std::string("(") + A + ") AND (" + B + ")";
}

// A file of the previous version has no corrections: it reads 0 for them.
const char* CorrectionsOf(const THistoryReader::TFiles::TFile& File) {
    return File.Current ? "corrections" : "0";
}
std::string AndCorrections(const THistoryReader::TFiles::TFile& File) {
    return File.Current ? std::string(" AND (") + PlausibleCorrections + ")" : "";
}

int32_t ClampDay(int32_t Day) {
    return std::clamp(Day, FirstHistoryDay, LastHistoryDay);
}

// Every good file's rows of the query Sql(File), with the days FirstDay and
// LastDay bound as ?1 and ?2, each made by Row; the rows of two files with
// the same Key are added together. In the order of Key.
template <typename TRecord, typename TKey, typename TSql>
std::vector<TRecord> MergedRows(THistoryReader::TFiles& Files, const TSql& Sql, int32_t FirstDay,
                                int32_t LastDay, TRecord (*Row)(const TStatement&),
                                TKey TRecord::*Key) {
    std::map<TKey, TRecord> Merged;
    Files.ForEach<std::vector<TRecord>>(
        [&](THistoryReader::TFiles::TFile& File, std::vector<TRecord>& Rows) {
            TStatement Query(File.Db, Sql(File));
            Query.Bind(1, ClampDay(FirstDay)).Bind(2, ClampDay(LastDay));
            while (Query.Step()) Rows.push_back(Row(Query));
        },
        [&](const std::vector<TRecord>& Rows) {
            for (const TRecord& Record : Rows) {
                auto [It, New] = Merged.try_emplace(Record.*Key, Record);
                if (!New) AddInto(It->second, Record);
            }
        });
    std::vector<TRecord> Result;
    Result.reserve(Merged.size());
    for (const auto& [At, Record] : Merged) Result.push_back(Record);
    return Result;
}

// The names Machines() gives: the label, and where two files share it, the
// start of the id (or "old" for the previous version's name).
std::vector<std::string> DisplayNames(const std::vector<TMachine>& Machines) {
    std::map<std::string, int> Uses;
    for (const TMachine& Machine : Machines) ++Uses[Machine.Label];
    std::vector<std::string> Names;
    for (const TMachine& Machine : Machines)
        Names.push_back(Uses[Machine.Label] == 1
                            ? Machine.Label
                            : Machine.Label + " (" +
                                  (Machine.Id.empty() ? "old" : Machine.Id.substr(0, 6)) + ")");
    return Names;
}

}  // namespace

THistoryReader::THistoryReader(std::unique_ptr<TFiles> Files) : Files_(std::move(Files)) {}
THistoryReader::THistoryReader(THistoryReader&&) noexcept = default;
THistoryReader& THistoryReader::operator=(THistoryReader&&) noexcept = default;
THistoryReader::~THistoryReader() = default;

THistoryReader THistoryReader::Open(const fs::path& Folder, const std::string& OnlyMachine) {
    TReadOptions Options;
    Options.OnlyMachine = OnlyMachine;
    return Open(Folder, Options);
}

THistoryReader THistoryReader::Open(const fs::path& Folder, const TReadOptions& Options) {
    auto Files = std::make_unique<TFiles>();
    std::error_code Error;
    std::vector<std::pair<fs::path, TMachine>> Found;
    for (const auto& Entry : fs::directory_iterator(Folder, Error)) {
        const TFileName Name = ClassifyFileName(Utf8(Entry.path().filename()));
        const std::string Path = Utf8(Entry.path());
        if (Name.Kind == TFileNameKind::History)
            Found.emplace_back(Entry.path(), Name.Machine);
        else if (Name.Kind == TFileNameKind::Conflict)
            Files->Problems.push_back(
                Path +
                ": a sync conflict (a copy made when two computers changed one file); "
                "not counted, since its minutes are in the other copy too");
        else if (Name.Kind == TFileNameKind::Foreign)
            Files->Problems.push_back(Path + ": not a name Clackwise gives its files; not read");
    }
    std::sort(Found.begin(), Found.end(),
              [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TMachine> Machines;
    for (const auto& [File, Machine] : Found) Machines.push_back(Machine);
    const std::vector<std::string> Names = DisplayNames(Machines);
    for (size_t i = 0; i < Found.size(); ++i) {
        const fs::path& File = Found[i].first;
        if (!Options.OnlyMachine.empty() && Names[i] != Options.OnlyMachine) continue;
        if (!Options.OnlyFile.empty() && File.filename() != Options.OnlyFile.filename()) continue;
        const std::string Path = Utf8(File);
        if (std::find(Options.LeaveOut.begin(), Options.LeaveOut.end(), File) !=
            Options.LeaveOut.end()) {
            Files->Problems.push_back(Path + ": did not answer in time before; left out");
            continue;
        }
        if (const std::string Why = Refusal(File); !Why.empty()) {
            Files->Problems.push_back(Path + ": " + Why);
            continue;
        }
        Files->SetReading(Path);
        if (Options.Opening) Options.Opening(Path);
        try {
            int64_t Version = 0;
            TDatabase Db = OpenForReading(Path, Options, Version);
            const bool Current = Version >= 2;
            if (const std::string Rows = OutOfRange(Db, Current); !Rows.empty())
                Files->Problems.push_back(Path + ": " + Rows);
            Files->Files.push_back({Names[i], Path, std::move(Db), Current});
        } catch (const ESqliteError& Failure) {
            Files->Problems.push_back(Path + ": " + TFiles::Why(Failure));
        }
    }
    Files->SetReading({});
    return THistoryReader(std::move(Files));
}

std::vector<std::string> THistoryReader::Machines() const {
    std::vector<std::string> Names;
    for (const auto& File : Files_->Files)
        if (!File.Failed) Names.push_back(File.Machine);
    return Names;
}

const std::vector<std::string>& THistoryReader::Problems() const {
    return Files_->Problems;
}

std::string THistoryReader::Reading() const {
    const std::lock_guard Hold(Files_->ReadingLock);
    return Files_->Reading;
}

bool THistoryReader::Span(int32_t& FirstDay, int32_t& LastDay) const {
    struct TSpan {
        bool Any = false;
        int32_t First = 0, Last = 0;
    };
    TSpan All;
    Files_->ForEach<TSpan>(
        [](TFiles::TFile& File, TSpan& Span) {
            TStatement Query(
                File.Db,
                std::string("SELECT min(day), max(day), count(*) FROM day WHERE ") + PlausibleDay);
            if (!Query.Step() || Query.Int(2) == 0) return;
            Span = {true, static_cast<int32_t>(Query.Int(0)), static_cast<int32_t>(Query.Int(1))};
        },
        [&](const TSpan& Span) {
            if (!Span.Any) return;
            All.First = All.Any ? std::min(All.First, Span.First) : Span.First;
            All.Last = All.Any ? std::max(All.Last, Span.Last) : Span.Last;
            All.Any = true;
        });
    if (All.Any) {
        FirstDay = All.First;
        LastDay = All.Last;
    }
    return All.Any;
}

std::vector<TDayRecord> THistoryReader::Days(int32_t FirstDay, int32_t LastDay) const {
    const auto Sql = [](const TFiles::TFile& File) {
        return std::string(
                   "SELECT day, chars, active_seconds, peak01, peak01_at, "
                   "peak10, peak10_at, peak60, peak60_at, ") +
               CorrectionsOf(File) + ", " + OffsetOfMinute("peak01_at") + ", " +
               OffsetOfMinute("peak10_at") + ", " + OffsetOfMinute("peak60_at") +
               " FROM day WHERE " + And("day BETWEEN ?1 AND ?2", PlausibleDay) +
               AndCorrections(File) + " ORDER BY day";
    };
    return MergedRows(*Files_, Sql, FirstDay, LastDay, &DayRow, &TDayRecord::Day);
}

TWeekByHour THistoryReader::WeekByHour(int32_t FirstDay, int32_t LastDay) const {
    TWeekByHour Table{};
    Files_->ForEach<TWeekByHour>(
        [&](TFiles::TFile& File, TWeekByHour& Week) {
            // The weekday of day 0 (1970-01-01) is 4. A file of the previous
            // version, which only its own writer may migrate, is summed from
            // its minutes: slower, the same sums.
            const std::string Sums =
                File.Current ? std::string(
                                   "SELECT (day % 7 + 11) % 7, hour, sum(chars), "
                                   "sum(active_seconds), sum(corrections) FROM hour WHERE ") +
                                   And("day BETWEEN ?1 AND ?2", PlausibleHour) +
                                   AndCorrections(File) + " GROUP BY 1, 2"
                             : std::string("SELECT (day % 7 + 11) % 7, ") + LocalHourOfMinute +
                                   ", sum(chars), sum(active_seconds), 0 FROM minute WHERE " +
                                   And(MinutesOfDays, PlausibleMinute) + " GROUP BY 1, 2";
            TStatement Query(File.Db, Sums);
            Query.Bind(1, ClampDay(FirstDay)).Bind(2, ClampDay(LastDay));
            while (Query.Step()) {
                THourSum& Cell =
                    Week[static_cast<size_t>(Query.Int(0))][static_cast<size_t>(Query.Int(1))];
                Cell.Chars += Query.Int(2);
                Cell.ActiveSeconds += Query.Int(3);
                Cell.Corrections += Query.Int(4);
            }
        },
        [&](const TWeekByHour& Week) {
            for (size_t Day = 0; Day < 7; ++Day)
                for (size_t Hour = 0; Hour < 24; ++Hour) {
                    Table[Day][Hour].Chars += Week[Day][Hour].Chars;
                    Table[Day][Hour].ActiveSeconds += Week[Day][Hour].ActiveSeconds;
                    Table[Day][Hour].Corrections += Week[Day][Hour].Corrections;
                }
        });
    return Table;
}

std::vector<TMinuteRecord> THistoryReader::Minutes(int32_t Day) const {
    return Minutes(Day, Day);
}

std::vector<TMinuteRecord> THistoryReader::Minutes(int32_t FirstDay, int32_t LastDay) const {
    const auto Sql = [](const TFiles::TFile& File) {
        return std::string(
                   "SELECT start, utc_offset, span, chars, active_seconds, "
                   "peak01, peak10, peak60, ") +
               CorrectionsOf(File) + " FROM minute WHERE " + And(MinutesOfDays, PlausibleMinute) +
               AndCorrections(File) + " ORDER BY start";
    };
    return MergedRows(*Files_, Sql, FirstDay, LastDay, &MinuteRow, &TMinuteRecord::Start);
}

TPersonalBests THistoryReader::Bests() const {
    TPersonalBests Bests;
    const auto Better = [](TBest& Best, int32_t Rate, int64_t At, int32_t Day) {
        if (Rate > Best.Rate || (Rate == Best.Rate && Rate > 0 && At < Best.At))
            Best = {Rate, At, Day};
    };
    int32_t First = 0, Last = 0;
    if (!Span(First, Last)) return Bests;
    for (const TDayRecord& Day : Days(First, Last)) {
        Better(Bests.Peak01, Day.Peak01, Day.Peak01At, Day.Day);
        Better(Bests.Peak10, Day.Peak10, Day.Peak10At, Day.Day);
        Better(Bests.Peak60, Day.Peak60, Day.Peak60At, Day.Day);
        if (Day.Chars > Bests.BusiestDayChars) {
            Bests.BusiestDayChars = Day.Chars;
            Bests.BusiestDay = Day.Day;
        }
    }
    return Bests;
}

}  // namespace clackwise::history
