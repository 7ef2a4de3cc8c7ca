#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "i18n/Translate.h"

namespace clackwise::history {

namespace fs = std::filesystem;

namespace {

constexpr const char* Schema = R"(
CREATE TABLE minute (
  start INTEGER PRIMARY KEY,
  day INTEGER NOT NULL,
  utc_offset INTEGER NOT NULL,
  span INTEGER NOT NULL DEFAULT 1,
  chars INTEGER NOT NULL,
  active_seconds INTEGER NOT NULL,
  peak01 INTEGER NOT NULL,
  peak10 INTEGER NOT NULL,
  peak60 INTEGER NOT NULL,
  CHECK (start % 60 = 0 AND span IN (1, 60) AND chars >= 0
         AND active_seconds BETWEEN 0 AND span * 60
         AND peak01 >= 0 AND peak10 >= 0 AND peak60 >= 0
         AND utc_offset BETWEEN -1440 AND 1440)
) STRICT;
CREATE TABLE day (
  day INTEGER PRIMARY KEY,
  chars INTEGER NOT NULL,
  active_seconds INTEGER NOT NULL,
  peak01 INTEGER NOT NULL,
  peak01_at INTEGER NOT NULL,
  peak10 INTEGER NOT NULL,
  peak10_at INTEGER NOT NULL,
  peak60 INTEGER NOT NULL,
  peak60_at INTEGER NOT NULL,
  CHECK (chars >= 0 AND active_seconds >= 0 AND peak01 >= 0 AND peak10 >= 0 AND peak60 >= 0)
) STRICT;
PRAGMA user_version = 1;
)";

constexpr const char* UpsertMinute = R"(
INSERT INTO minute (start, day, utc_offset, span, chars, active_seconds, peak01, peak10, peak60)
VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?7, ?8)
ON CONFLICT (start) DO UPDATE SET
  chars = chars + excluded.chars,
  active_seconds = min(span * 60, active_seconds + excluded.active_seconds),
  peak01 = max(peak01, excluded.peak01),
  peak10 = max(peak10, excluded.peak10),
  peak60 = max(peak60, excluded.peak60)
RETURNING day)";

// A day row made again from its minutes, so it always equals them. A local
// day's minutes start within a day of it either way (offsets are at most
// a day), so its rows are found by their start, with no index of their own.
#define CLACKWISE_DAY_MINUTES \
    "FROM minute WHERE start >= (?1 - 1) * 86400 AND start < (?1 + 2) * 86400 AND day = ?1"
constexpr const char* RebuildDay =
    "INSERT OR REPLACE INTO day SELECT ?1, sum(chars), sum(active_seconds), "
    "max(peak01), (SELECT start " CLACKWISE_DAY_MINUTES
    " ORDER BY peak01 DESC, start LIMIT 1), "
    "max(peak10), (SELECT start " CLACKWISE_DAY_MINUTES
    " ORDER BY peak10 DESC, start LIMIT 1), "
    "max(peak60), (SELECT start " CLACKWISE_DAY_MINUTES
    " ORDER BY peak60 DESC, start LIMIT 1) " CLACKWISE_DAY_MINUTES;
#undef CLACKWISE_DAY_MINUTES

std::string SafeMachineName(const std::string& Machine) {
    std::string Name;
    for (const char c : Machine) {
        const bool Plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        Name += Plain ? c : '_';
    }
    if (Name.empty() || Name.front() == '.') Name.insert(0, "machine");
    return Name;
}

fs::path WithSuffix(const fs::path& File, const std::string& Suffix) {
    return fs::path(File.native() + fs::path(Suffix).native());
}

std::string Utf8(const fs::path& Path) {
    const std::u8string Text = Path.u8string();
    return std::string(Text.begin(), Text.end());
}

// "<stem>-YYYY-MM-DD.sqlite": a backup of this file, not of a machine whose
// name only starts the same.
bool IsBackupOf(const fs::path& Candidate, const std::string& Stem) {
    const std::string Name = Candidate.filename().string();
    return Name.size() == Stem.size() + 1 + 10 + 7 && Name.rfind(Stem + "-", 0) == 0 &&
           Name.compare(Name.size() - 7, 7, ".sqlite") == 0;
}

bool IsCorruption(const ESqliteError& Error) {
    return Error.Primary() == SQLITE_CORRUPT || Error.Primary() == SQLITE_NOTADB;
}

}  // namespace

fs::path HistoryFileIn(const fs::path& Folder, const std::string& Machine) {
    return Folder / fs::path("history-" + SafeMachineName(Machine) + ".sqlite");
}

THistoryStore::THistoryStore(fs::path File) : File_(std::move(File)) {}

THistoryStore::~THistoryStore() {
    Close();
}

void THistoryStore::Close() {
    Db_.Close();
}

void THistoryStore::Fault(const std::string& Key, const std::string& Text) {
    if (Key == FaultKey_) return;
    FaultKey_ = Key;
    Notice_ = Text;
}

std::string THistoryStore::TakeNotice() {
    return std::exchange(Notice_, std::string());
}

bool THistoryStore::Open(int64_t NowSeconds) {
    if (Db_.IsOpen()) return true;
    if (Paused_) return false;
    std::error_code Error;
    // No data folder known: never the current directory instead.
    if (File_.parent_path().empty() || File_.is_relative()) {
        Fault("folder", Tr("Clackwise findet keinen Ordner für den Verlauf; er wird nicht "
                           "aufgezeichnet."));
        return false;
    }
    fs::create_directories(File_.parent_path(), Error);
    if (Error) {
        Fault("folder", TrFormat("Der Ordner %s für den Verlauf kann nicht angelegt werden (%s). "
                                 "Clackwise misst weiter und versucht es jede Minute wieder.",
                                 {Utf8(File_.parent_path()), Error.message()}));
        return false;
    }
    try {
        return OpenChecked();
    } catch (const ESqliteError& Failure) {
        Db_.Close();
        if (!IsCorruption(Failure)) {
            Fault("open",
                  TrFormat("Die Verlaufsdatei %s kann nicht geöffnet werden (%s). Clackwise "
                           "misst weiter und versucht es jede Minute wieder.",
                           {Utf8(File_), Failure.what()}));
            return false;
        }
    }
    // Corrupt: kept aside for whoever wants to rescue it, and a fresh file
    // started, once; a fresh file that fails too is a fault like any other.
    MoveAside(NowSeconds);
    try {
        return OpenChecked();
    } catch (const ESqliteError& Failure) {
        Db_.Close();
        Fault("open", TrFormat("Die Verlaufsdatei %s kann nicht angelegt werden (%s).",
                               {Utf8(File_), Failure.what()}));
        return false;
    }
}

bool THistoryStore::OpenChecked() {
    Db_ = TDatabase(FileUri(Utf8(File_)), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_busy_timeout(Db_.Handle(), 10000);
    // Nothing is written before the version and the contents are known good:
    // even switching to WAL changes the file.
    const int64_t Version = Db_.QueryInt("PRAGMA user_version");
    if (Version > SchemaVersion) {
        Db_.Close();
        Paused_ = true;
        Fault("newer", TrFormat("Die Verlaufsdatei %s stammt von einer neueren Clackwise-Version. "
                                "Sie bleibt unverändert; der Verlauf wird nicht aufgezeichnet, "
                                "bis Clackwise erneuert ist.",
                                Utf8(File_)));
        return false;
    }
    if (Version > 0 || Db_.QueryInt("PRAGMA page_count") > 0) {
        const std::string Check = Db_.QueryText("PRAGMA quick_check");
        if (Check != "ok") throw ESqliteError(SQLITE_CORRUPT, "quick_check: " + Check);
    }
    if (sqlite3_db_readonly(Db_.Handle(), "main") == 1) {
        Db_.Close();
        Fault("readonly", TrFormat("Die Verlaufsdatei %s ist schreibgeschützt. Clackwise misst "
                                   "weiter und zeichnet wieder auf, sobald sie beschreibbar ist.",
                                   Utf8(File_)));
        return false;
    }
    Db_.Exec("PRAGMA journal_mode = WAL");
    Db_.Exec("PRAGMA synchronous = FULL");
    if (Version == 0) {
        // Another writer may make the schema at the same moment: the check
        // and the schema go in one write transaction.
        Db_.Exec("BEGIN IMMEDIATE");
        try {
            if (Db_.QueryInt("PRAGMA user_version") == 0) Db_.Exec(Schema);
            Db_.Exec("COMMIT");
        } catch (...) {
            if (sqlite3_get_autocommit(Db_.Handle()) == 0)
                sqlite3_exec(Db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    return true;
}

void THistoryStore::MoveAside(int64_t NowSeconds) {
    Db_.Close();
    const std::string Date = IsoDate(static_cast<int32_t>(FloorDiv(NowSeconds, 86400)));
    fs::path Aside = WithSuffix(File_, ".corrupt-" + Date);
    for (int n = 2; fs::exists(Aside); ++n)
        Aside = WithSuffix(File_, ".corrupt-" + Date + "-" + std::to_string(n));
    std::error_code Error;
    fs::rename(File_, Aside, Error);
    // The WAL belongs to the file it was written for; the shared memory is
    // made again from it.
    fs::rename(WithSuffix(File_, "-wal"), WithSuffix(Aside, "-wal"), Error);
    fs::remove(WithSuffix(File_, "-shm"), Error);
    Fault("corrupt", TrFormat("Die Verlaufsdatei war beschädigt. Sie liegt jetzt als %s "
                              "daneben, und ein neuer Verlauf wurde begonnen.",
                              Utf8(Aside)));
}

void THistoryStore::WriteTransaction(const std::vector<TMinuteRecord>& Minutes) {
    Db_.Exec("BEGIN IMMEDIATE");
    std::set<int64_t> Days;
    {
        TStatement Upsert(Db_, UpsertMinute);
        for (const TMinuteRecord& m : Minutes) {
            Upsert.Bind(1, m.Start)
                .Bind(2, LocalDay(m.Start, m.UtcOffset))
                .Bind(3, m.UtcOffset)
                .Bind(4, m.Chars)
                .Bind(5, m.ActiveSeconds)
                .Bind(6, m.Peak01)
                .Bind(7, m.Peak10)
                .Bind(8, m.Peak60);
            if (Upsert.Step()) Days.insert(Upsert.Int(0));
            Upsert.Run();
            Upsert.Reset();
        }
        TStatement Day(Db_, RebuildDay);
        for (const int64_t d : Days) {
            Day.Bind(1, d).Run();
            Day.Reset();
        }
    }
    Db_.Exec("COMMIT");
}

bool THistoryStore::Write(const std::vector<TMinuteRecord>& Minutes, int64_t NowSeconds) {
    if (Paused_) return false;
    if (!Open(NowSeconds)) return false;
    if (Minutes.empty()) return true;
    try {
        WriteTransaction(Minutes);
    } catch (const ESqliteError& Failure) {
        if (Db_.IsOpen() && sqlite3_get_autocommit(Db_.Handle()) == 0)
            sqlite3_exec(Db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        switch (Failure.Primary()) {
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                // Another writer held the file past the timeout: the next
                // minute tries again; nothing to tell.
                break;
            case SQLITE_FULL:
                Fault("full",
                      Tr("Der Verlauf kann nicht gespeichert werden: der Datenträger ist voll. "
                         "Clackwise misst weiter und speichert den Verlauf, sobald wieder Platz "
                         "ist."));
                break;
            default:
                // Checked again, and moved aside if corrupt, at the next open.
                Db_.Close();
                Fault("write",
                      TrFormat("Der Verlauf kann nicht nach %s geschrieben werden (%s). Clackwise "
                               "misst weiter und versucht es jede Minute wieder.",
                               {Utf8(File_), Failure.what()}));
                break;
        }
        return false;
    }
    Recovered();
    return true;
}

bool THistoryStore::BackupIfDue(int64_t NowSeconds) {
    const int32_t Today = static_cast<int32_t>(FloorDiv(NowSeconds, 86400));
    if (Today == LastBackupDay_ || !Db_.IsOpen()) return false;
    LastBackupDay_ = Today;
    const fs::path Folder = File_.parent_path() / "backups";
    const std::string Stem = File_.stem().string();
    const fs::path Copy = Folder / (Stem + "-" + IsoDate(Today) + ".sqlite");
    std::error_code Error;
    if (fs::exists(Copy, Error)) return false;
    fs::create_directories(Folder, Error);
    const fs::path Partial = WithSuffix(Copy, ".partial");
    fs::remove(Partial, Error);
    try {
        TStatement Vacuum(Db_, "VACUUM INTO ?1");
        Vacuum.Bind(1, Utf8(Partial)).Run();
    } catch (const ESqliteError&) {
        fs::remove(Partial, Error);
        return false;
    }
    fs::rename(Partial, Copy, Error);
    if (Error) return false;
    // The names sort by date; the oldest go.
    std::vector<fs::path> Copies;
    for (const auto& Entry : fs::directory_iterator(Folder, Error)) {
        if (IsBackupOf(Entry.path(), Stem)) Copies.push_back(Entry.path());
    }
    std::sort(Copies.begin(), Copies.end());
    for (size_t i = 0; i + BackupsKept < Copies.size(); ++i) fs::remove(Copies[i], Error);
    return true;
}

int64_t THistoryStore::FoldMinutesBefore(int64_t BeforeSeconds) {
    if (!Db_.IsOpen()) return -1;
    try {
        Db_.Exec("BEGIN IMMEDIATE");
        TStatement Fold(Db_, R"(
CREATE TEMP TABLE fold AS
SELECT min(start) AS start, day, utc_offset, sum(chars) AS chars,
       min(3600, sum(active_seconds)) AS active_seconds,
       max(peak01) AS peak01, max(peak10) AS peak10, max(peak60) AS peak60
FROM minute WHERE span = 1 AND start < ?1
GROUP BY day, utc_offset, (start + utc_offset * 60) / 3600)");
        Fold.Bind(1, BeforeSeconds).Run();
        TStatement Remove(Db_, "DELETE FROM minute WHERE span = 1 AND start < ?1");
        Remove.Bind(1, BeforeSeconds).Run();
        const int64_t Removed = sqlite3_changes(Db_.Handle());
        Db_.Exec(R"(
INSERT INTO minute (start, day, utc_offset, span, chars, active_seconds, peak01, peak10, peak60)
SELECT start, day, utc_offset, 60, chars, active_seconds, peak01, peak10, peak60 FROM temp.fold;
DROP TABLE temp.fold;)");
        const int64_t Added = sqlite3_changes(Db_.Handle());
        Db_.Exec("COMMIT");
        return Removed - Added;
    } catch (const ESqliteError&) {
        if (sqlite3_get_autocommit(Db_.Handle()) == 0)
            sqlite3_exec(Db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(Db_.Handle(), "DROP TABLE IF EXISTS temp.fold", nullptr, nullptr, nullptr);
        return -1;
    }
}

bool THistoryStore::Delete() {
    Close();
    std::error_code Error;
    bool Gone = true;
    for (const char* Suffix : {"", "-wal", "-shm"}) {
        fs::remove(WithSuffix(File_, Suffix), Error);
        if (Error) Gone = false;
    }
    const fs::path Folder = File_.parent_path() / "backups";
    const std::string Stem = File_.stem().string();
    for (const auto& Entry : fs::directory_iterator(Folder, Error))
        if (IsBackupOf(Entry.path(), Stem)) fs::remove(Entry.path(), Error);
    LastBackupDay_ = -1;
    return Gone && !fs::exists(File_, Error);
}

}  // namespace clackwise::history
