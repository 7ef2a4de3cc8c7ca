// The file half of the profile layer on POSIX: finding the file behind the
// name (symbolic links followed only by the rule in Profile.h), reading it
// whole, replacing it atomically, and clearing away what killed writes left.
//
// Every step works on the directory that holds the file, held open, so the
// file that was checked is the one read and replaced, even while other users
// change the path to it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/Profile.h"

namespace clackwise {

namespace {

constexpr int MaxSymlinkHops = 40;

class TFd {
  public:
    explicit TFd(int Fd = -1) : Fd_(Fd) {}
    ~TFd() { Reset(); }
    TFd(TFd&& Other) noexcept : Fd_(std::exchange(Other.Fd_, -1)) {}
    TFd& operator=(TFd&& Other) noexcept {
        if (this != &Other) {
            Reset();
            Fd_ = std::exchange(Other.Fd_, -1);
        }
        return *this;
    }
    int Get() const { return Fd_; }
    bool Valid() const { return Fd_ >= 0; }
    void Reset() {
        if (Fd_ >= 0) close(std::exchange(Fd_, -1));
    }
    bool Close() { return Fd_ < 0 || close(std::exchange(Fd_, -1)) == 0; }

  private:
    int Fd_;
};

// Where a name leads: the directory that holds the file, open, the file's
// name in it and what is there now.
struct TLocation {
    TFd Directory;
    std::string Name;
    bool Exists = false;
    struct stat Info {};
    bool ThroughLinks = false;
};

bool SameFile(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Whether a link found in a directory may be followed (see Profile.h).
bool MayFollow(const struct stat& Directory, const struct stat& Link) {
    const uid_t Me = geteuid();
    const bool Shared = (Directory.st_mode & S_ISVTX) != 0 && (Directory.st_mode & S_IWOTH) != 0;
    if (Shared && Link.st_uid != Me && Link.st_uid != Directory.st_uid) return false;
    // Another user's link could lead to a file of this user's that its maker
    // cannot write; root's links are the system's own.
    return Link.st_uid == Me || Link.st_uid == 0;
}

// Whether the file at the end may be read and written. Root follows only its
// own links, so it may use whatever they lead to.
bool MayUse(const TLocation& Where, const struct stat& File) {
    return !Where.ThroughLinks || File.st_uid == geteuid() || geteuid() == 0;
}

// The directory part and the last part of a path; the last part is empty for
// a path that cannot name a file.
std::pair<std::string, std::string> SplitPath(const std::string& Path) {
    const auto Slash = Path.rfind('/');
    std::string Directory = Slash == std::string::npos ? "."
                            : Slash == 0               ? "/"
                                                       : Path.substr(0, Slash);
    std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    if (Name == "." || Name == "..") Name.clear();
    return {std::move(Directory), std::move(Name)};
}

std::optional<TLocation> Locate(const std::string& FileName) {
    TLocation Where;
    std::string Path = FileName;
    TFd Base;  // the directory of the last link followed: its target is relative to it
    for (int Hop = 0;; ++Hop) {
        auto [DirectoryPart, Name] = SplitPath(Path);
        if (Name.empty()) return std::nullopt;
        TFd Directory(openat(Base.Valid() ? Base.Get() : AT_FDCWD, DirectoryPart.c_str(),
                             O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!Directory.Valid()) return std::nullopt;
        // The entry itself, held: the link whose owner is checked is the one read.
        const TFd Entry(openat(Directory.Get(), Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat Info {};
        if (!Entry.Valid()) {
            if (errno != ENOENT) return std::nullopt;
            Where.Exists = false;
        } else if (fstat(Entry.Get(), &Info) != 0) {
            return std::nullopt;
        } else if (S_ISLNK(Info.st_mode)) {
            struct stat DirectoryInfo {};
            if (Hop == MaxSymlinkHops || fstat(Directory.Get(), &DirectoryInfo) != 0 ||
                !MayFollow(DirectoryInfo, Info))
                return std::nullopt;
            std::string Target(4096, '\0');
            const ssize_t Length = readlinkat(Entry.Get(), "", Target.data(), Target.size());
            if (Length <= 0 || static_cast<std::size_t>(Length) >= Target.size())
                return std::nullopt;
            Target.resize(static_cast<std::size_t>(Length));
            Path = std::move(Target);
            Base = std::move(Directory);
            Where.ThroughLinks = true;
            continue;
        } else {
            Where.Exists = true;
            Where.Info = Info;
        }
        Where.Directory = std::move(Directory);
        Where.Name = std::move(Name);
        return Where;
    }
}

// The file at Where, open for reading after the checks; invalid when it is
// not a regular file or may not be used.
TFd OpenExisting(const TLocation& Where) {
    if (!Where.Exists || !S_ISREG(Where.Info.st_mode)) return TFd();
    // Without blocking, so that a pipe put there meanwhile cannot hang us.
    TFd File(openat(Where.Directory.Get(), Where.Name.c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat Info {};
    if (!File.Valid() || fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode) ||
        !SameFile(Info, Where.Info) || !MayUse(Where, Info))
        return TFd();
    return File;
}

bool ReadAll(int Fd, std::string& Content) {
    struct stat Info {};
    Content.clear();
    if (fstat(Fd, &Info) == 0 && Info.st_size > 0)
        Content.reserve(static_cast<std::size_t>(Info.st_size));
    char Buffer[65536];
    for (;;) {
        const ssize_t Got = read(Fd, Buffer, sizeof Buffer);
        if (Got > 0) {
            Content.append(Buffer, static_cast<std::size_t>(Got));
        } else if (Got == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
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

// Temporary files are "<name>.tmp<pid>.<counter>.<clock>", the last two in
// lower-case hexadecimal of up to 8 and 6 digits, with no leading zeros.
std::string TemporaryName(const std::string& Name) {
    static std::atomic<unsigned> Counter{0};
    const auto Now = std::chrono::steady_clock::now().time_since_epoch().count();
    char Suffix[64];
    std::snprintf(Suffix, sizeof Suffix, ".tmp%ld.%x.%llx", static_cast<long>(getpid()),
                  Counter.fetch_add(1), static_cast<unsigned long long>(Now) & 0xFFFFFFu);
    return Name + Suffix;
}

// The writer's process id when Candidate is a temporary file of Name, else 0.
long TemporaryOwnerPid(std::string_view Candidate, std::string_view Name) {
    if (!Candidate.starts_with(Name)) return 0;
    Candidate.remove_prefix(Name.size());
    if (!Candidate.starts_with(".tmp")) return 0;
    Candidate.remove_prefix(4);
    // A run of digits of the given kind, at most MaxDigits, "0" or no leading zero.
    const auto TakeNumber = [&Candidate](bool Hex, std::size_t MaxDigits, long& Value) {
        std::size_t Length = 0;
        Value = 0;
        while (Length < Candidate.size() && Length <= MaxDigits) {
            const char Char = Candidate[Length];
            int Digit = -1;
            if (Char >= '0' && Char <= '9') Digit = Char - '0';
            if (Hex && Char >= 'a' && Char <= 'f') Digit = Char - 'a' + 10;
            if (Digit < 0) break;
            Value = Value * (Hex ? 16 : 10) + Digit;
            ++Length;
        }
        if (Length == 0 || Length > MaxDigits || (Length > 1 && Candidate[0] == '0')) return false;
        Candidate.remove_prefix(Length);
        return true;
    };
    long Pid = 0, Ignored = 0;
    if (!TakeNumber(false, 10, Pid) || Pid <= 0 || !Candidate.starts_with('.')) return 0;
    Candidate.remove_prefix(1);
    if (!TakeNumber(true, 8, Ignored) || !Candidate.starts_with('.')) return 0;
    Candidate.remove_prefix(1);
    if (!TakeNumber(true, 6, Ignored) || !Candidate.empty()) return 0;
    return Pid;
}

bool ProcessAlive(long Pid) {
    return kill(static_cast<pid_t>(Pid), 0) == 0 || errno == EPERM;
}

// A new temporary file beside the file, locked for as long as the writer
// lives; invalid when none can be made.
TFd CreateTemporary(const TLocation& Where, std::string& TempName) {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        TempName = TemporaryName(Where.Name);
        // 0666 so that a new file gets the permissions the umask allows.
        TFd File(openat(Where.Directory.Get(), TempName.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (File.Valid()) {
            // The lock tells the start-up clean-up of other instances that the
            // file is in use; a killed writer's lock goes with it.
            flock(File.Get(), LOCK_EX);
            return File;
        }
        if (errno != EEXIST) break;
    }
    return TFd();
}

void SyncDirectory(const TLocation& Where) {
    TFd Directory(openat(Where.Directory.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Directory.Valid())
        fsync(Directory.Get());  // the rename is done; this only makes it durable sooner
}

// Replaces the file at Where by Text with Edit applied: written to a temporary
// file in the same directory, flushed to disk and renamed over the file, so
// that readers see either the old file or the new one, never a part of either.
bool ReplaceFile(const TLocation& Where, std::string_view Text, const TProfileEdit& Edit,
                 const struct stat* Old) {
    std::string TempName;
    TFd File = CreateTemporary(Where, TempName);
    if (!File.Valid()) return false;
    bool Ok = true;
    if (Old != nullptr) {
        // Only root can give the file back to its owner; others keep their own.
        if (geteuid() == 0 && fchown(File.Get(), Old->st_uid, Old->st_gid) != 0) {
            // Not fatal: the content is what matters, and the mode is still kept.
        }
        Ok = fchmod(File.Get(), Old->st_mode & 07777) == 0;
    }
    Ok = Ok && WriteAll(File.Get(), Text.substr(0, Edit.Begin)) &&
         WriteAll(File.Get(), Edit.Insert) && WriteAll(File.Get(), Text.substr(Edit.End)) &&
         fsync(File.Get()) == 0;
    // Renamed while still open, so the lock holds until the file has its name.
    Ok = Ok && renameat(Where.Directory.Get(), TempName.c_str(), Where.Directory.Get(),
                        Where.Name.c_str()) == 0;
    Ok = File.Close() && Ok;
    if (!Ok) {
        unlinkat(Where.Directory.Get(), TempName.c_str(), 0);
        return false;
    }
    SyncDirectory(Where);
    return true;
}

}  // namespace

bool ReadProfileFile(const std::string& FileName, std::string& Content) {
    const auto Where = Locate(FileName);
    if (!Where) return false;
    const TFd File = OpenExisting(*Where);
    return File.Valid() && ReadAll(File.Get(), Content);
}

bool WritePrivateProfileString(std::string_view Section, std::string_view Key,
                               std::string_view Value, const std::string& FileName) {
    try {
        const auto Where = Locate(FileName);
        if (!Where) return false;
        std::string Text;
        if (Where->Exists) {
            // A rename would replace even a file we may not write, and a file we
            // cannot read would lose its content: refuse both.
            const TFd File = OpenExisting(*Where);
            if (!File.Valid() ||
                faccessat(Where->Directory.Get(), Where->Name.c_str(), W_OK, AT_EACCESS) != 0 ||
                !ReadAll(File.Get(), Text))
                return false;
        } else if (Where->ThroughLinks) {
            return false;  // a dangling link: never make a file where a link points
        }
        const struct stat* Old = Where->Exists ? &Where->Info : nullptr;
        const TProfileEncoding Encoding = DecodeProfileFile(Text);
        if (Encoding.Kind == TProfileEncoding::TKind::Bytes) {
            const auto Edit = PlanProfileWrite(Text, Section, Key, Value);
            return Edit && ReplaceFile(*Where, Text, *Edit, Old);
        }
        // A UTF-16 file goes back whole in its own encoding.
        const auto Updated = SetProfileValue(Text, Section, Key, Value);
        if (!Updated) return false;
        const std::string Encoded = EncodeProfileFile(*Updated, Encoding);
        return ReplaceFile(*Where, Encoded, TProfileEdit{Encoded.size(), Encoded.size(), {}}, Old);
    } catch (const std::exception&) {
        return false;
    }
}

void RemoveStaleProfileTemporaries(const std::string& FileName) noexcept {
    try {
        const auto Where = Locate(FileName);
        if (!Where) return;
        const int Listing = openat(Where->Directory.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Listing < 0) return;
        DIR* Entries = fdopendir(Listing);
        if (Entries == nullptr) {
            close(Listing);
            return;
        }
        const std::time_t Now = std::time(nullptr);
        while (const dirent* Entry = readdir(Entries)) {
            const long Pid = TemporaryOwnerPid(Entry->d_name, Where->Name);
            if (Pid == 0) continue;
            struct stat Info {};
            if (fstatat(Listing, Entry->d_name, &Info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(Info.st_mode) || Info.st_uid != geteuid())
                continue;
            TFd File(openat(Listing, Entry->d_name,
                            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
            struct stat Opened {};
            if (!File.Valid() || fstat(File.Get(), &Opened) != 0 || !SameFile(Info, Opened))
                continue;
            // A live writer holds its file locked; between making the file and
            // locking it, the process in its name is alive and the file new.
            if (flock(File.Get(), LOCK_EX | LOCK_NB) != 0) continue;
            if (ProcessAlive(Pid) && Now - Opened.st_mtime < 60) continue;
            struct stat Again {};
            if (fstatat(Listing, Entry->d_name, &Again, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(Again, Opened))
                unlinkat(Listing, Entry->d_name, 0);
        }
        closedir(Entries);
    } catch (...) {
        // Tidying up is optional; the program starts all the same.
    }
}

}  // namespace clackwise
