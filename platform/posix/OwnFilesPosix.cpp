#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/OwnFiles.h"

namespace clackwise {

namespace {

constexpr mode_t GroupAndOthers = S_IRWXG | S_IRWXO;

std::string Reason(const std::filesystem::path& Path) {
    return Path.string() + ": " + std::strerror(errno);
}

}  // namespace

TFileFacts FileFacts(const std::filesystem::path& Path) {
    TFileFacts Facts;
    struct stat Info {};
    if (lstat(Path.c_str(), &Info) != 0) return Facts;
    Facts.Exists = true;
    Facts.Regular = S_ISREG(Info.st_mode);
    Facts.Link = S_ISLNK(Info.st_mode);
    Facts.Folder = S_ISDIR(Info.st_mode);
    Facts.Mine = Info.st_uid == geteuid();
    Facts.Private = (Info.st_mode & GroupAndOthers) == 0;
    return Facts;
}

bool MakePrivate(const std::filesystem::path& Path, std::string& Error) {
    // Held by a descriptor that cannot be a link's target, so the mode
    // changed is that of the entry checked.
    const int Fd = open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) {
        Error = Reason(Path);
        return false;
    }
    struct stat Info {};
    bool Ok = fstat(Fd, &Info) == 0;
    if (Ok && (Info.st_mode & GroupAndOthers) != 0)
        Ok = fchmod(Fd, Info.st_mode & ~GroupAndOthers & 07777) == 0;
    if (!Ok) Error = Reason(Path);
    close(Fd);
    return Ok;
}

bool CreatePrivateFile(const std::filesystem::path& Path, std::string& Error) {
    const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) {
        Error = Reason(Path);
        return false;
    }
    // A umask that takes the owner's own rights away is not obeyed here.
    const bool Ok = fchmod(Fd, 0600) == 0;
    if (!Ok) Error = Reason(Path);
    close(Fd);
    return Ok;
}

bool CreatePrivateFolder(const std::filesystem::path& Path, std::string& Error) {
    std::error_code Failure;
    if (Path.has_parent_path()) std::filesystem::create_directories(Path.parent_path(), Failure);
    if (mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST) {
        Error = Reason(Path);
        return false;
    }
    return MakePrivate(Path, Error);
}

}  // namespace clackwise
