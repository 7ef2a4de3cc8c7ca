// What the program may trust of a file in its data folder before it opens
// it, and how it keeps its own files private.
//
// FileFacts never follows a link and never opens the file (so a FIFO or a
// device never blocks it). "Mine" is the file's owner being this process's
// user; on Windows, where the data folder (%LOCALAPPDATA%) is the user's own
// by its access list and files carry no owner in this sense, it is always
// true, and the modes below are left to that list.
#pragma once

#include <filesystem>
#include <string>

namespace clackwise {

struct TFileFacts {
    bool Exists = false;
    bool Regular = false;  // a plain file: no link, folder, FIFO, socket or device
    bool Link = false;     // a symbolic link (or a Windows reparse point)
    bool Folder = false;
    bool Mine = false;     // owned by this user
    bool Private = false;  // nothing allowed to the group or to others
};

TFileFacts FileFacts(const std::filesystem::path& Path);

// Takes every right of the group and of others from Path (a folder keeps
// 0700, a file 0600) when it has any; never follows a link. False, with
// the reason in Error, when that fails.
bool MakePrivate(const std::filesystem::path& Path, std::string& Error);

// Makes Path as a new, empty file that only this user may read or write,
// whatever the umask; never follows a link, never opens an existing file.
// False, with the reason in Error, when it exists or cannot be made.
bool CreatePrivateFile(const std::filesystem::path& Path, std::string& Error);

// Makes Path and its missing parents as folders; the last one is made or
// kept private (0700). False, with the reason in Error, on failure.
bool CreatePrivateFolder(const std::filesystem::path& Path, std::string& Error);

}  // namespace clackwise
