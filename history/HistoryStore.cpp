#include "history/HistoryStore.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "history/HistorySchema.h"
#include "i18n/Translate.h"
#include "platform/OwnFiles.h"

namespace clackwise::history {

namespace fs = std::filesystem;

namespace {

constexpr const char* UpsertMinute = R"(
INSERT INTO minute (start, day, utc_offset, span, chars, active_seconds, peak01, peak10, peak60,
                    corrections)
VALUES (?1, ?2, ?3, 1, ?4, ?5, ?6, ?7, ?8, ?9)
ON CONFLICT (start) DO UPDATE SET
  chars = chars + excluded.chars,
  corrections = corrections + excluded.corrections,
  active_seconds = min(span * 60, active_seconds + excluded.active_seconds),
  peak01 = max(peak01, excluded.peak01),
  peak10 = max(peak10, excluded.peak10),
  peak60 = max(peak60, excluded.peak60)
RETURNING day)";

// A day row made again from its minutes, so it always equals them.
std::string RebuildDay() {
    const std::string Minutes = std::string("FROM minute WHERE ") + MinutesOfDays;
    const auto PeakAt = [&](const char* Peak) {
        return "(SELECT start " + Minutes + " ORDER BY " + Peak + " DESC, start LIMIT 1)";
    };
    return "INSERT OR REPLACE INTO day (day, chars, active_seconds, peak01, peak01_at, peak10, "
           "peak10_at, peak60, peak60_at, corrections) SELECT ?1, sum(chars), "
           "sum(active_seconds), max(peak01), " +
           PeakAt("peak01") + ", max(peak10), " + PeakAt("peak10") + ", max(peak60), " +
           PeakAt("peak60") + ", sum(corrections) " + Minutes;
}

fs::path WithSuffix(const fs::path& File, const std::string& Suffix) {
    return fs::path(File.native() + fs::path(Suffix).native());
}

}  // namespace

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
    // No data folder known: never the current directory instead.
    if (File_.parent_path().empty() || File_.is_relative()) {
        Fault("folder", Tr("Clackwise findet keinen Ordner für den Verlauf; er wird nicht "
                           "aufgezeichnet."));
        return false;
    }
    if (std::string Why; !CreatePrivateFolder(File_.parent_path(), Why)) {
        Fault("folder", TrFormat("Der Ordner %s für den Verlauf kann nicht angelegt werden (%s). "
                                 "Clackwise misst weiter und versucht es jede Minute wieder.",
                                 {Utf8(File_.parent_path()), Why}));
        return false;
    }
    if (!Trusted()) return false;
    try {
        return OpenChecked();
    } catch (const ESqliteError& Failure) {
        Db_.Close();
        if (!Failure.Corrupt()) {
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
        return Trusted() && OpenChecked();
    } catch (const ESqliteError& Failure) {
        Db_.Close();
        Fault("open", TrFormat("Die Verlaufsdatei %s kann nicht angelegt werden (%s).",
                               {Utf8(File_), Failure.what()}));
        return false;
    }
}

// The file and its WAL and shared memory (which SQLite makes with the main
// file's mode) are this user's regular files, or absent; an absent file is
// made here, private. Modes wider than private are narrowed.
bool THistoryStore::Trusted() {
    for (const char* Suffix : {"", "-wal", "-shm"}) {
        const fs::path Path = WithSuffix(File_, Suffix);
        const TFileFacts Facts = FileFacts(Path);
        if (!Facts.Exists) continue;
        if (!Facts.Regular || !Facts.Mine) {
            Fault("foreign", TrFormat("%s ist keine Datei, die Clackwise angelegt hat (ein Link, "
                                      "eine fremde oder keine gewöhnliche Datei). Clackwise "
                                      "schreibt nicht hinein und misst weiter.",
                                      Utf8(Path)));
            return false;
        }
        std::string Why;
        if (!Facts.Private && !MakePrivate(Path, Why))
            Fault("mode", TrFormat("Die Rechte von %s können nicht eingeschränkt werden (%s).",
                                   {Utf8(Path), Why}));
    }
    if (!FileFacts(File_).Exists) {
        std::string Why;
        if (!CreatePrivateFile(File_, Why) && FileFacts(File_).Exists == false) {
            Fault("open", TrFormat("Die Verlaufsdatei %s kann nicht angelegt werden (%s).",
                                   {Utf8(File_), Why}));
            return false;
        }
    }
    return true;
}

bool THistoryStore::OpenChecked() {
    // Through no link: the folder as it really is, the file itself never a link.
    std::error_code Error;
    const fs::path Folder = fs::canonical(File_.parent_path(), Error);
    const fs::path Real = Error ? File_ : Folder / File_.filename();
    Db_ = TDatabase(FileUri(Utf8(Real)), TAccess::Write, true);
    Db_.Defend(false);
    Db_.BusyTimeout(10000);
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
        if (Check != "ok") throw ESqliteError::NotAHistory("quick_check: " + Check);
        if (Version > 0) CheckHistorySchema(Db_, Version);
    }
    if (Db_.ReadOnly()) {
        Db_.Close();
        Fault("readonly", TrFormat("Die Verlaufsdatei %s ist schreibgeschützt. Clackwise misst "
                                   "weiter und zeichnet wieder auf, sobald sie beschreibbar ist.",
                                   Utf8(File_)));
        return false;
    }
    Db_.Exec("PRAGMA journal_mode = WAL");
    Db_.Exec("PRAGMA synchronous = FULL");
    if (Version < SchemaVersion) {
        // A new file, or one of the previous version (its hour rows built
        // once from its minutes). Another writer may do the same at the
        // same moment: the check and the change go in one write
        // transaction, and a failure leaves the file as it was.
        TTransaction Schema(Db_);
        MigrateHistorySchema(Db_, Db_.QueryInt("PRAGMA user_version"));
        Schema.Commit();
    }
    return true;
}

void THistoryStore::MoveAside(int64_t NowSeconds) {
    Db_.Close();
    const std::string Date = IsoDate(static_cast<int32_t>(FloorDiv(NowSeconds, 86400)));
    fs::path Aside = WithSuffix(File_, ".corrupt-" + Date);
    for (int Number = 2; fs::exists(Aside); ++Number)
        Aside = WithSuffix(File_, ".corrupt-" + Date + "-" + std::to_string(Number));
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
    TTransaction Write(Db_);
    std::set<int64_t> Days;
    {
        TStatement Upsert(Db_, UpsertMinute);
        for (const TMinuteRecord& Minute : Minutes) {
            Upsert.Bind(1, Minute.Start)
                .Bind(2, LocalDay(Minute.Start, Minute.UtcOffset))
                .Bind(3, Minute.UtcOffset)
                .Bind(4, Minute.Chars)
                .Bind(5, Minute.ActiveSeconds)
                .Bind(6, Minute.Peak01)
                .Bind(7, Minute.Peak10)
                .Bind(8, Minute.Peak60)
                .Bind(9, Minute.Corrections);
            if (Upsert.Step()) Days.insert(Upsert.Int(0));
            Upsert.Run();
            Upsert.Reset();
        }
        TStatement Day(Db_, RebuildDay());
        for (const int64_t ChangedDay : Days) {
            Day.Bind(1, ChangedDay).Bind(2, ChangedDay).Run();
            Day.Reset();
            RebuildHours(Db_, ChangedDay, ChangedDay);
        }
    }
    Write.Commit();
}

bool THistoryStore::Write(const std::vector<TMinuteRecord>& Minutes, int64_t NowSeconds) {
    if (Paused_) return false;
    if (!Open(NowSeconds)) return false;
    // A clock gone wild dates minutes no one typed in: they are left out.
    std::vector<TMinuteRecord> Plausible;
    Plausible.reserve(Minutes.size());
    for (const TMinuteRecord& Minute : Minutes)
        if (IsPlausible(Minute)) Plausible.push_back(Minute);
    if (Plausible.size() != Minutes.size())
        Fault("clock", Tr("Die Uhr dieses Computers zeigt ein unmögliches Datum (vor 1970 oder "
                          "nach 2999); die Minuten dieser Zeit werden nicht gespeichert."));
    if (Plausible.empty()) return true;
    try {
        WriteTransaction(Plausible);
    } catch (const ESqliteError& Failure) {
        if (Failure.Busy()) {
            // Another writer held the file past the timeout: the next
            // minute tries again; nothing to tell.
        } else if (Failure.Full()) {
            Fault("full", Tr("Der Verlauf kann nicht gespeichert werden: der Datenträger ist voll. "
                             "Clackwise misst weiter und speichert den Verlauf, sobald wieder "
                             "Platz ist."));
        } else {
            // Checked again, and moved aside if corrupt, at the next open.
            Db_.Close();
            Fault("write",
                  TrFormat("Der Verlauf kann nicht nach %s geschrieben werden (%s). Clackwise "
                           "misst weiter und versucht es jede Minute wieder.",
                           {Utf8(File_), Failure.what()}));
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
    const fs::path Folder = BackupFolderOf(File_);
    const fs::path Copy = BackupFileOf(File_, Today);
    std::error_code Error;
    if (fs::exists(Copy, Error)) return false;
    std::string Why;
    if (!CreatePrivateFolder(Folder, Why)) return false;
    // Made empty and private first: VACUUM INTO writes into it with its mode.
    const fs::path Partial = WithSuffix(Copy, ".partial");
    fs::remove(Partial, Error);
    if (!CreatePrivateFile(Partial, Why)) return false;
    try {
        TStatement Vacuum(Db_, "VACUUM INTO ?1");
        Vacuum.Bind(1, Utf8(Partial)).Run();
    } catch (const ESqliteError&) {
        fs::remove(Partial, Error);
        return false;
    }
    fs::rename(Partial, Copy, Error);
    if (Error) return false;
    // The names sort by date; the oldest go. The others are kept private.
    std::vector<fs::path> Copies;
    for (const auto& Entry : fs::directory_iterator(Folder, Error)) {
        if (IsBackupOf(Entry.path(), File_)) Copies.push_back(Entry.path());
    }
    std::sort(Copies.begin(), Copies.end());
    for (size_t i = 0; i < Copies.size(); ++i) {
        if (i + BackupsKept < Copies.size())
            fs::remove(Copies[i], Error);
        else if (const TFileFacts Facts = FileFacts(Copies[i]);
                 Facts.Regular && Facts.Mine && !Facts.Private)
            MakePrivate(Copies[i], Why);
    }
    return true;
}

int64_t THistoryStore::FoldMinutesBefore(int64_t BeforeSeconds, const std::atomic<bool>* Stop,
                                         std::string* Problem) {
    if (!Db_.IsOpen()) return -1;
    Db_.Defend(false, 0, Stop);
    try {
        TTransaction Fold(Db_);
        TStatement Hours(Db_, R"(
CREATE TEMP TABLE fold AS
SELECT min(start) AS start, day, utc_offset, sum(chars) AS chars,
       min(3600, sum(active_seconds)) AS active_seconds,
       max(peak01) AS peak01, max(peak10) AS peak10, max(peak60) AS peak60,
       sum(corrections) AS corrections
FROM minute WHERE span = 1 AND start < ?1
GROUP BY day, utc_offset, (start + utc_offset * 60) / 3600)");
        Hours.Bind(1, BeforeSeconds).Run();
        TStatement Remove(Db_, "DELETE FROM minute WHERE span = 1 AND start < ?1");
        Remove.Bind(1, BeforeSeconds).Run();
        const int64_t Removed = Db_.Changes();
        Db_.Exec(R"(
INSERT INTO minute (start, day, utc_offset, span, chars, active_seconds, peak01, peak10, peak60,
                    corrections)
SELECT start, day, utc_offset, 60, chars, active_seconds, peak01, peak10, peak60, corrections
FROM temp.fold;
DROP TABLE temp.fold;)");
        const int64_t Added = Db_.Changes();
        // The last moment to stop with nothing changed.
        if (Stop && Stop->load()) throw ESqliteError::Interrupted("stopped");
        Fold.Commit();
        return Removed - Added;
    } catch (const ESqliteError& Failure) {
        std::string Why = Failure.Stopped() ? "stopped; nothing was changed" : Failure.what();
        try {
            Db_.Exec("DROP TABLE IF EXISTS temp.fold");
        } catch (const ESqliteError& Again) {
            // Closed, the connection takes its temporary table with it.
            Why += std::string("; ") + Again.what();
            Db_.Close();
        }
        if (Problem) *Problem = Why;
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
    for (const auto& Entry : fs::directory_iterator(BackupFolderOf(File_), Error))
        if (IsBackupOf(Entry.path(), File_)) fs::remove(Entry.path(), Error);
    LastBackupDay_ = -1;
    return Gone && !fs::exists(File_, Error);
}

}  // namespace clackwise::history
