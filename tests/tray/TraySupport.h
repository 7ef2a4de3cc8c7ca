// Helpers of the tray tests: child processes in groups of their own, a tray of
// either kind on a given display, and a look at the window tree.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace clackwise::test {

using TEnv = std::map<std::string, std::string>;  // set (or, with an empty value, unset)

// A child process in a process group of its own; the whole group is ended on
// destruction. Standard output can be read through a pipe.
class TChild {
  public:
    TChild(const std::vector<std::string>& Argv, const TEnv& Env = {}, bool CaptureStdout = false,
           const std::string& Dir = {});
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return Pid_; }
    // One line of standard output without its line end; nullopt at the end or timeout.
    std::optional<std::string> ReadLine(std::chrono::milliseconds Timeout);
    // Everything it writes until it ends.
    std::string ReadAll(std::chrono::milliseconds Timeout);
    bool Running();
    // Waits for it to end; its exit code, or -1 when it did not end in time or was killed.
    int Wait(std::chrono::milliseconds Timeout);
    void Signal(int Sig);
    void Stop();  // SIGTERM to the group, then SIGKILL

  private:
    pid_t Pid_ = -1;
    // Waits up to 50 ms for output and adds what came to Buffer_.
    void ReadSome();

    int Out_ = -1;
    std::string Buffer_;
    bool Exited_ = false;
    int Status_ = 0;
};

// Runs a command to its end and returns its standard output. When Pump is set,
// Qt's events are processed meanwhile (for calls into this very process).
std::string Run(const std::vector<std::string>& Argv, const TEnv& Env = {}, bool Pump = false);

// Polls Condition (processing Qt's events when a QApplication exists) until it holds.
bool WaitFor(const std::function<bool()>& Condition,
             std::chrono::milliseconds Timeout = std::chrono::seconds(10));

// The window that owns an X selection such as "_NET_SYSTEM_TRAY_S0"; 0 when none.
uint32_t SelectionOwner(const std::string& Display, const std::string& Selection);

// The XEmbed tray of the tests: trayer at the top right corner, up when it owns the
// tray selection.
class TTrayer {
  public:
    explicit TTrayer(const std::string& Display);
    bool Ready() const { return Ready_; }

  private:
    TChild Child_;
    bool Ready_ = false;
};

// A window inside trayer's panel whose line in `xwininfo -root -tree` names
// ClassName (the program's WM_CLASS); nullopt when there is none.
std::optional<uint32_t> FindTrayedWindow(const std::string& Display, const std::string& ClassName);

// A private session bus with a StatusNotifierWatcher and a host on it (the
// watcher script beside the tests), up before any program that should see it starts.
class TSniHost {
  public:
    TSniHost(const std::string& Dir, const std::string& WatcherScript);
    bool Ready() const { return Ready_; }
    const std::string& Address() const { return Address_; }
    // The bus names of the registered items, as the watcher lists them.
    std::vector<std::string> Items(bool Pump = false) const;

  private:
    std::optional<TChild> Bus_;
    std::optional<TChild> Watcher_;
    std::string Address_;
    bool Ready_ = false;
};

// gdbus with the bus of Host: calls a method, reads a property.
std::string GdbusCall(const TSniHost& Host, const std::string& Dest, const std::string& Path,
                      const std::string& Method, const std::vector<std::string>& Args,
                      bool Pump = false);
std::string GdbusProperty(const TSniHost& Host, const std::string& Dest, const std::string& Path,
                          const std::string& Interface, const std::string& Name, bool Pump = false);

// A fresh temporary directory, removed with everything in it on destruction.
class TTempDir {
  public:
    TTempDir();
    ~TTempDir();
    const std::string& Path() const { return Path_; }

  private:
    std::string Path_;
};

}  // namespace clackwise::test
