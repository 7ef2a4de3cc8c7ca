// The keyboards udev names (ID_INPUT_KEYBOARD=1 with the letter keys, virtual
// ones included), opened read-only through libevdev while the daemon has
// clients, followed through hot-plugging. Hands on each key event of a
// keyboard; what leaves the daemon is decided by its caller.
//
// Hot-plugging comes two ways: udev's monitor, and a watch on udev's database
// directory. In a private network namespace (the service runs in one) udev's
// monitor hears nothing, but udev still writes a database entry once it has
// named a new device. A keyboard that goes away also ends its reads.
//
// Reads are gathered: a keyboard that woke the loop with events is read to the
// end and then not watched until the caller's next Gather, which reads every
// such keyboard at once. A keyboard that has been quiet since is watched
// again, so idle costs nothing and the first key after it wakes the loop at
// once. The kernel keeps at least 64 events per reader (a key is three: scan
// code, key, report), so a pause of 50 ms holds 21 keys, 420 a second; past
// that it reports the loss and libevdev resynchronises the keys held.
#pragma once

#include <libevdev/libevdev.h>
#include <libudev.h>
#include <systemd/sd-event.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace clackwise::keyhelper {

class TKeyboards {
  public:
    // Value: 1 press, 0 release, 2 the kernel's repeat.
    using TKeySink = std::function<void(uint32_t Keyboard, unsigned Code, int Value)>;
    // A keyboard was opened or went away (Keyboard is 0 for an open).
    using TChangeSink = std::function<void(uint32_t GoneKeyboard)>;
    // A keyboard is paused: Gather must come, soon (the caller's next tick).
    using TPauseSink = std::function<void()>;

    TKeyboards(TKeySink OnKey, TChangeSink OnChange, TPauseSink OnPause);
    ~TKeyboards();
    TKeyboards(const TKeyboards&) = delete;
    TKeyboards& operator=(const TKeyboards&) = delete;

    struct TWays {
        bool Monitor = true;                         // udev's monitor
        std::string DatabaseDir = "/run/udev/data";  // watched for new entries; empty: not watched
    };
    // Connects to udev and follows hot-plugging on Event; a negative errno,
    // logged, when udev cannot be used.
    int Start(sd_event* Event, const TWays& Ways);
    // Opens every keyboard there is now and those plugged in later (true),
    // or closes them all (false).
    void SetOpen(bool Open);
    size_t Count() const { return Open_.size(); }
    // Reads every paused keyboard to the end, in the order they were opened;
    // those that had nothing are watched again. True when some stay paused,
    // so the caller must Gather again.
    bool Gather();

  private:
    struct TKeyboard {
        TKeyboards* Owner = nullptr;
        uint32_t Id = 0;
        std::string SysPath;
        int Fd = -1;
        libevdev* Dev = nullptr;
        sd_event_source* Source = nullptr;
        bool Paused = false;  // not watched: read at the next Gather
    };
    void Consider(udev_device* Device);
    void Close(uint32_t Id);
    // How many events there were; the keyboard may be closed after it.
    size_t Read(uint32_t Id, uint32_t Revents);
    void OnReady(uint32_t Id, uint32_t Revents);
    void OnUevent();
    void OnDatabase();
    void Scan();

    TKeySink OnKey_;
    TChangeSink OnChange_;
    TPauseSink OnPause_;
    sd_event* Event_ = nullptr;
    udev* Udev_ = nullptr;
    udev_monitor* Monitor_ = nullptr;
    sd_event_source* MonitorSource_ = nullptr;
    int Inotify_ = -1;
    sd_event_source* InotifySource_ = nullptr;
    bool Wanted_ = false;
    uint32_t NextId_ = 1;
    std::map<uint32_t, TKeyboard> Open_;
};

}  // namespace clackwise::keyhelper
