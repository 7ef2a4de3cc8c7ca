#include "keyhelper/Keyboards.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "keyhelper/EventPriority.h"
#include "keyhelper/KeyClass.h"
#include "keyhelper/Log.h"

namespace clackwise::keyhelper {

namespace {

// A keyboard one types text on, not a power button or a remote that udev also
// calls a keyboard.
bool HasLetterKeys(const libevdev* Dev) {
    static constexpr unsigned Letters[] = {
        KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
        KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    for (const unsigned Code : Letters) {
        if (!libevdev_has_event_code(Dev, EV_KEY, Code)) return false;
    }
    return true;
}

bool IsKeyboardNode(udev_device* Device) {
    const char* SysName = udev_device_get_sysname(Device);
    const char* Node = udev_device_get_devnode(Device);
    const char* Keyboard = udev_device_get_property_value(Device, "ID_INPUT_KEYBOARD");
    return SysName && Node && Keyboard && std::string_view(SysName).starts_with("event") &&
           std::string_view(Keyboard) == "1";
}

// Whether Fd is a keyboard one types text on; the description is read once.
bool IsTextKeyboard(int Fd, const char* Node) {
    libevdev* Dev = nullptr;
    if (const int Rc = libevdev_new_from_fd(Fd, &Dev); Rc < 0) {
        LogErrorErrno(Rc, "%s is no evdev device: %m", Node);
        return false;
    }
    const bool Letters = HasLetterKeys(Dev);
    libevdev_free(Dev);
    return Letters;
}

uint64_t Microseconds(const input_event& Event) {
    return static_cast<uint64_t>(Event.input_event_sec) * 1000000u +
           static_cast<uint64_t>(Event.input_event_usec);
}

}  // namespace

TKeyboards::TKeyboards(TKeySink OnKey, TChangeSink OnChange, TReadSink OnRead)
    : OnKey_(std::move(OnKey)), OnChange_(std::move(OnChange)), OnRead_(std::move(OnRead)) {}

int TKeyboards::Start(sd_event* Event, const TWays& Ways) {
    Event_ = ShareEventLoop(Event);
    Descriptors_ = Ways.Descriptors;
    if (!Ways.Udev) return 0;
    Udev_.reset(udev_new());
    if (!Udev_) return LogErrorErrno(errno, "cannot reach udev: %m");
    if (Ways.Monitor) {
        Monitor_.reset(udev_monitor_new_from_netlink(Udev_.get(), "udev"));
        if (!Monitor_) return LogErrorErrno(errno, "cannot follow udev's device events: %m");
        if (const int Rc =
                udev_monitor_filter_add_match_subsystem_devtype(Monitor_.get(), "input", nullptr);
            Rc < 0)
            return LogErrorErrno(Rc, "cannot filter udev's device events: %m");
        if (const int Rc = udev_monitor_enable_receiving(Monitor_.get()); Rc < 0)
            return LogErrorErrno(Rc, "cannot follow udev's device events: %m");
        const auto OnUevent = [](sd_event_source*, int, uint32_t, void* Self) {
            static_cast<TKeyboards*>(Self)->OnUevent();
            return 0;
        };
        sd_event_source* Source = nullptr;
        if (const int Rc =
                sd_event_add_io(Event_.get(), &Source, udev_monitor_get_fd(Monitor_.get()), EPOLLIN,
                                OnUevent, this);
            Rc < 0)
            return LogErrorErrno(Rc, "cannot watch udev's device events: %m");
        MonitorSource_.reset(Source);
        sd_event_source_set_priority(Source, Priority::Hotplug);
    }
    if (!Ways.DatabaseDir.empty()) {
        // Without the database watch the monitor still works; only a private
        // network namespace needs the watch, so its failure is not fatal.
        Inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (Inotify_ >= 0 && inotify_add_watch(Inotify_, Ways.DatabaseDir.c_str(),
                                               IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
            if (errno != ENOENT)
                LogErrorErrno(errno, "cannot watch %s: %m", Ways.DatabaseDir.c_str());
            close(Inotify_);
            Inotify_ = -1;
        }
        const auto OnDatabase = [](sd_event_source*, int, uint32_t, void* Self) {
            static_cast<TKeyboards*>(Self)->OnDatabase();
            return 0;
        };
        if (Inotify_ >= 0) {
            sd_event_source* Source = nullptr;
            if (const int Rc =
                    sd_event_add_io(Event_.get(), &Source, Inotify_, EPOLLIN, OnDatabase, this);
                Rc < 0) {
                close(Inotify_);
                Inotify_ = -1;
                return LogErrorErrno(Rc, "cannot watch udev's database: %m");
            }
            InotifySource_.reset(Source);
            sd_event_source_set_io_fd_own(Source, 1);
            sd_event_source_set_priority(Source, Priority::Hotplug);
        }
    }
    return 0;
}

void TKeyboards::SetOpen(bool Open) {
    if (Open == Wanted_) return;
    Wanted_ = Open;
    if (!Open) {
        // Nobody listens: what was read goes nowhere.
        while (!Open_.empty()) Remove(Open_.begin()->first, false);
        return;
    }
    for (const int Fd : Descriptors_) {
        const std::string Name = "descriptor " + std::to_string(Fd);
        Add(Fd, false, Name, Name.c_str());
    }
    if (Udev_) Scan();
}

void TKeyboards::Scan() {
    udev_enumerate* Enumerate = udev_enumerate_new(Udev_.get());
    if (!Enumerate) return;
    udev_enumerate_add_match_subsystem(Enumerate, "input");
    udev_enumerate_add_match_property(Enumerate, "ID_INPUT_KEYBOARD", "1");
    udev_enumerate_scan_devices(Enumerate);
    udev_list_entry* Entry;
    udev_list_entry_foreach(Entry, udev_enumerate_get_list_entry(Enumerate)) {
        udev_device* Device =
            udev_device_new_from_syspath(Udev_.get(), udev_list_entry_get_name(Entry));
        if (Device) {
            Consider(Device);
            udev_device_unref(Device);
        }
    }
    udev_enumerate_unref(Enumerate);
}

void TKeyboards::Consider(udev_device* Device) {
    if (!IsKeyboardNode(Device)) return;
    const std::string SysPath = udev_device_get_syspath(Device);
    for (const auto& [Id, Keyboard] : Open_) {
        if (Keyboard.SysPath == SysPath) return;
    }
    const char* Node = udev_device_get_devnode(Device);
    const int Fd = open(Node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) {
        LogErrorErrno(errno, "cannot open %s: %m", Node);
        return;
    }
    if (!IsTextKeyboard(Fd, Node)) {
        close(Fd);
        return;
    }
    // The events of all keyboards on one clock that does not jump, for their order.
    int Clock = CLOCK_MONOTONIC;
    (void)ioctl(Fd, EVIOCSCLOCKID, &Clock);
    if (!Add(Fd, true, SysPath, Node)) close(Fd);
}

bool TKeyboards::Add(int Fd, bool OwnsFd, const std::string& SysPath, const char* Name) {
    // What came before this keyboard is handed on before its status.
    Settle();
    const uint32_t Id = NextId_++;
    TKeyboard& Keyboard = Open_[Id];
    Keyboard.Owner = this;
    Keyboard.Id = Id;
    Keyboard.SysPath = SysPath;
    Keyboard.Fd = Fd;
    const auto OnReady = [](sd_event_source*, int, uint32_t Revents, void* Data) {
        const auto* Ready = static_cast<TKeyboard*>(Data);
        Ready->Owner->OnReady(Ready->Id, Revents);
        return 0;
    };
    sd_event_source* Source = nullptr;
    if (const int Rc = sd_event_add_io(Event_.get(), &Source, Fd, EPOLLIN, OnReady, &Keyboard);
        Rc < 0) {
        LogErrorErrno(Rc, "cannot watch %s: %m", Name);
        Open_.erase(Id);
        return false;
    }
    Keyboard.Source.reset(Source);
    if (OwnsFd) sd_event_source_set_io_fd_own(Source, 1);
    sd_event_source_set_priority(Source, Priority::Keyboards);
    LogInfo("reading keyboard %s", Name);
    OnChange_(0);
    return true;
}

void TKeyboards::Remove(uint32_t Id, bool Report) {
    const auto It = Open_.find(Id);
    if (It == Open_.end()) return;
    // Safe from the keyboard's own callback: sd-event frees a source being
    // dispatched, and so closes a device it owns, only after its callback returns.
    Open_.erase(It);
    if (Report && Wanted_) OnChange_(Id);
}

void TKeyboards::Close(uint32_t Id) {
    const auto It = Open_.find(Id);
    if (It == Open_.end()) return;
    // What it still holds is read first, then it goes in its turn.
    Read(It->second);
    It->second.Gone = true;
    Settle();
}

void TKeyboards::OnReady(uint32_t Id, uint32_t Revents) {
    const auto It = Open_.find(Id);
    if (It == Open_.end()) return;
    TKeyboard& Keyboard = It->second;
    const size_t Before = Keyboard.Read.size();
    Read(Keyboard);
    if (Revents & (EPOLLERR | EPOLLHUP)) Keyboard.Gone = true;
    if (Keyboard.Gone) {
        Settle();
    } else if (Keyboard.Read.size() > Before) {
        OnRead_();
    }
}

void TKeyboards::Read(TKeyboard& Keyboard) {
    if (Keyboard.Gone) return;
    input_event Events[64];
    for (;;) {
        const ssize_t N = read(Keyboard.Fd, Events, sizeof Events);
        if (N < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return;
            if (errno != ENODEV) LogErrorErrno(errno, "stopped reading a keyboard: %m");
            Keyboard.Gone = true;  // unplugged, or broken: never poll it again
            return;
        }
        if (N == 0) {  // the end of a replay
            Keyboard.Gone = true;
            return;
        }
        const size_t Count = static_cast<size_t>(N) / sizeof(input_event);
        for (size_t I = 0; I < Count; ++I) {
            const input_event& Event = Events[I];
            if (Keyboard.Dropped) {
                // The rest of the report that the loss cut is not to be trusted.
                if (Event.type == EV_SYN && Event.code == SYN_REPORT) {
                    Keyboard.Dropped = false;
                    Resync(Keyboard, Microseconds(Event));
                }
                continue;
            }
            if (Event.type == EV_SYN && Event.code == SYN_DROPPED) {
                Keyboard.Dropped = true;
                continue;
            }
            if (Event.type != EV_KEY || !IsKeyboardKey(Event.code) || Event.value < 0 ||
                Event.value > 2)
                continue;
            Keyboard.Down[Event.code] = Event.value != 0;
            Keyboard.Read.push_back(
                {Microseconds(Event), Event.code, static_cast<int8_t>(Event.value)});
        }
        // The kernel hands out whole events, as many as fit: less means no more.
        if (static_cast<size_t>(N) < sizeof Events) return;
    }
}

void TKeyboards::Resync(TKeyboard& Keyboard, uint64_t Time) {
    unsigned char Bits[(KEY_CNT + 7) / 8] = {};
    if (ioctl(Keyboard.Fd, EVIOCGKEY(sizeof Bits), Bits) < 0) return;
    for (unsigned Code = 0; Code < KEY_CNT; ++Code) {
        const bool Down = (Bits[Code / 8] >> (Code % 8)) & 1;
        if (Down == Keyboard.Down[Code] || !IsKeyboardKey(Code)) continue;
        Keyboard.Down[Code] = Down;
        Keyboard.Read.push_back({Time, static_cast<uint16_t>(Code), static_cast<int8_t>(Down)});
    }
}

void TKeyboards::Settle(bool ReadFirst) {
    std::vector<TKeyboard*> Waiting;
    for (auto& [Id, Keyboard] : Open_) {
        if (ReadFirst) Read(Keyboard);
        if (!Keyboard.Read.empty()) Waiting.push_back(&Keyboard);
    }
    // Each keyboard's events are in its own order; the keyboards' are merged
    // by the kernel's times, the first opened first at a tie.
    std::vector<size_t> Next(Waiting.size());
    for (;;) {
        size_t Earliest = Waiting.size();
        for (size_t i = 0; i < Waiting.size(); ++i) {
            if (Next[i] == Waiting[i]->Read.size()) continue;
            if (Earliest == Waiting.size() ||
                Waiting[i]->Read[Next[i]].Time < Waiting[Earliest]->Read[Next[Earliest]].Time)
                Earliest = i;
        }
        if (Earliest == Waiting.size()) break;
        const TEvent& Event = Waiting[Earliest]->Read[Next[Earliest]++];
        OnKey_(Waiting[Earliest]->Id, Event.Code, Event.Value);
    }
    for (TKeyboard* Keyboard : Waiting) Keyboard->Read.clear();
    std::vector<uint32_t> Gone;
    for (const auto& [Id, Keyboard] : Open_) {
        if (Keyboard.Gone) Gone.push_back(Id);
    }
    for (const uint32_t Id : Gone) Remove(Id, true);
}

void TKeyboards::OnUevent() {
    // Drain everything queued so the monitor does not wake the loop again.
    while (udev_device* Device = udev_monitor_receive_device(Monitor_.get())) {
        const char* Action = udev_device_get_action(Device);
        const std::string_view What = Action ? Action : "";
        if (What == "remove") {
            const std::string SysPath = udev_device_get_syspath(Device);
            for (const auto& [Id, Keyboard] : Open_) {
                if (Keyboard.SysPath == SysPath) {
                    Close(Id);
                    break;
                }
            }
        } else if (What == "add" && Wanted_) {
            Consider(Device);
        }
        udev_device_unref(Device);
    }
}

void TKeyboards::OnDatabase() {
    // Entries of character devices of major 13 (input) are named "c13:<minor>".
    alignas(inotify_event) char Buffer[4096];
    bool Input = false;
    ssize_t N;
    while ((N = read(Inotify_, Buffer, sizeof Buffer)) > 0) {
        for (ssize_t At = 0; At < N;) {
            const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + At);
            if (Event->len > 0 && std::string_view(Event->name).starts_with("c13:")) Input = true;
            At += static_cast<ssize_t>(sizeof(inotify_event) + Event->len);
        }
    }
    if (Input && Wanted_) Scan();
}

}  // namespace clackwise::keyhelper
