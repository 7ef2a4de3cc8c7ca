#include "history/HistoryReader.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "history/Sqlite.h"

namespace clackwise::history {

namespace fs = std::filesystem;

struct THistoryReader::TFiles {
    struct TFile {
        std::string Machine;
        TDatabase Db;
    };
    std::vector<TFile> Files;
    std::vector<std::string> Problems;
};

namespace {

std::string Utf8(const fs::path& Path) {
    const std::u8string Text = Path.u8string();
    return std::string(Text.begin(), Text.end());
}

// Read-only as a reader among writers; a file that cannot take a reader's
// shared memory (another machine's, in a folder we may not write) is read
// as it lies.
TDatabase OpenForReading(const fs::path& File) {
    const std::string Path = Utf8(File);
    for (const char* Query : {"mode=ro", "mode=ro&immutable=1"}) {
        try {
            TDatabase Db(FileUri(Path, Query), SQLITE_OPEN_READONLY);
            sqlite3_busy_timeout(Db.Handle(), 2000);
            const int64_t Version = Db.QueryInt("PRAGMA user_version");
            if (Version > SchemaVersion)
                throw ESqliteError(SQLITE_ERROR, "from a newer Clackwise (schema " +
                                                     std::to_string(Version) + ")");
            if (Version < 1) throw ESqliteError(SQLITE_ERROR, "holds no history yet");
            return Db;
        } catch (const ESqliteError& Error) {
            if (Error.Primary() != SQLITE_CANTOPEN) throw;
        }
    }
    throw ESqliteError(SQLITE_CANTOPEN, "cannot be opened");
}

void MergeDay(TDayRecord& Into, const TDayRecord& Day) {
    Into.Chars += Day.Chars;
    Into.ActiveSeconds += Day.ActiveSeconds;
    const auto Peak = [](int32_t& Rate, int64_t& At, int32_t OtherRate, int64_t OtherAt) {
        if (OtherRate > Rate || (OtherRate == Rate && OtherAt < At)) {
            Rate = OtherRate;
            At = OtherAt;
        }
    };
    Peak(Into.Peak01, Into.Peak01At, Day.Peak01, Day.Peak01At);
    Peak(Into.Peak10, Into.Peak10At, Day.Peak10, Day.Peak10At);
    Peak(Into.Peak60, Into.Peak60At, Day.Peak60, Day.Peak60At);
}

void MergeMinute(TMinuteRecord& Into, const TMinuteRecord& Minute) {
    Into.Chars += Minute.Chars;
    Into.ActiveSeconds = std::min<int64_t>(int64_t{std::max(Into.Span, Minute.Span)} * 60,
                                           Into.ActiveSeconds + Minute.ActiveSeconds);
    Into.Span = std::max(Into.Span, Minute.Span);
    Into.Peak01 = std::max(Into.Peak01, Minute.Peak01);
    Into.Peak10 = std::max(Into.Peak10, Minute.Peak10);
    Into.Peak60 = std::max(Into.Peak60, Minute.Peak60);
}

TDayRecord DayRow(const TStatement& Row) {
    TDayRecord d;
    d.Day = static_cast<int32_t>(Row.Int(0));
    d.Chars = Row.Int(1);
    d.ActiveSeconds = Row.Int(2);
    d.Peak01 = static_cast<int32_t>(Row.Int(3));
    d.Peak01At = Row.Int(4);
    d.Peak10 = static_cast<int32_t>(Row.Int(5));
    d.Peak10At = Row.Int(6);
    d.Peak60 = static_cast<int32_t>(Row.Int(7));
    d.Peak60At = Row.Int(8);
    return d;
}

constexpr const char* DayColumns =
    "SELECT day, chars, active_seconds, peak01, peak01_at, peak10, peak10_at, peak60, peak60_at "
    "FROM day ";
// The minutes of local days ?1 to ?2 by their start: a local day's minutes
// start within a day of it, since offsets are at most a day.
constexpr const char* DayRange =
    "WHERE start >= (?1 - 1) * 86400 AND start < (?2 + 2) * 86400 AND day BETWEEN ?1 AND ?2";
constexpr const char* MinuteColumns =
    "SELECT start, utc_offset, span, chars, active_seconds, peak01, peak10, peak60 FROM minute ";

}  // namespace

THistoryReader::THistoryReader(std::unique_ptr<TFiles> Files) : Files_(std::move(Files)) {}
THistoryReader::THistoryReader(THistoryReader&&) noexcept = default;
THistoryReader& THistoryReader::operator=(THistoryReader&&) noexcept = default;
THistoryReader::~THistoryReader() = default;

THistoryReader THistoryReader::Open(const fs::path& Folder, const std::string& OnlyMachine) {
    auto Files = std::make_unique<TFiles>();
    std::error_code Error;
    std::vector<fs::path> Found;
    for (const auto& Entry : fs::directory_iterator(Folder, Error)) {
        const std::string Name = Entry.path().filename().string();
        if (Name.size() > 15 && Name.rfind("history-", 0) == 0 &&
            Name.compare(Name.size() - 7, 7, ".sqlite") == 0)
            Found.push_back(Entry.path());
    }
    std::sort(Found.begin(), Found.end());
    for (const fs::path& File : Found) {
        const std::string Name = File.filename().string();
        if (!OnlyMachine.empty() && Name.substr(8, Name.size() - 15) != OnlyMachine) continue;
        try {
            Files->Files.push_back({Name.substr(8, Name.size() - 15), OpenForReading(File)});
        } catch (const ESqliteError& Failure) {
            Files->Problems.push_back(Utf8(File) + ": " + Failure.what());
        }
    }
    return THistoryReader(std::move(Files));
}

std::vector<std::string> THistoryReader::Machines() const {
    std::vector<std::string> Names;
    for (const auto& File : Files_->Files) Names.push_back(File.Machine);
    return Names;
}

const std::vector<std::string>& THistoryReader::Problems() const {
    return Files_->Problems;
}

bool THistoryReader::Span(int32_t& FirstDay, int32_t& LastDay) const {
    bool Any = false;
    for (auto& File : Files_->Files) {
        try {
            TStatement Query(File.Db, "SELECT min(day), max(day), count(*) FROM day");
            if (!Query.Step() || Query.Int(2) == 0) continue;
            const auto First = static_cast<int32_t>(Query.Int(0));
            const auto Last = static_cast<int32_t>(Query.Int(1));
            FirstDay = Any ? std::min(FirstDay, First) : First;
            LastDay = Any ? std::max(LastDay, Last) : Last;
            Any = true;
        } catch (const ESqliteError&) {
        }
    }
    return Any;
}

std::vector<TDayRecord> THistoryReader::Days(int32_t FirstDay, int32_t LastDay) const {
    std::map<int32_t, TDayRecord> Merged;
    for (auto& File : Files_->Files) {
        try {
            TStatement Query(File.Db,
                             std::string(DayColumns) + "WHERE day BETWEEN ?1 AND ?2 ORDER BY day");
            Query.Bind(1, FirstDay).Bind(2, LastDay);
            while (Query.Step()) {
                const TDayRecord Day = DayRow(Query);
                auto [It, New] = Merged.try_emplace(Day.Day, Day);
                if (!New) MergeDay(It->second, Day);
            }
        } catch (const ESqliteError&) {
        }
    }
    std::vector<TDayRecord> Days;
    Days.reserve(Merged.size());
    for (const auto& [Day, Row] : Merged) Days.push_back(Row);
    return Days;
}

TWeekByHour THistoryReader::WeekByHour(int32_t FirstDay, int32_t LastDay) const {
    TWeekByHour Table{};
    for (auto& File : Files_->Files) {
        try {
            // Local time in integers; the weekday of day 0 (1970-01-01) is 4.
            TStatement Query(File.Db, R"(
SELECT (day % 7 + 11) % 7, ((start + utc_offset * 60) % 86400 + 86400) % 86400 / 3600,
       sum(chars), sum(active_seconds)
FROM minute WHERE start >= (?1 - 1) * 86400 AND start < (?2 + 2) * 86400
  AND day BETWEEN ?1 AND ?2 GROUP BY 1, 2)");
            Query.Bind(1, FirstDay).Bind(2, LastDay);
            while (Query.Step()) {
                THourSum& Cell =
                    Table[static_cast<size_t>(Query.Int(0))][static_cast<size_t>(Query.Int(1))];
                Cell.Chars += Query.Int(2);
                Cell.ActiveSeconds += Query.Int(3);
            }
        } catch (const ESqliteError&) {
        }
    }
    return Table;
}

std::vector<TMinuteRecord> THistoryReader::Minutes(int32_t Day) const {
    return Minutes(Day, Day);
}

std::vector<TMinuteRecord> THistoryReader::Minutes(int32_t FirstDay, int32_t LastDay) const {
    std::map<int64_t, TMinuteRecord> Merged;
    for (auto& File : Files_->Files) {
        try {
            TStatement Query(File.Db, std::string(MinuteColumns) + DayRange + " ORDER BY start");
            Query.Bind(1, FirstDay).Bind(2, LastDay);
            while (Query.Step()) {
                TMinuteRecord m;
                m.Start = Query.Int(0);
                m.UtcOffset = static_cast<int32_t>(Query.Int(1));
                m.Span = static_cast<int32_t>(Query.Int(2));
                m.Chars = Query.Int(3);
                m.ActiveSeconds = Query.Int(4);
                m.Peak01 = static_cast<int32_t>(Query.Int(5));
                m.Peak10 = static_cast<int32_t>(Query.Int(6));
                m.Peak60 = static_cast<int32_t>(Query.Int(7));
                auto [It, New] = Merged.try_emplace(m.Start, m);
                if (!New) MergeMinute(It->second, m);
            }
        } catch (const ESqliteError&) {
        }
    }
    std::vector<TMinuteRecord> Minutes;
    Minutes.reserve(Merged.size());
    for (const auto& [Start, Row] : Merged) Minutes.push_back(Row);
    return Minutes;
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
