#include "history/HistoryRecording.h"

#include <sqlite3.h>

#include <cstdio>
#include <utility>

#include "i18n/Translate.h"
#include "platform/Profile.h"

namespace clackwise::history {

namespace {
constexpr const char* ChoiceSection = "History";
constexpr const char* ChoiceKey = "Record";
}  // namespace

THistoryRecording::THistoryRecording(std::filesystem::path Folder, std::string Machine,
                                     THistoryRecorder::TOffsetAt OffsetAt)
    : Folder_(std::move(Folder)),
      Machine_(std::move(Machine)),
      Store_(HistoryFileIn(Folder_, Machine_)),
      Recorder_([this](const std::vector<TMinuteRecord>& Minutes) { return Write(Minutes); },
                std::move(OffsetAt)) {}

std::filesystem::path THistoryRecording::ChoiceFile() const {
    std::string Name = Store_.File().filename().string();  // history-<machine>.sqlite
    Name = "recording-" + Name.substr(8, Name.size() - 15) + ".ini";
    return Folder_ / Name;
}

std::filesystem::path THistoryRecording::LeaseFile() const {
    std::filesystem::path Lock = ChoiceFile();
    return Lock.replace_extension(".lock");
}

bool THistoryRecording::TakeLease() {
    if (Lease_.IsOpen()) return true;
    try {
        const std::u8string Path = LeaseFile().u8string();
        TDatabase Lock(FileUri(std::string(Path.begin(), Path.end())),
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // Exclusive locking mode keeps the write lock after the commit, for
        // as long as the connection lives; no wait for another holder.
        Lock.Exec(
            "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = MEMORY; BEGIN EXCLUSIVE; "
            "CREATE TABLE IF NOT EXISTS recorder (pid INTEGER) STRICT; COMMIT;");
        Lease_ = std::move(Lock);
        ToldAboutLease_ = false;
        return true;
    } catch (const ESqliteError& Failure) {
        if (Failure.Primary() == SQLITE_BUSY || Failure.Primary() == SQLITE_LOCKED) {
            if (!ToldAboutLease_)
                Notice(
                    "Ein anderes Clackwise zeichnet den Verlauf dieses Computers schon auf; "
                    "dieses zählt nur mit, bis jenes endet.");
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

void THistoryRecording::Notice(const std::string& Text) {
    if (Text.empty()) return;
    std::fprintf(stderr, "clackwise: %s\n", Text.c_str());
    Notice_ = Text;
}

std::string THistoryRecording::TakeNotice() {
    return std::exchange(Notice_, std::string());
}

void THistoryRecording::Start(int64_t NowMs) {
    NowMs_ = NowMs;
    Chosen_ = TMemIniFile(ChoiceFile().string()).ReadBool(ChoiceSection, ChoiceKey, false);
    if (Chosen_) {
        Store_.Open(FloorDiv(NowMs, 1000));
        Notice(Store_.TakeNotice());
    }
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
        Notice("Die Verlaufsdatei " + Store_.File().string() +
               " stammt von einer neueren Clackwise-Version; der Verlauf wird nicht "
               "aufgezeichnet, bis Clackwise erneuert ist.");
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
    std::error_code Error;
    std::filesystem::create_directories(Folder_, Error);
    if (!WritePrivateProfileString(ChoiceSection, ChoiceKey, On ? "1" : "0", ChoiceFile().string()))
        Notice(
            TrFormat("Die Wahl „Verlauf aufzeichnen“ kann nicht in %s gespeichert werden; "
                     "sie gilt nur bis zum Ende von Clackwise.",
                     ChoiceFile().string()));
    if (On) {
        Store_.Open(FloorDiv(NowMs, 1000));
        Notice(Store_.TakeNotice());
    }
}

void THistoryRecording::Keystroke(int64_t WallMs) {
    if (!Recording()) return;
    NowMs_ = WallMs;
    Recorder_.Keystroke(WallMs);
}

void THistoryRecording::Sample(int64_t WallMs, int32_t Rate01, int32_t Rate10, int32_t Rate60) {
    if (!Recording()) return;
    NowMs_ = WallMs;
    Recorder_.Sample(WallMs, Rate01, Rate10, Rate60);
}

bool THistoryRecording::Write(const std::vector<TMinuteRecord>& Minutes) {
    // Another Clackwise records these very keys: they are in the file already.
    if (!Store_.Paused() && !TakeLease()) return true;
    const int64_t Now = FloorDiv(NowMs_, 1000);
    const bool Written = Store_.Write(Minutes, Now);
    if (Written) Store_.BackupIfDue(Now);
    Notice(Store_.TakeNotice());
    return Written;
}

bool THistoryRecording::DeleteHistory() {
    Recorder_.Discard();
    const bool Gone = Store_.Delete();
    if (!Gone)
        Notice(TrFormat("Der Verlauf in %s kann nicht gelöscht werden.", Store_.File().string()));
    return Gone;
}

}  // namespace clackwise::history
