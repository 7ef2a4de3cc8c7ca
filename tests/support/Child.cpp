#include "tests/support/Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace clackwise::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> Environment(const TEnv& Env) {
    std::vector<std::string> Result;
    for (char** E = environ; *E; ++E) {
        const std::string Entry = *E;
        if (!Env.count(Entry.substr(0, Entry.find('=')))) Result.push_back(Entry);
    }
    for (const auto& [Name, Value] : Env)
        if (Value) Result.push_back(Name + "=" + *Value);
    return Result;
}

void MakePipe(int (&Fds)[2]) {
    if (pipe2(Fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

void CloseFd(int& Fd) {
    if (Fd >= 0) close(Fd);
    Fd = -1;
}

}  // namespace

TChild::TChild(const std::vector<std::string>& Argv, const TChildOptions& Options) {
    // Everything the child needs is made before fork: the parent has threads.
    std::vector<std::string> Env = Environment(Options.Env);
    std::vector<char*> Envp, Args;
    for (auto& E : Env) Envp.push_back(E.data());
    Envp.push_back(nullptr);
    std::vector<std::string> Words = Argv;
    for (auto& W : Words) Args.push_back(W.data());
    Args.push_back(nullptr);
    int Out[2] = {-1, -1}, Err[2] = {-1, -1}, Report[2] = {-1, -1};
    if (Options.CaptureStdout) MakePipe(Out);
    if (Options.CaptureStderr) MakePipe(Err);
    // Closed by a successful exec; carries errno when the start failed.
    MakePipe(Report);
    Pid_ = fork();
    if (Pid_ < 0) throw std::runtime_error("fork failed");
    if (Pid_ == 0) {
        setpgid(0, 0);
        // A test that crashes takes its helpers with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (Options.CaptureStdout) dup2(Out[1], 1);
        if (Options.CaptureStderr) dup2(Err[1], 2);
        if (Options.Dir.empty() || chdir(Options.Dir.c_str()) == 0)
            execvpe(Args[0], Args.data(), Envp.data());
        const int Why = errno;
        [[maybe_unused]] const ssize_t Ignored = write(Report[1], &Why, sizeof Why);
        _exit(127);
    }
    setpgid(Pid_, Pid_);
    close(Report[1]);
    int Why = 0;
    ssize_t Got;
    while ((Got = read(Report[0], &Why, sizeof Why)) < 0 && errno == EINTR) {
    }
    close(Report[0]);
    Started_ = Got == 0;
    if (Options.CaptureStdout) {
        close(Out[1]);
        Out_ = Out[0];
    }
    if (Options.CaptureStderr) {
        close(Err[1]);
        Err_ = Err[0];
    }
}

TChild::~TChild() {
    Stop();
    CloseFd(Out_);
    CloseFd(Err_);
}

bool TChild::ReadSome(std::chrono::milliseconds Timeout) {
    pollfd Fds[2];
    nfds_t Count = 0;
    if (Out_ >= 0) Fds[Count++] = {Out_, POLLIN, 0};
    if (Err_ >= 0) Fds[Count++] = {Err_, POLLIN, 0};
    if (Count == 0) {
        // Nothing captured that could end the wait early.
        std::this_thread::sleep_for(Timeout);
        return false;
    }
    if (poll(Fds, Count, static_cast<int>(Timeout.count())) <= 0) return false;
    for (nfds_t I = 0; I < Count; ++I) {
        if (!Fds[I].revents) continue;
        const bool IsOut = Fds[I].fd == Out_;
        char Buffer[4096];
        const ssize_t N = read(Fds[I].fd, Buffer, sizeof Buffer);
        if (N <= 0)  // the child closed it
            CloseFd(IsOut ? Out_ : Err_);
        else
            (IsOut ? OutBuffer_ : ErrBuffer_).append(Buffer, static_cast<size_t>(N));
    }
    return true;
}

std::optional<std::string> TChild::ReadLine(std::chrono::milliseconds Timeout) {
    const auto Deadline = Clock::now() + Timeout;
    while (true) {
        const size_t End = OutBuffer_.find('\n');
        if (End != std::string::npos) {
            std::string Line = OutBuffer_.substr(0, End);
            OutBuffer_.erase(0, End + 1);
            return Line;
        }
        if (Out_ < 0 || Clock::now() >= Deadline) return std::nullopt;
        ReadSome(50ms);
    }
}

std::string TChild::ReadAll(std::chrono::milliseconds Timeout) {
    const auto Deadline = Clock::now() + Timeout;
    while (Out_ >= 0 && Clock::now() < Deadline) ReadSome(50ms);
    std::string All;
    All.swap(OutBuffer_);
    return All;
}

std::string TChild::Stderr() {
    if (Running()) {
        while (Err_ >= 0 && ReadSome(0ms)) {
        }
    } else {
        // It has ended: all of it, unless something it started still holds the pipe.
        const auto Deadline = Clock::now() + 1s;
        while (Err_ >= 0 && Clock::now() < Deadline) ReadSome(20ms);
    }
    return ErrBuffer_;
}

bool TChild::Running() {
    if (Pid_ <= 0 || Exited_) return false;
    if (waitpid(Pid_, &Status_, WNOHANG) == Pid_) Exited_ = true;
    return !Exited_;
}

std::optional<int> TChild::Wait(std::chrono::milliseconds Timeout) {
    const auto Deadline = Clock::now() + Timeout;
    while (Running()) {
        if (Clock::now() >= Deadline) return std::nullopt;
        ReadSome(20ms);  // a full pipe would keep it from ending
    }
    if (Pid_ <= 0 || !WIFEXITED(Status_)) return std::nullopt;
    return WEXITSTATUS(Status_);
}

void TChild::Signal(int Sig) {
    if (Running()) kill(Pid_, Sig);
}

void TChild::Stop() {
    if (Pid_ <= 0 || Stopped_) return;
    Stopped_ = true;
    // The group too: whatever the child started goes with it.
    kill(-Pid_, SIGTERM);
    if (!Wait(3s) && Running()) {
        kill(-Pid_, SIGKILL);
        waitpid(Pid_, &Status_, 0);
        Exited_ = true;
    }
    kill(-Pid_, SIGKILL);
}

std::string Run(const std::vector<std::string>& Argv, const TEnv& Env, bool Pump) {
    TChild Child(Argv, {.Env = Env, .CaptureStdout = true});
    std::string Out;
    const auto Deadline = Clock::now() + 20s;
    while (Clock::now() < Deadline) {
        if (std::optional<std::string> Line = Child.ReadLine(20ms)) {
            Out += *Line + "\n";
            continue;
        }
        if (!Child.Running()) {
            Out += Child.ReadAll(1s);
            break;
        }
        if (Pump && QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        else
            std::this_thread::sleep_for(20ms);  // between two looks at the child
    }
    return Out;
}

}  // namespace clackwise::test
