// Child processes of a test: a program started in a process group of its own,
// killed with everything it started when the object goes, and tools run to
// their end for their output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace clackwise::test {

// Changes to the child's environment: a name set to a value, or unset
// (nullopt). Everything else comes from this process's environment.
using TEnv = std::map<std::string, std::optional<std::string>>;

struct TChildOptions {
    TEnv Env = {};
    std::string Dir = {};        // its working directory; empty: the same as ours
    bool CaptureStdout = false;  // kept for ReadLine and ReadAll; else shared with us
    bool CaptureStderr = false;  // kept for Stderr; else shared with us
};

// A running program (looked up on PATH). It gets SIGKILL when this process
// dies; on destruction its whole group gets SIGTERM, then SIGKILL.
// Throws std::runtime_error when it cannot fork.
class TChild {
  public:
    explicit TChild(const std::vector<std::string>& Argv, const TChildOptions& Options = {});
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return Pid_; }
    // The program was found and began to run (false: no such program, or no
    // such working directory).
    bool Started() const { return Started_; }
    // One line of standard output without its line end; nullopt at the end or timeout.
    std::optional<std::string> ReadLine(std::chrono::milliseconds Timeout);
    // Everything it writes to standard output from now until it closes it.
    std::string ReadAll(std::chrono::milliseconds Timeout);
    // Everything it has written to standard error so far.
    std::string Stderr();
    bool Running();
    // Waits for it to end: its exit code, or nullopt when it is still running
    // after Timeout or a signal ended it.
    std::optional<int> Wait(std::chrono::milliseconds Timeout = std::chrono::seconds(15));
    void Signal(int Sig);
    void Stop();  // SIGTERM to the group, then SIGKILL

  private:
    // Waits up to Timeout for output on the captured streams and keeps what
    // came; false when nothing came.
    bool ReadSome(std::chrono::milliseconds Timeout);

    pid_t Pid_ = -1;
    bool Started_ = false;
    int Out_ = -1;
    int Err_ = -1;
    std::string OutBuffer_;
    std::string ErrBuffer_;
    bool Exited_ = false;
    bool Stopped_ = false;
    int Status_ = 0;
};

// Runs a tool to its end (20 s at the most) and returns its standard output.
// With Pump, Qt's events are processed meanwhile (for tools that call into
// this very process).
std::string Run(const std::vector<std::string>& Argv, const TEnv& Env = {}, bool Pump = false);

}  // namespace clackwise::test
