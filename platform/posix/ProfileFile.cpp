// The file half of the profile layer on POSIX: reading a whole settings file
// and replacing it atomically.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/Profile.h"

namespace clackwise {

namespace {

constexpr int MaxSymlinkHops = 40;

// The whole content of a regular file. Devices, pipes and directories count as
// unreadable (opened without blocking, so a pipe cannot hang the reader).
bool ReadWholeFile(const std::string& Path, std::string& Content) {
    const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Fd < 0) return false;
    struct stat Info {};
    bool Ok = fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode);
    Content.clear();
    if (Ok && Info.st_size > 0) Content.reserve(static_cast<std::size_t>(Info.st_size));
    char Buffer[65536];
    while (Ok) {
        const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
        if (Got > 0) {
            Content.append(Buffer, static_cast<std::size_t>(Got));
        } else if (Got == 0) {
            break;
        } else if (errno != EINTR) {
            Ok = false;
        }
    }
    close(Fd);
    return Ok;
}

std::string DirectoryOf(const std::string& Path) {
    const auto Slash = Path.rfind('/');
    if (Slash == std::string::npos) return ".";
    if (Slash == 0) return "/";
    return Path.substr(0, Slash);
}

// The file a write must replace: the end of the chain of symbolic links that
// starts at Path (or Path itself). nullopt for a loop of links.
std::optional<std::string> FileBehindLinks(std::string Path) {
    for (int Hop = 0; Hop < MaxSymlinkHops; ++Hop) {
        struct stat Info {};
        if (lstat(Path.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode)) return Path;
        std::string Target(4096, '\0');
        const ssize_t Length = readlink(Path.c_str(), Target.data(), Target.size());
        if (Length < 0 || static_cast<std::size_t>(Length) >= Target.size()) return std::nullopt;
        Target.resize(static_cast<std::size_t>(Length));
        Path = Target.starts_with('/') ? Target : DirectoryOf(Path) + "/" + Target;
    }
    return std::nullopt;
}

bool WriteAll(int Fd, std::string_view Data) {
    while (!Data.empty()) {
        const ssize_t Written = write(Fd, Data.data(), Data.size());
        if (Written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Data.remove_prefix(static_cast<std::size_t>(Written));
    }
    return true;
}

// A new file next to Path with a name no other file has; -1 when none can be made.
int CreateTemporaryNextTo(const std::string& Path, std::string& TempPath) {
    static std::atomic<unsigned> Counter{0};
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const auto Now = std::chrono::steady_clock::now().time_since_epoch().count();
        char Suffix[64];
        std::snprintf(Suffix, sizeof Suffix, ".tmp%ld.%x.%llx", static_cast<long>(getpid()),
                      Counter.fetch_add(1), static_cast<unsigned long long>(Now) & 0xFFFFFFu);
        TempPath = Path + Suffix;
        // 0666 so that a new file gets the permissions the umask allows.
        const int Fd =
            open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (Fd >= 0 || errno != EEXIST) return Fd;
    }
    return -1;
}

void SyncDirectoryOf(const std::string& Path) {
    const int Fd = open(DirectoryOf(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) return;
    fsync(Fd);  // the rename is done; this only makes it durable sooner
    close(Fd);
}

// Replaces Path by a file holding Content: written to a temporary file in the
// same directory, flushed to disk and renamed over Path, so that readers see
// either the old file or the new one, never a part of either.
bool ReplaceFile(const std::string& Path, std::string_view Content, const struct stat* Old) {
    std::string TempPath;
    const int Fd = CreateTemporaryNextTo(Path, TempPath);
    if (Fd < 0) return false;
    bool Ok = true;
    if (Old != nullptr) {
        // Only root can give the file back to its owner; others keep their own.
        if (geteuid() == 0 && fchown(Fd, Old->st_uid, Old->st_gid) != 0) {
            // Not fatal: the content is what matters, and the mode is still kept.
        }
        Ok = fchmod(Fd, Old->st_mode & 07777) == 0;
    }
    Ok = Ok && WriteAll(Fd, Content) && fsync(Fd) == 0;
    Ok = (close(Fd) == 0) && Ok;
    Ok = Ok && rename(TempPath.c_str(), Path.c_str()) == 0;
    if (!Ok) {
        unlink(TempPath.c_str());
        return false;
    }
    SyncDirectoryOf(Path);
    return true;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view Section, std::string_view Key,
                                    std::string_view Default, const std::string& FileName) {
    try {
        std::string Text;
        if (!ReadWholeFile(FileName, Text)) return std::string(Default);
        if (auto Value = FindProfileValue(Text, Section, Key)) return std::move(*Value);
    } catch (const std::exception&) {
        // Out of memory on a huge file: the same as an unreadable one.
    }
    return std::string(Default);
}

bool WritePrivateProfileString(std::string_view Section, std::string_view Key,
                               std::string_view Value, const std::string& FileName) {
    try {
        const auto Path = FileBehindLinks(FileName);
        if (!Path) return false;
        struct stat Old {};
        std::string Text;
        const bool Exists = lstat(Path->c_str(), &Old) == 0;
        if (Exists) {
            // A rename would replace even a file we may not write, and a file we
            // cannot read would lose its content: refuse both.
            if (!S_ISREG(Old.st_mode) ||
                faccessat(AT_FDCWD, Path->c_str(), W_OK, AT_EACCESS) != 0 ||
                !ReadWholeFile(*Path, Text)) {
                return false;
            }
        } else if (errno != ENOENT) {
            return false;
        }
        const auto Updated = SetProfileValue(Text, Section, Key, Value);
        return Updated && ReplaceFile(*Path, *Updated, Exists ? &Old : nullptr);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace clackwise
