#include "Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace clackwise {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr std::string_view Blanks = " \t\v\f\r";
constexpr int MaxSymlinkHops = 40;

std::string_view Trim(std::string_view Text) {
    const auto First = Text.find_first_not_of(Blanks);
    if (First == std::string_view::npos) return {};
    const auto Last = Text.find_last_not_of(Blanks);
    return Text.substr(First, Last - First + 1);
}

char LowerAscii(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (std::size_t I = 0; I < A.size(); ++I) {
        if (LowerAscii(A[I]) != LowerAscii(B[I])) return false;
    }
    return true;
}

enum class TLineKind { Blank, Comment, Section, Key, Other };

// One line of a profile text, as offsets into the text.
struct TProfileLine {
    std::size_t Begin = 0;  // first byte of the content
    std::size_t End = 0;    // one past the content, before "\r\n" or "\n"
    std::size_t Next = 0;   // first byte of the following line
    TLineKind Kind = TLineKind::Other;
    std::string_view Name;       // section or key name, trimmed
    std::size_t ValueBegin = 0;  // the trimmed value of a key line
    std::size_t ValueEnd = 0;
};

class TLineScanner {
  public:
    explicit TLineScanner(std::string_view Text)
        : Text_(Text), Pos_(Text.starts_with(Bom) ? Bom.size() : 0) {}

    bool Next(TProfileLine& Line) {
        if (Pos_ >= Text_.size()) return false;
        const auto Newline = Text_.find('\n', Pos_);
        Line.Begin = Pos_;
        if (Newline == std::string_view::npos) {
            Line.End = Line.Next = Text_.size();
        } else {
            Line.End = Newline;
            Line.Next = Newline + 1;
            if (Line.End > Line.Begin && Text_[Line.End - 1] == '\r') --Line.End;
        }
        Pos_ = Line.Next;
        Classify(Line);
        return true;
    }

  private:
    void Classify(TProfileLine& Line) const {
        const std::string_view Content = Text_.substr(Line.Begin, Line.End - Line.Begin);
        const std::string_view Trimmed = Trim(Content);
        Line.Name = {};
        if (Trimmed.empty()) {
            Line.Kind = TLineKind::Blank;
            return;
        }
        if (Trimmed.front() == ';') {
            Line.Kind = TLineKind::Comment;
            return;
        }
        if (Trimmed.front() == '[') {
            const auto Close = Trimmed.find(']');
            if (Close != std::string_view::npos) {
                Line.Kind = TLineKind::Section;
                Line.Name = Trim(Trimmed.substr(1, Close - 1));
                return;
            }
        }
        const auto Equals = Content.find('=');
        if (Equals == std::string_view::npos || Trim(Content.substr(0, Equals)).empty()) {
            Line.Kind = TLineKind::Other;
            return;
        }
        Line.Kind = TLineKind::Key;
        Line.Name = Trim(Content.substr(0, Equals));
        const std::string_view Rest = Content.substr(Equals + 1);
        const std::string_view Value = Trim(Rest);
        Line.ValueBegin = Line.Begin + Equals + 1;
        if (!Value.empty()) Line.ValueBegin += static_cast<std::size_t>(Value.data() - Rest.data());
        Line.ValueEnd = Line.ValueBegin + Value.size();
    }

    std::string_view Text_;
    std::size_t Pos_;
};

std::string Unquote(std::string_view Value) {
    if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
        Value.back() == Value.front()) {
        Value = Value.substr(1, Value.size() - 2);
    }
    return std::string(Value.substr(0, ProfileValueMaxLength));
}

bool HasLineBreak(std::string_view Text) {
    return Text.find_first_of("\r\n") != Text.npos;
}

bool IsStorableSection(std::string_view Section) {
    return !HasLineBreak(Section) && Section.find(']') == Section.npos && Trim(Section) == Section;
}

bool IsStorableKey(std::string_view Key) {
    return !Key.empty() && !HasLineBreak(Key) && Key.find('=') == Key.npos && Key.front() != ';' &&
           Key.front() != '[' && Trim(Key) == Key;
}

// The line end of the file's first line; a file without one gets "\n".
std::string_view LineEndOf(std::string_view Text) {
    const auto Newline = Text.find('\n');
    if (Newline != Text.npos && Newline > 0 && Text[Newline - 1] == '\r') return "\r\n";
    return "\n";
}

// What ends the file's last line before a line is added after it: nothing when
// it has its line end; "\n" after a lone '\r', which makes that the line end.
std::string_view LineEndToClose(std::string_view Text, std::string_view LineEnd) {
    if (Text.empty() || Text == Bom || Text.back() == '\n') return {};
    if (Text.back() == '\r') return "\n";
    return LineEnd;
}

// --- Files ---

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

std::optional<std::string> FindProfileValue(std::string_view Text, std::string_view Section,
                                            std::string_view Key) {
    TLineScanner Scanner(Text);
    TProfileLine Line;
    bool InSection = false;
    while (Scanner.Next(Line)) {
        if (Line.Kind == TLineKind::Section) {
            if (InSection) return std::nullopt;  // only the first section of the name counts
            InSection = SameName(Line.Name, Section);
        } else if (InSection && Line.Kind == TLineKind::Key && SameName(Line.Name, Key)) {
            return Unquote(Text.substr(Line.ValueBegin, Line.ValueEnd - Line.ValueBegin));
        }
    }
    return std::nullopt;
}

std::optional<std::string> SetProfileValue(std::string_view Text, std::string_view Section,
                                           std::string_view Key, std::string_view Value) {
    if (!IsStorableSection(Section) || !IsStorableKey(Key) || HasLineBreak(Value)) {
        return std::nullopt;
    }
    const std::string_view LineEnd = LineEndOf(Text);
    const std::string KeyLine = std::string(Key) + "=" + std::string(Value);

    TLineScanner Scanner(Text);
    TProfileLine Line;
    bool InSection = false;
    bool SectionFound = false;
    TProfileLine InsertAfter;  // the section's header or its last key so far
    while (Scanner.Next(Line)) {
        if (Line.Kind == TLineKind::Section) {
            if (InSection) break;
            InSection = !SectionFound && SameName(Line.Name, Section);
            if (InSection) {
                SectionFound = true;
                InsertAfter = Line;
            }
        } else if (InSection && Line.Kind == TLineKind::Key) {
            if (SameName(Line.Name, Key)) {
                // Keep the key as spelled and spaced in the file; replace only its value.
                std::string Result(Text.substr(0, Line.ValueBegin));
                Result += Value;
                Result += Text.substr(Line.ValueEnd);
                return Result;
            }
            InsertAfter = Line;
        }
    }

    std::string Result;
    if (SectionFound) {
        Result.reserve(Text.size() + KeyLine.size() + 2 * LineEnd.size());
        Result += Text.substr(0, InsertAfter.Next);
        if (InsertAfter.Next == Text.size()) Result += LineEndToClose(Text, LineEnd);
        Result += KeyLine;
        Result += LineEnd;
        Result += Text.substr(InsertAfter.Next);
        return Result;
    }
    Result.reserve(Text.size() + Section.size() + KeyLine.size() + 3 * LineEnd.size() + 2);
    Result += Text;
    Result += LineEndToClose(Text, LineEnd);
    Result += "[";
    Result += Section;
    Result += "]";
    Result += LineEnd;
    Result += KeyLine;
    Result += LineEnd;
    return Result;
}

std::optional<int32_t> ParseProfileInteger(std::string_view Text) {
    const char* const End = Text.data() + Text.size();
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        uint32_t Bits = 0;
        const auto [Stop, Error] = std::from_chars(Text.data() + 2, End, Bits, 16);
        if (Error != std::errc() || Stop != End) return std::nullopt;
        return static_cast<int32_t>(Bits);
    }
    if (Text.starts_with('+')) {
        Text.remove_prefix(1);
        if (Text.starts_with('-')) return std::nullopt;
    }
    int32_t Number = 0;
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Number, 10);
    if (Error != std::errc() || Stop != End) return std::nullopt;
    return Number;
}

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

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                 std::string_view Default) const {
    return GetPrivateProfileString(Section, Ident, Default, FileName_);
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Ident,
                              int32_t Default) const {
    return ParseProfileInteger(ReadString(Section, Ident, "")).value_or(Default);
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident,
                           std::string_view Value) {
    if (!WritePrivateProfileString(Section, Ident, Value, FileName_)) {
        throw EIniFileException("In " + FileName_ + " kann nicht geschrieben werden");
    }
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

}  // namespace clackwise
