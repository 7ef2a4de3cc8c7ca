// The writing side of one machine's history file (SQLite).
//
// The file holds three STRICT tables of integers only:
//   minute(start PRIMARY KEY, day, utc_offset, span, chars, active_seconds,
//          peak01, peak10, peak60, corrections)
//   day(day PRIMARY KEY, chars, active_seconds, peak01, peak01_at, peak10,
//       peak10_at, peak60, peak60_at, corrections)
//   hour(day, hour, chars, active_seconds, corrections, PRIMARY KEY (day, hour))
// A day row is always the sum (peaks: the highest, with the start of the
// minute it was seen in) of the minute rows of its local day, and an hour
// row the sum of those of its local day and local hour: all are written in
// one transaction. A file of the previous version (no hour table, no
// corrections) is migrated at open, in one transaction: its rows get 0
// corrections and its hour rows are made once from its minutes; killed
// midway, the file is still the previous version's, whole. Writing a
// minute that the file has already (a second writer, a restart within the
// minute, a clock set back) adds to it: counts (corrections too) add,
// active seconds add up to the span's length at most, peaks take the higher.
//
// The file runs in WAL mode with synchronous=FULL: every committed minute is
// on the disk before the write returns, so neither a crash of the program
// nor one of the system loses more than the minute still in memory. The
// price, one fsync per typed minute, is nothing while idle, because idle
// writes nothing. A second writer waits for the first (busy timeout) and
// never loses its minutes.
//
// The file is this user's own: it is never opened through a link, and a
// file by its name that is not a regular file of this user (a link, a FIFO,
// another user's file) is refused and left as it is. The folder is kept
// 0700 and the file, its WAL, its backups 0600 whatever the umask; wider
// modes found are narrowed. Before anything is written, the file's tables
// are checked to be this version's (history/HistorySchema.h).
//
// No call throws. Problems are reported once each as a notice, in the
// user's words, and the caller keeps what could not be written to try again:
//   - a file by its name that is not this user's regular file: nothing is
//     written until it is gone; one notice.
//   - a minute outside the days a person can type in (a clock gone wild):
//     left out; one notice.
//   - a full disk, an unwritable folder, a read-only file: Write fails until
//     it works again; one notice until then.
//   - a corrupt file (quick_check at open), or one whose tables are not the
//     history's: renamed aside as
//     "<file>.corrupt-<date>", a fresh one started, one notice.
//   - a file from a newer Clackwise (user_version): left untouched, Paused()
//     is true and nothing is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "history/HistoryFiles.h"
#include "history/HistoryRecord.h"
#include "history/Sqlite.h"

namespace clackwise::history {

class THistoryStore {
  public:
    // Backups kept in "<folder>/backups": the newest this many.
    static constexpr int BackupsKept = 3;

    explicit THistoryStore(std::filesystem::path File);
    ~THistoryStore();
    THistoryStore(const THistoryStore&) = delete;
    THistoryStore& operator=(const THistoryStore&) = delete;

    const std::filesystem::path& File() const { return File_; }

    // Opens the file, making the folder and the file as needed. NowSeconds
    // (UTC) dates a corrupt file renamed aside. False when it cannot be
    // written now (see Paused and TakeNotice).
    bool Open(int64_t NowSeconds);
    bool IsOpen() const { return Db_.IsOpen(); }
    void Close();

    // Writes the minutes and their day rows in one transaction, opening the
    // file first if needed. False when nothing was written: a fault (the
    // caller keeps the minutes and tries again later) or Paused().
    bool Write(const std::vector<TMinuteRecord>& Minutes, int64_t NowSeconds);

    // The file is from a newer Clackwise: it is never written.
    bool Paused() const { return Paused_; }

    // Once a day (by NowSeconds, UTC) a copy with VACUUM INTO into
    // "<folder>/backups/<file's stem>-<date>.sqlite", of which the newest
    // BackupsKept stay. Returns whether a copy was made.
    bool BackupIfDue(int64_t NowSeconds);

    // Folds the minute rows that start before BeforeSeconds into one row per
    // local hour (span 60), in one transaction. Day and hour rows stay as
    // they are: the sums of each local hour do not change.
    // Returns the rows removed, or -1 on failure (*Problem says why) or when
    // *Stop turned true meanwhile (nothing is changed then). Stop and
    // Problem may be null.
    int64_t FoldMinutesBefore(int64_t BeforeSeconds, const std::atomic<bool>* Stop = nullptr,
                              std::string* Problem = nullptr);

    // Removes this machine's file (with its WAL, its shared memory and its
    // backups). Returns whether it is gone.
    bool Delete();

    // The newest problem not yet told, in the user's words; "" when none.
    std::string TakeNotice();

  private:
    bool Trusted();
    bool OpenChecked();
    void MoveAside(int64_t NowSeconds);
    void Fault(const std::string& Key, const std::string& Text);
    // A problem is told again only after a write has worked since.
    void Recovered() { FaultKey_.clear(); }
    void WriteTransaction(const std::vector<TMinuteRecord>& Minutes);

    std::filesystem::path File_;
    TDatabase Db_;
    bool Paused_ = false;
    std::string FaultKey_;  // the problem told last, so each is told once
    std::string Notice_;
    int32_t LastBackupDay_ = -1;
};

}  // namespace clackwise::history
