// Recording the typing history for the program: the user's choice (off until
// turned on), this machine's file, the recorder, and the notices to show.
//
// The choice is kept per machine beside the history, in
// "<folder>/recording-<machine>.ini" (section History, key Record), so that
// turning it on on one computer never starts it on another that syncs the
// folder. Each write of a minute is followed, once a day, by a backup.
//
// One Clackwise of a machine records at a time. Two of them on one desktop
// (started from different folders) both count every key, so both writing
// would double every count: the first to write a minute holds
// "<folder>/recording-<machine>.lock" (an exclusive SQLite lock, which ends
// with its process, however that ends) until it stops recording, and the
// other's minutes, counted by the first as well, are left out meanwhile; it
// says so once, and takes over when the first ends.
// Nothing here throws; a problem becomes a notice (TakeNotice), also written
// to standard error, and the program goes on measuring.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

namespace clackwise::history {

class THistoryRecording {
  public:
    THistoryRecording(std::filesystem::path Folder, std::string Machine,
                      THistoryRecorder::TOffsetAt OffsetAt);

    // Reads the choice, and opens the file if recording is on.
    void Start(int64_t NowMs);
    // Writes the minute in memory (quit, session end, SIGTERM) and closes.
    void Stop();

    // The user's choice.
    bool Chosen() const { return Chosen_; }
    // Chosen, and not paused by a file from a newer Clackwise.
    bool Recording() const { return Chosen_ && !Store_.Paused(); }
    // Keeps the choice; turning it off writes the minute in memory first.
    void SetRecording(bool On, int64_t NowMs);

    void Keystroke(int64_t WallMs);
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
    // Whether this process may write: it holds the lock, or has just taken it.
    bool TakeLease();
    void ReleaseLease();

    std::filesystem::path Folder_;
    std::string Machine_;
    THistoryStore Store_;
    THistoryRecorder Recorder_;
    TDatabase Lease_;
    bool ToldAboutLease_ = false;
    bool Chosen_ = false;
    int64_t NowMs_ = 0;  // the latest time seen, for the writer
    std::string Notice_;
};

}  // namespace clackwise::history
