// Helpers of the key helper's tests: keyboards emulated by umockdev in this
// very process (the test runs under umockdev-wrapper), a session check the
// test steers, the daemon's core on a thread of its own, and a client.
#pragma once

#include <linux/input-event-codes.h>
#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "keyhelper/KeyHelper.h"
#include "keyhelper/KeyHelperProtocol.h"
#include "keyhelper/SessionCheck.h"
#include "tests/support/TempDir.h"

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace clackwise::keyhelper::test {

using namespace std::chrono_literals;

// The text of an ioctl file for an evdev device with the given key codes, as
// libevdev asks for it: every buffer exactly the size it asks for.
std::string IoctlText(const std::vector<unsigned>& Keys);
// Every code a device can declare, buttons too (1 to KEY_MAX).
std::vector<unsigned> FullKeyboard();

// The emulated devices. Keyboard N is /dev/input/eventN.
class TTestbed {
  public:
    TTestbed();
    ~TTestbed();
    TTestbed(const TTestbed&) = delete;
    TTestbed& operator=(const TTestbed&) = delete;

    // Adds keyboard N. Announce sends udev's "add" once the device answers
    // (umockdev's own "add" comes before its ioctls are there). Each N once per testbed.
    void Add(int N, const std::vector<unsigned>& Keys = FullKeyboard(), bool Announce = false);
    // Sends udev's "remove" and takes keyboard N away.
    void Remove(int N);
    // Key events of keyboard N, each followed by a SYN_REPORT: (code, value).
    void Type(int N, const std::vector<std::pair<unsigned, int>>& Keys);

  private:
    std::string SysPath(int N) const;
    UMockdevTestbed* Testbed_;
    clackwise::test::TTempDir Dir_;
};

// A keyboard of the kernel's own, made through /dev/uinput, and its event
// node opened for reading as the daemon opens a keyboard.
class TUinputKeyboard {
  public:
    TUinputKeyboard() = default;
    ~TUinputKeyboard();
    TUinputKeyboard(const TUinputKeyboard&) = delete;
    TUinputKeyboard& operator=(const TUinputKeyboard&) = delete;
    // Empty when the keyboard is there; else why not (no /dev/uinput, say).
    std::string Create();
    // Its event node, read-only and non-blocking, as the daemon reads it.
    int Events() const { return Events_; }
    // Key events, each followed by a SYN_REPORT, written at once.
    void Type(const std::vector<std::pair<unsigned, int>>& Keys);
    // Unplugs it.
    void Destroy();

  private:
    int Uinput_ = -1;
    int Events_ = -1;
    clackwise::test::TTempDir Dir_;
};

// A session check whose state the test sets.
class TFakeSession final : public TSessionCheck {
  public:
    explicit TFakeSession(TSeatState State);
    ~TFakeSession() override;
    void Set(TSeatState State);
    TSeatState State() const override;
    int Attach(sd_event* Event, std::function<void()> OnChange) override;

  private:
    mutable std::mutex Mutex_;
    TSeatState State_;
    int Event_;
    sd_event_source* Source_ = nullptr;
    std::function<void()> OnChange_;
};

// The daemon's core serving a socket in a temporary directory, on a thread.
class TDaemon {
  public:
    explicit TDaemon(TSessionCheck& Session, TKeyboards::TWays Hotplug = {},
                     std::chrono::microseconds Tick = TKeyHelper::Tick);
    ~TDaemon();
    const std::string& Socket() const { return Socket_; }
    uint64_t Turns() const { return Helper_->Turns(); }
    // CPU time the daemon's thread has used so far.
    std::chrono::nanoseconds Cpu() const;

  private:
    clackwise::test::TTempDir Dir_;
    std::string Socket_;
    int Listen_ = -1;
    int Stop_ = -1;
    std::optional<TKeyHelper> Helper_;
    std::thread Thread_;
};

// A connected client.
class TClient {
  public:
    explicit TClient(const std::string& Socket);
    ~TClient();
    // The next record; nullopt at the end of the stream or after Timeout.
    std::optional<KeyHelperRecord> Next(std::chrono::milliseconds Timeout = 5s);
    // The next Count bytes as they came; fewer at the end of the stream or after Timeout.
    std::string Bytes(size_t Count, std::chrono::milliseconds Timeout = 5s);
    // True when nothing comes within Quiet.
    bool Silent(std::chrono::milliseconds Quiet = 300ms);
    // Every byte received so far that was not taken as a record yet, and what comes within Quiet.
    std::string Drain(std::chrono::milliseconds Quiet = 300ms);
    bool Closed() const { return Closed_; }
    // Takes in whatever arrives during For, as it arrives (for TakeArrivals).
    void Listen(std::chrono::milliseconds For);
    // Shuts down the sending side only: the client goes on listening.
    void ShutWrite();
    // Writes to the daemon as fast as it takes bytes, until it closes the
    // connection (true) or Timeout passes (false).
    bool WriteUntilDropped(std::chrono::milliseconds Timeout = 10s);
    // When the records read since the last call came in: one entry per
    // batch the socket handed over, with how many bytes it held.
    struct TArrival {
        std::chrono::steady_clock::time_point At;
        size_t Bytes;
    };
    std::vector<TArrival> TakeArrivals() { return std::exchange(Arrivals_, {}); }

  private:
    int Fd_ = -1;
    std::vector<TArrival> Arrivals_;
    std::string Buffer_;
    bool Closed_ = false;
    bool Fill(std::chrono::milliseconds Timeout);
};

// Processes of another user (nobody) that connect to Socket and hang up, as
// fast as they can, until the object goes. Each counts its connections in a
// shared counter.
class TConnectFlood {
  public:
    TConnectFlood(const std::string& Socket, int Processes);
    ~TConnectFlood();
    TConnectFlood(const TConnectFlood&) = delete;
    TConnectFlood& operator=(const TConnectFlood&) = delete;
    // Connections made so far.
    uint64_t Connections() const;

  private:
    std::vector<pid_t> Children_;
    uint64_t* Counter_ = nullptr;  // shared with the children
};

// The uid and gid of "nobody", where there is one.
std::optional<std::pair<uid_t, gid_t>> Nobody();

KeyHelperRecord Status(uint8_t Keyboards, bool Active, uint8_t Detail = 0);
KeyHelperRecord Key(uint8_t Kind, uint8_t Class, uint8_t Slot, uint8_t Keyboards = 1);
std::string Describe(const KeyHelperRecord& Record);
}  // namespace clackwise::keyhelper::test

// Beside the record's own (global) type, for lookup and GoogleTest's messages.
bool operator==(const KeyHelperRecord& A, const KeyHelperRecord& B);
void PrintTo(const KeyHelperRecord& Record, std::ostream* Out);
