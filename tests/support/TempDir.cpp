#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace clackwise::test {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms Shared = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;

}  // namespace

TTempDir::TTempDir() : TTempDir(fs::temp_directory_path().string()) {}

TTempDir::TTempDir(const std::string& Parent) {
    // create_directory fails on a name that exists, so a name is never shared
    // with another test running at the same time.
    std::random_device Seed;
    std::mt19937_64 Random(Seed());
    const fs::path Base = Parent;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "clackwise-test-%012llx",
                      static_cast<unsigned long long>(Random() & 0xffffffffffffULL));
        std::error_code Error;
        if (fs::create_directory(Base / Name, Error)) {
            Path_ = (Base / Name).string();
            // Traversable by the unprivileged user of the permission tests.
            fs::permissions(Path_, Shared, Error);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory in " + Base.string());
}

TTempDir::~TTempDir() {
    // Read-only directories cannot be emptied: make every one writable first.
    std::error_code Error;
    fs::permissions(Path_, Shared, Error);
    for (auto It = fs::recursive_directory_iterator(Path_, Error);
         It != fs::recursive_directory_iterator(); It.increment(Error)) {
        if (It->is_directory(Error) && !It->is_symlink(Error))
            fs::permissions(It->path(), Shared, Error);
    }
    fs::remove_all(Path_, Error);
}

std::string TTempDir::operator/(std::string_view Name) const {
    return Path_ + "/" + std::string(Name);
}

TCurrentDirectory::TCurrentDirectory(const std::string& Directory)
    : Previous_(fs::current_path().string()) {
    fs::current_path(Directory);
}

TCurrentDirectory::~TCurrentDirectory() {
    std::error_code Error;
    fs::current_path(Previous_, Error);
    if (Error) {
        // Every later test would run in the wrong place.
        std::fprintf(stderr, "cannot go back to %s: %s\n", Previous_.c_str(),
                     Error.message().c_str());
        std::abort();
    }
}

}  // namespace clackwise::test
