// Temporary directories for tests, on plain files only (no toolkit, no
// platform API), so the portable tests can use them on every platform.
#pragma once

#include <string>
#include <string_view>

namespace clackwise::test {

// A fresh, empty directory under the system's temporary directory, readable
// and traversable by other users. Removed with everything in it on
// destruction, even where a test left read-only directories behind.
// Throws std::runtime_error when no directory can be made.
class TTempDir {
  public:
    TTempDir();
    // The same, in Parent instead (on the file system of what it is to
    // hard-link, say).
    explicit TTempDir(const std::string& Parent);
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return Path_; }
    // The path of Name inside it: Dir / "Clackwise.ini".
    std::string operator/(std::string_view Name) const;

  private:
    std::string Path_;
};

// Makes Directory the current directory for the life of the object, then
// goes back. Throws std::filesystem::filesystem_error when it cannot go there.
class TCurrentDirectory {
  public:
    explicit TCurrentDirectory(const std::string& Directory);
    ~TCurrentDirectory();
    TCurrentDirectory(const TCurrentDirectory&) = delete;
    TCurrentDirectory& operator=(const TCurrentDirectory&) = delete;

  private:
    std::string Previous_;
};

// A fresh temporary directory that is the current one while the object lives
// (for code that keeps its files in the current directory).
class TWorkDir : public TTempDir {
  private:
    TCurrentDirectory Here_{Path()};
};

}  // namespace clackwise::test
