// The keyboards udev names (ID_INPUT_KEYBOARD=1 with the letter keys, virtual
// ones included), opened read-only while the daemon has clients, followed
// through hot-plugging. Hands on each key event of a keyboard, in the order
// the keyboards made them; what leaves the daemon is decided by its caller.
//
// Hot-plugging comes two ways: udev's monitor, and a watch on udev's database
// directory. In a private network namespace (the service runs in one) udev's
// monitor hears nothing, but udev still writes a database entry once it has
// named a new device. A keyboard that goes away also ends its reads.
//
// Every keyboard is read as soon as it is ready, in bulk, so the kernel's
// buffer (64 events per reader, about 21 keys) never has to hold more than
// what comes while one wake-up is served: a macro or a scanner at any pace
// the kernel delivers loses nothing, and nothing is left unread when a
// keyboard goes away. What was read waits, with the kernel's time of each
// event, until the caller's Settle, which reads every keyboard to the end
// and hands on the events of all of them merged by those times; a keyboard
// that is opened or goes away settles first, so its change comes after every
// key before it. Should the kernel still drop events, the keys held are
// taken again from the device's key state.
#pragma once

#include <libudev.h>
#include <linux/input.h>
#include <systemd/sd-event.h>

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "keyhelper/EventSource.h"

namespace clackwise::keyhelper {

class TKeyboards {
  public:
    // Value: 1 press, 0 release, 2 the kernel's repeat.
    using TKeySink = std::function<void(uint32_t Keyboard, unsigned Code, int Value)>;
    // A keyboard was opened or went away (Keyboard is 0 for an open).
    using TChangeSink = std::function<void(uint32_t GoneKeyboard)>;
    // Key events wait: Settle must come, soon (the caller's next tick).
    using TReadSink = std::function<void()>;

    TKeyboards(TKeySink OnKey, TChangeSink OnChange, TReadSink OnRead);
    TKeyboards(const TKeyboards&) = delete;
    TKeyboards& operator=(const TKeyboards&) = delete;

    struct TWays {
        bool Monitor = true;                         // udev's monitor
        std::string DatabaseDir = "/run/udev/data";  // watched for new entries; empty: not watched
        bool Udev = true;                            // false: no udev at all, the descriptors alone
        // Read as keyboards too while the keyboards are open, and owned by
        // the caller: a device it opened, or a pipe or socket that replays
        // recorded evdev events.
        std::vector<int> Descriptors;
    };
    // Connects to udev and follows hot-plugging on Event; a negative errno,
    // logged, when udev cannot be used.
    int Start(sd_event* Event, const TWays& Ways);
    // Opens every keyboard there is now and those plugged in later (true),
    // or closes them all, handing on nothing more (false).
    void SetOpen(bool Open);
    size_t Count() const { return Open_.size(); }
    // Reads every keyboard to the end (unless ReadFirst is false: what the
    // loop has read) and hands on what was read, in time order; then closes
    // those that went away.
    void Settle(bool ReadFirst = true);

  private:
    struct TEvent {
        uint64_t Time;  // the kernel's, in microseconds
        uint16_t Code;
        int8_t Value;
    };
    struct TKeyboard {
        TKeyboards* Owner = nullptr;
        uint32_t Id = 0;
        std::string SysPath;
        int Fd = -1;
        TEventSource Source;        // closes Fd with it when the keyboard owns Fd
        std::vector<TEvent> Read;   // read, not handed on yet
        std::bitset<KEY_CNT> Down;  // as the events read say
        bool Dropped = false;       // the kernel dropped events: skip to the next report
        bool Gone = false;          // unplugged, broken or no longer wanted: close at Settle
    };
    void Consider(udev_device* Device);
    // Adds a keyboard read from Fd; false (logged) when it cannot be watched.
    bool Add(int Fd, bool OwnsFd, const std::string& SysPath, const char* Name);
    // Reads what Keyboard has; marks it gone at its end or on an error.
    void Read(TKeyboard& Keyboard);
    // The kernel lost events: what its key state says changed meanwhile.
    void Resync(TKeyboard& Keyboard, uint64_t Time);
    void Remove(uint32_t Id, bool Report);
    void Close(uint32_t Id);
    void OnReady(uint32_t Id, uint32_t Revents);
    void OnUevent();
    void OnDatabase();
    void Scan();

    TKeySink OnKey_;
    TChangeSink OnChange_;
    TReadSink OnRead_;
    struct TUdevRelease {
        void operator()(udev* Udev) const { udev_unref(Udev); }
        void operator()(udev_monitor* Monitor) const { udev_monitor_unref(Monitor); }
    };

    // In the order they are built; they go in the reverse one, each watch
    // before what it watches.
    TEventLoop Event_;
    std::unique_ptr<udev, TUdevRelease> Udev_;
    std::unique_ptr<udev_monitor, TUdevRelease> Monitor_;
    TEventSource MonitorSource_;
    int Inotify_ = -1;  // owned by InotifySource_
    TEventSource InotifySource_;
    std::vector<int> Descriptors_;
    bool Wanted_ = false;
    uint32_t NextId_ = 1;
    std::map<uint32_t, TKeyboard> Open_;
};

}  // namespace clackwise::keyhelper
