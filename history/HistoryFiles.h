// The names of the history's files, in one place: which machine a file is
// of, what this version writes, what it reads, and what it refuses by name.
//
// This machine's file is "history-<label>.<id>.sqlite":
//   <id>     16 lower-case hex digits, the start of SHA-256 of the
//            installation's id (platform/DataFolder.h), so two computers
//            that share a host name never share a file, and the id itself
//            is never written anywhere. A system with no such id falls back
//            to its host name.
//   <label>  the host name for people to read (the window's machine
//            choice): ASCII letters and digits and non-ASCII bytes (UTF-8
//            letters) kept, anything else becoming '-', at most 40 bytes,
//            "machine" when nothing is left.
// Beside it: "recording-<id>.ini" (the choice to record),
// "recording-<id>.lock" (held by the one recorder), "breaks-<id>.ini" (the
// nudge to pause: on or off, and its minutes), and in "backups/"
// "history-<label>.<id>-YYYY-MM-DD.sqlite".
//
// The previous version named its file "history-<host>.sqlite" (letters,
// digits, '-', '_'): such a file is read as that machine's, and this
// machine's own is renamed to the new name once, by its writer.
//
// Anything else that starts "history-" and ends ".sqlite" is not read: the
// copies sync tools make of a file both sides changed (Syncthing's
// ".sync-conflict-", Nextcloud's and Dropbox's "conflicted copy", ...) are
// told as conflicts, the rest as names Clackwise never writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace clackwise::history {

struct TMachine {
    std::string Id;     // 16 hex digits; "" for a file of the previous version
    std::string Label;  // for people to read
    std::string Host;   // the host name it was made of ("" when read from a file name)

    bool operator==(const TMachine&) const = default;
};

// The machine of an installation id and host name, as this version names it.
TMachine MachineOf(std::string_view InstallationId, std::string_view HostName);
// This computer (platform/DataFolder.h).
TMachine ThisMachine();

std::filesystem::path HistoryFileIn(const std::filesystem::path& Folder, const TMachine& Machine);
// The file of a machine known by its host name alone (a system with no
// installation id; tests and tools).
std::filesystem::path HistoryFileIn(const std::filesystem::path& Folder, std::string_view HostName);
std::filesystem::path ChoiceFileIn(const std::filesystem::path& Folder, const TMachine& Machine);
std::filesystem::path LockFileIn(const std::filesystem::path& Folder, const TMachine& Machine);
std::filesystem::path BreaksFileIn(const std::filesystem::path& Folder, const TMachine& Machine);
// What the previous version called a host's files.
std::filesystem::path LegacyHistoryFileIn(const std::filesystem::path& Folder,
                                          std::string_view HostName);
std::filesystem::path LegacyChoiceFileIn(const std::filesystem::path& Folder,
                                         std::string_view HostName);

// "backups/" beside the history file, and a day's backup in it.
std::filesystem::path BackupFolderOf(const std::filesystem::path& HistoryFile);
std::filesystem::path BackupFileOf(const std::filesystem::path& HistoryFile, int32_t Day);
// Whether Candidate is a backup of HistoryFile (not of a machine whose
// label only starts the same).
bool IsBackupOf(const std::filesystem::path& Candidate, const std::filesystem::path& HistoryFile);

enum class TFileNameKind {
    History,    // a machine's history, by this version's name or the previous one's
    Conflict,   // a copy a sync tool made of a file changed on both sides
    Foreign,    // "history-*.sqlite", but no name Clackwise writes
    Unrelated,  // anything else (the WAL, backups, settings, ...)
};

struct TFileName {
    TFileNameKind Kind = TFileNameKind::Unrelated;
    TMachine Machine;  // for History
};

// What a file name (no folder, UTF-8) in the data folder is.
TFileName ClassifyFileName(std::string_view Name);

// The path as UTF-8, for messages and SQLite.
std::string Utf8(const std::filesystem::path& Path);
std::filesystem::path FromUtf8(std::string_view Text);

}  // namespace clackwise::history
