#include "tests/settings/SettingsTestSupport.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <stdexcept>

namespace clackwise::test {

namespace fs = std::filesystem;

std::vector<std::string> FileNamesIn(const std::string& Directory) {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Directory)) {
        Names.push_back(Entry.path().filename().string());
    }
    std::sort(Names.begin(), Names.end());
    return Names;
}

mode_t ModeOf(const std::string& Path) {
    struct stat Info {};
    if (stat(Path.c_str(), &Info) != 0) throw std::runtime_error("cannot stat " + Path);
    return Info.st_mode & 07777;
}

std::string RunInChild(const std::function<std::string()>& Body) {
    int Pipe[2];
    if (pipe(Pipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t Child = fork();
    if (Child < 0) throw std::runtime_error("fork failed");
    if (Child == 0) {
        close(Pipe[0]);
        std::string Result;
        try {
            Result = Body();
        } catch (const std::exception& E) {
            Result = std::string("uncaught: ") + E.what();
        }
        const char* Data = Result.data();
        std::size_t Left = Result.size();
        while (Left > 0) {
            const ssize_t Written = write(Pipe[1], Data, Left);
            if (Written <= 0) break;
            Data += Written;
            Left -= static_cast<std::size_t>(Written);
        }
        _exit(0);
    }
    close(Pipe[1]);
    std::string Result;
    char Buffer[4096];
    ssize_t Got;
    while ((Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0) {
        Result.append(Buffer, static_cast<std::size_t>(Got));
    }
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (WIFSIGNALED(Status)) return "child killed by signal " + std::to_string(WTERMSIG(Status));
    return Result;
}

TImmutable::TImmutable(const std::string& Path) {
    Fd_ = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd_ < 0) return;
    int Flags = 0;
    if (ioctl(Fd_, FS_IOC_GETFLAGS, &Flags) == 0) {
        OldFlags_ = Flags;
        Flags |= FS_IMMUTABLE_FL;
        if (ioctl(Fd_, FS_IOC_SETFLAGS, &Flags) == 0) return;
    }
    close(Fd_);
    Fd_ = -1;
}

TImmutable::~TImmutable() {
    if (Fd_ < 0) return;
    ioctl(Fd_, FS_IOC_SETFLAGS, &OldFlags_);
    close(Fd_);
}

}  // namespace clackwise::test

namespace clackwise {

bool operator==(const TSettings& A, const TSettings& B) {
    return A.Minimized == B.Minimized && A.IgnoreModifiers == B.IgnoreModifiers &&
           A.Zoom == B.Zoom && A.Max01 == B.Max01 && A.Max10 == B.Max10 && A.Max60 == B.Max60;
}

void PrintTo(const TSettings& S, std::ostream* Out) {
    *Out << "{Minimized=" << S.Minimized << " IgnoreModifiers=" << S.IgnoreModifiers
         << " Zoom=" << S.Zoom << " Max01=" << S.Max01 << " Max10=" << S.Max10
         << " Max60=" << S.Max60 << "}";
}

}  // namespace clackwise
