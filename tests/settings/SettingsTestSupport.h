// Real files in a private temporary directory, and a forked child for the
// cases that change process-wide state (user, file size limit) or get killed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Settings.h"

namespace clackwise::test {

class TTempDir {
  public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Root() const { return Root_; }
    std::string operator/(std::string_view Name) const { return Root_ + "/" + std::string(Name); }

  private:
    std::string Root_;
};

std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, std::string_view Content);
std::vector<std::string> FileNamesIn(const std::string& Directory);
mode_t ModeOf(const std::string& Path);

// Changes the current directory for the life of the object.
class TCurrentDirectory {
  public:
    explicit TCurrentDirectory(const std::string& Directory);
    ~TCurrentDirectory();

  private:
    std::string Previous_;
};

// Runs Body in a forked child and returns the text it returned, or a note of
// how the child died.
std::string RunInChild(const std::function<std::string()>& Body);

// In a child running as root: become the unprivileged user "nobody", so that
// file permissions apply. False when that is not possible.
bool DropRootPrivileges();

// Marks a file or directory immutable (chattr +i) for the life of the object,
// where the file system and our capabilities allow it.
class TImmutable {
  public:
    explicit TImmutable(const std::string& Path);
    ~TImmutable();
    bool Active() const { return Fd_ >= 0; }

  private:
    int Fd_ = -1;
    int OldFlags_ = 0;
};

inline constexpr uid_t NobodyId = 65534;

}  // namespace clackwise::test

namespace clackwise {
// Found by argument-dependent lookup from the assertions.
bool operator==(const TSettings& A, const TSettings& B);
void PrintTo(const TSettings& S, std::ostream* Out);
}  // namespace clackwise
