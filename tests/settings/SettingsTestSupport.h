// Beside the temporary directories and files of tests/support: a look at a
// directory's names and a file's mode, and a forked child for the cases that
// change process-wide state (user, file size limit) or get killed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "tests/support/Files.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

namespace clackwise::test {

std::vector<std::string> FileNamesIn(const std::string& Directory);
mode_t ModeOf(const std::string& Path);

// Runs Body in a forked child and returns the text it returned, or a note of
// how the child died.
std::string RunInChild(const std::function<std::string()>& Body);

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

}  // namespace clackwise::test

namespace clackwise {
// Found by argument-dependent lookup from the assertions.
bool operator==(const TSettings& A, const TSettings& B);
void PrintTo(const TSettings& S, std::ostream* Out);
}  // namespace clackwise
