// Recording the typing history for the program: the user's choice (off until
// turned on), this machine's file, the recorder, and the notices to show.
//
// The choice is kept per machine beside the history, in
// "<folder>/recording-<id>.ini" (section History, key Record), so that
// turning it on on one computer never starts it on another that syncs the
// folder. Each write of a minute is followed, once a day, by a backup.
//
// One Clackwise of a user and machine records, for its whole life. Two of
// them on one desktop (started from different folders) both count every
// key, so both writing would double every count: the first to record holds
// "<folder>/recording-<id>.lock" (an exclusive SQLite lock, which ends with
// its process, however that ends) from its start (or from when recording
// is turned on) until it ends or recording is turned off, and notes in it
// the last minute it has written. Another one knows at its start that it
// only counts, says so once, and writes nothing; should the first end, it
// takes over at its next minute's end, with the minutes after the last one
// the first wrote (the minute the first ended in is the first's).
//
// The first time it records, the previous version's files of this host
// ("history-<host>.sqlite", its backups, "recording-<host>.ini") and a file
// of this machine under an older label are renamed to this version's names.
//
// Nothing here throws; a problem becomes a notice (TakeNotice), in the
// user's language, which the tray shows (and prints on standard error) once,
// and the program goes on measuring.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "history/HistoryFiles.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

namespace clackwise::history {

class THistoryRecording {
  public:
    THistoryRecording(std::filesystem::path Folder, TMachine Machine,
                      THistoryRecorder::TOffsetAt OffsetAt);
    // A machine known by its host name alone (tests).
    THistoryRecording(std::filesystem::path Folder, const std::string& HostName,
                      THistoryRecorder::TOffsetAt OffsetAt);

    // Reads the choice; if recording is on, takes the recorder's lock and
    // opens the file, or learns that another Clackwise records.
    void Start(int64_t NowMs);
    // Writes the minute in memory (quit, session end, SIGTERM), closes and
    // lets go of the lock.
    void Stop();

    // The user's choice.
    bool Chosen() const { return Chosen_; }
    // Chosen, and not paused by a file from a newer Clackwise.
    bool Recording() const { return Chosen_ && !Store_.Paused(); }
    // Recording, but another Clackwise writes: this one only counts.
    bool OnlyCounting() const { return Recording() && !Lease_.IsOpen(); }
    // Keeps the choice; turning it off writes the minute in memory first.
    void SetRecording(bool On, int64_t NowMs);

    // Erase: Backspace or Delete, counted as a correction too.
    void Keystroke(int64_t WallMs, bool Erase = false);
    void Sample(int64_t WallMs, int32_t Rate01, int32_t Rate10, int32_t Rate60);

    // Deletes this machine's history (file and backups); the choice stays.
    bool DeleteHistory();

    std::string TakeNotice();

    const std::filesystem::path& Folder() const { return Folder_; }
    const std::filesystem::path& File() const { return Store_.File(); }
    std::filesystem::path ChoiceFile() const;
    std::filesystem::path LeaseFile() const;

  private:
    bool Write(const std::vector<TMinuteRecord>& Minutes);
    void Notice(const std::string& Text);
    // Whether this process records: it holds the lock, or has just taken it.
    bool TakeLease();
    void ReleaseLease();
    void Adopt();
    void OpenStore();

    std::filesystem::path Folder_;
    TMachine Machine_;
    THistoryStore Store_;
    THistoryRecorder Recorder_;
    TDatabase Lease_;
    bool ToldAboutLease_ = false;
    bool Chosen_ = false;
    // Another recorder held the lock when this one tried.
    bool WasCounting_ = false;
    // Minutes up to this start (UTC seconds) were the one before's to write.
    int64_t TakenOverAfter_ = INT64_MIN;
    int64_t LastWritten_ = -1;
    int64_t NowMs_ = 0;  // the latest time seen, for the writer
    std::string Notice_;
};

}  // namespace clackwise::history
