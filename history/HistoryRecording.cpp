#include "history/HistoryRecording.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "i18n/Translate.h"
#include "platform/OwnFiles.h"
#include "platform/Profile.h"

namespace clackwise::history {

namespace fs = std::filesystem;

namespace {

constexpr const char* ChoiceSection = "History";
constexpr const char* ChoiceKey = "Record";

void RenameIfFree(const fs::path& From, const fs::path& To) {
    std::error_code Error;
    if (From == To || !fs::exists(From, Error) || fs::exists(To, Error)) return;
    fs::rename(From, To, Error);
}

}  // namespace

THistoryRecording::THistoryRecording(fs::path Folder, TMachine Machine,
                                     THistoryRecorder::TOffsetAt OffsetAt)
    : Folder_(std::move(Folder)),
      Machine_(std::move(Machine)),
      Store_(HistoryFileIn(Folder_, Machine_)),
      Recorder_([this](const std::vector<TMinuteRecord>& Minutes) { return Write(Minutes); },
                std::move(OffsetAt)) {}

THistoryRecording::THistoryRecording(fs::path Folder, const std::string& HostName,
                                     THistoryRecorder::TOffsetAt OffsetAt)
    : THistoryRecording(std::move(Folder), MachineOf({}, HostName), std::move(OffsetAt)) {}

fs::path THistoryRecording::ChoiceFile() const {
    return ChoiceFileIn(Folder_, Machine_);
}

fs::path THistoryRecording::LeaseFile() const {
    return LockFileIn(Folder_, Machine_);
}

bool THistoryRecording::TakeLease() {
    if (Lease_.IsOpen()) return true;
    const fs::path Path = LeaseFile();
    std::string Why;
    CreatePrivateFolder(Folder_, Why);
    if (!FileFacts(Path).Exists) CreatePrivateFile(Path, Why);
    if (const TFileFacts Facts = FileFacts(Path); Facts.Exists && (!Facts.Regular || !Facts.Mine)) {
        Notice(
            TrFormat("%s ist keine Datei, die Clackwise angelegt hat (ein Link, eine fremde "
                     "oder keine gewöhnliche Datei). Clackwise schreibt nicht hinein und misst "
                     "weiter.",
                     Utf8(Path)));
        return false;
    }
    try {
        TDatabase Lock(FileUri(Utf8(Path)), TAccess::Create, true);
        Lock.Defend(false);
        // Exclusive locking mode keeps the write lock after the commit, for
        // as long as the connection lives; no wait for another holder. The
        // lock is no record: nothing of it needs to survive a crash.
        Lock.Exec(
            "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = MEMORY; "
            "PRAGMA synchronous = OFF; BEGIN EXCLUSIVE; "
            "CREATE TABLE IF NOT EXISTS recorder (pid INTEGER) STRICT; COMMIT;");
        // The previous version's table had no such column.
        if (Lock.QueryInt("SELECT count(*) FROM pragma_table_info('recorder') "
                          "WHERE name = 'last_written'") == 0)
            Lock.Exec("ALTER TABLE recorder ADD COLUMN last_written INTEGER");
        // Taking over from another recorder, its last minute is where
        // this one's start; otherwise a minute met again (the clock set
        // back) adds to its row as ever.
        if (WasCounting_)
            TakenOverAfter_ = Lock.QueryInt("SELECT coalesce(max(last_written), -1) FROM recorder");
        Lease_ = std::move(Lock);
        ToldAboutLease_ = false;
        Adopt();
        return true;
    } catch (const ESqliteError& Failure) {
        if (Failure.Busy()) {
            WasCounting_ = true;
            if (!ToldAboutLease_)
                Notice(
                    Tr("Ein anderes Clackwise zeichnet den Verlauf dieses Computers schon auf; "
                       "dieses zählt nur mit und schreibt nichts, solange jenes läuft."));
            ToldAboutLease_ = true;
            return false;
        }
        // A lock that cannot be made at all (a folder that cannot be
        // written) is the history file's problem too: the store tells it.
        return true;
    }
}

void THistoryRecording::ReleaseLease() {
    Lease_.Close();
}

void THistoryRecording::Adopt() {
    // Under the lock, before the file is opened: no other recorder of this
    // machine writes meanwhile.
    if (Store_.IsOpen()) return;
    const fs::path File = Store_.File();
    std::error_code Error;
    if (!fs::exists(File, Error)) {
        fs::path Older;
        if (!Machine_.Host.empty()) {
            Older = LegacyHistoryFileIn(Folder_, Machine_.Host);
            if (!fs::exists(Older, Error)) Older.clear();
        }
        // This machine under an older label (the host was renamed).
        for (const auto& Entry : fs::directory_iterator(Folder_, Error)) {
            if (!Older.empty()) break;
            const TFileName Name = ClassifyFileName(Utf8(Entry.path().filename()));
            if (Name.Kind == TFileNameKind::History && Name.Machine.Id == Machine_.Id)
                Older = Entry.path();
        }
        if (!Older.empty()) {
            RenameIfFree(Older, File);
            RenameIfFree(fs::path(Older.native() + fs::path("-wal").native()),
                         fs::path(File.native() + fs::path("-wal").native()));
            fs::remove(fs::path(Older.native() + fs::path("-shm").native()), Error);
            for (const auto& Entry : fs::directory_iterator(BackupFolderOf(Older), Error)) {
                if (!IsBackupOf(Entry.path(), Older)) continue;
                // "<stem>-YYYY-MM-DD.sqlite": the date and extension stay.
                const std::string Name = Utf8(Entry.path().filename());
                const std::string Tail = Name.substr(Name.size() - 18);
                RenameIfFree(Entry.path(),
                             BackupFolderOf(File) / FromUtf8(Utf8(File.stem()) + Tail));
            }
        }
    }
    if (!Machine_.Host.empty())
        RenameIfFree(LegacyChoiceFileIn(Folder_, Machine_.Host), ChoiceFile());
}

void THistoryRecording::Notice(const std::string& Text) {
    if (!Text.empty()) Notice_ = Text;
}

std::string THistoryRecording::TakeNotice() {
    return std::exchange(Notice_, std::string());
}

void THistoryRecording::OpenStore() {
    if (!TakeLease()) return;
    Store_.Open(FloorDiv(NowMs_, 1000));
    Notice(Store_.TakeNotice());
}

void THistoryRecording::Start(int64_t NowMs) {
    NowMs_ = NowMs;
    // The previous version's choice counts until it is renamed.
    fs::path Choice = ChoiceFile();
    std::error_code Error;
    if (!fs::exists(Choice, Error) && !Machine_.Host.empty())
        Choice = LegacyChoiceFileIn(Folder_, Machine_.Host);
    Chosen_ = TMemIniFile(Utf8(Choice)).ReadBool(ChoiceSection, ChoiceKey, false);
    if (Chosen_) OpenStore();
}

void THistoryRecording::Stop() {
    if (Chosen_) Recorder_.Flush();
    Store_.Close();
    ReleaseLease();
}

void THistoryRecording::SetRecording(bool On, int64_t NowMs) {
    NowMs_ = NowMs;
    if (On && Store_.Paused()) {
        // Asked again, the user is told again why not.
        Notice(
            TrFormat("Die Verlaufsdatei %s stammt von einer neueren Clackwise-Version. Sie "
                     "bleibt unverändert; der Verlauf wird nicht aufgezeichnet, bis Clackwise "
                     "erneuert ist.",
                     Utf8(Store_.File())));
        return;
    }
    if (On == Chosen_) return;
    if (!On) {
        Recorder_.Flush();
        Recorder_.Discard();
        Store_.Close();
        ReleaseLease();
    }
    Chosen_ = On;
    std::string Why;
    CreatePrivateFolder(Folder_, Why);
    const std::string Choice = Utf8(ChoiceFile());
    if (!WritePrivateProfileString(ChoiceSection, ChoiceKey, On ? "1" : "0", Choice))
        Notice(
            TrFormat("Die Wahl „Verlauf aufzeichnen“ kann nicht in %s gespeichert werden; "
                     "sie gilt nur bis zum Ende von Clackwise.",
                     Choice));
    else if (const TFileFacts Facts = FileFacts(ChoiceFile()); Facts.Regular && !Facts.Private)
        MakePrivate(ChoiceFile(), Why);
    if (On) OpenStore();
}

void THistoryRecording::Keystroke(int64_t WallMs, bool Erase) {
    if (!Recording()) return;
    NowMs_ = WallMs;
    Recorder_.Keystroke(WallMs, Erase);
}

void THistoryRecording::Sample(int64_t WallMs, int32_t Rate01, int32_t Rate10, int32_t Rate60) {
    if (!Recording()) return;
    NowMs_ = WallMs;
    Recorder_.Sample(WallMs, Rate01, Rate10, Rate60);
}

bool THistoryRecording::Write(const std::vector<TMinuteRecord>& Minutes) {
    // Another Clackwise records these very keys: they are in the file already.
    if (!Store_.Paused() && !TakeLease()) return true;
    std::vector<TMinuteRecord> Mine;
    for (const TMinuteRecord& Minute : Minutes)
        if (Minute.Start > TakenOverAfter_) Mine.push_back(Minute);
    const int64_t Now = FloorDiv(NowMs_, 1000);
    const bool Written = Store_.Write(Mine, Now);
    if (Written) {
        Store_.BackupIfDue(Now);
        for (const TMinuteRecord& Minute : Mine)
            LastWritten_ = std::max(LastWritten_, Minute.Start);
        if (Lease_.IsOpen() && LastWritten_ >= 0) {
            // Whoever takes over knows where this one's minutes end.
            try {
                TStatement Note(Lease_, "DELETE FROM recorder");
                Note.Run();
                TStatement Last(Lease_, "INSERT INTO recorder (last_written) VALUES (?1)");
                Last.Bind(1, LastWritten_).Run();
            } catch (const ESqliteError& Failure) {
                Notice(TrFormat("Die Sperrdatei %s kann nicht beschrieben werden (%s).",
                                {Utf8(LeaseFile()), Failure.what()}));
            }
        }
    }
    Notice(Store_.TakeNotice());
    return Written;
}

bool THistoryRecording::DeleteHistory() {
    Recorder_.Discard();
    const bool Gone = Store_.Delete();
    if (!Gone)
        Notice(TrFormat("Der Verlauf in %s kann nicht gelöscht werden.", Utf8(Store_.File())));
    return Gone;
}

}  // namespace clackwise::history
