#include "keyhelper/Keyboards.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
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

}  // namespace

TKeyboards::TKeyboards(TKeySink OnKey, TChangeSink OnChange, TPauseSink OnPause)
    : OnKey_(std::move(OnKey)), OnChange_(std::move(OnChange)), OnPause_(std::move(OnPause)) {}

TKeyboards::~TKeyboards() {
    while (!Open_.empty()) Close(Open_.begin()->first);
    sd_event_source_disable_unref(InotifySource_);
    if (Inotify_ >= 0) close(Inotify_);
    sd_event_source_disable_unref(MonitorSource_);
    if (Monitor_) udev_monitor_unref(Monitor_);
    if (Udev_) udev_unref(Udev_);
    sd_event_unref(Event_);
}

int TKeyboards::Start(sd_event* Event, const TWays& Ways) {
    Event_ = sd_event_ref(Event);
    Udev_ = udev_new();
    if (!Udev_) return LogErrorErrno(errno, "cannot reach udev: %m");
    if (Ways.Monitor) {
        Monitor_ = udev_monitor_new_from_netlink(Udev_, "udev");
        if (!Monitor_) return LogErrorErrno(errno, "cannot follow udev's device events: %m");
        if (const int Rc =
                udev_monitor_filter_add_match_subsystem_devtype(Monitor_, "input", nullptr);
            Rc < 0)
            return LogErrorErrno(Rc, "cannot filter udev's device events: %m");
        if (const int Rc = udev_monitor_enable_receiving(Monitor_); Rc < 0)
            return LogErrorErrno(Rc, "cannot follow udev's device events: %m");
        const auto OnUevent = [](sd_event_source*, int, uint32_t, void* Self) {
            static_cast<TKeyboards*>(Self)->OnUevent();
            return 0;
        };
        if (const int Rc = sd_event_add_io(Event_, &MonitorSource_, udev_monitor_get_fd(Monitor_),
                                           EPOLLIN, OnUevent, this);
            Rc < 0)
            return LogErrorErrno(Rc, "cannot watch udev's device events: %m");
        sd_event_source_set_priority(MonitorSource_, Priority::Hotplug);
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
            if (const int Rc =
                    sd_event_add_io(Event_, &InotifySource_, Inotify_, EPOLLIN, OnDatabase, this);
                Rc < 0)
                return LogErrorErrno(Rc, "cannot watch udev's database: %m");
            sd_event_source_set_priority(InotifySource_, Priority::Hotplug);
        }
    }
    return 0;
}

void TKeyboards::SetOpen(bool Open) {
    if (Open == Wanted_) return;
    Wanted_ = Open;
    if (!Open) {
        while (!Open_.empty()) Close(Open_.begin()->first);
        return;
    }
    Scan();
}

void TKeyboards::Scan() {
    udev_enumerate* Enumerate = udev_enumerate_new(Udev_);
    if (!Enumerate) return;
    udev_enumerate_add_match_subsystem(Enumerate, "input");
    udev_enumerate_add_match_property(Enumerate, "ID_INPUT_KEYBOARD", "1");
    udev_enumerate_scan_devices(Enumerate);
    udev_list_entry* Entry;
    udev_list_entry_foreach(Entry, udev_enumerate_get_list_entry(Enumerate)) {
        udev_device* Device = udev_device_new_from_syspath(Udev_, udev_list_entry_get_name(Entry));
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
    libevdev* Dev = nullptr;
    if (const int Rc = libevdev_new_from_fd(Fd, &Dev); Rc < 0) {
        LogErrorErrno(Rc, "%s is no evdev device: %m", Node);
        close(Fd);
        return;
    }
    if (!HasLetterKeys(Dev)) {
        libevdev_free(Dev);
        close(Fd);
        return;
    }
    const uint32_t Id = NextId_++;
    TKeyboard& Keyboard = Open_.emplace(Id, TKeyboard{this, Id, SysPath, Fd, Dev}).first->second;
    const auto OnReady = [](sd_event_source*, int, uint32_t Revents, void* Data) {
        const auto* Ready = static_cast<TKeyboard*>(Data);
        Ready->Owner->OnReady(Ready->Id, Revents);
        return 0;
    };
    if (const int Rc = sd_event_add_io(Event_, &Keyboard.Source, Fd, EPOLLIN, OnReady, &Keyboard);
        Rc < 0) {
        LogErrorErrno(Rc, "cannot watch %s: %m", Node);
        libevdev_free(Dev);
        close(Fd);
        Open_.erase(Id);
        return;
    }
    sd_event_source_set_priority(Keyboard.Source, Priority::Keyboards);
    LogInfo("reading keyboard %s", Node);
    OnChange_(0);
}

void TKeyboards::Close(uint32_t Id) {
    const auto It = Open_.find(Id);
    if (It == Open_.end()) return;
    // Safe from the keyboard's own callback: sd-event frees a source being
    // dispatched only after its callback returns.
    sd_event_source_disable_unref(It->second.Source);
    libevdev_free(It->second.Dev);
    close(It->second.Fd);
    Open_.erase(It);
    if (Wanted_) OnChange_(Id);
}

void TKeyboards::OnReady(uint32_t Id, uint32_t Revents) {
    if (Read(Id, Revents) == 0) return;
    const auto It = Open_.find(Id);
    if (It == Open_.end()) return;
    // What comes until the next Gather waits in the kernel's buffer.
    sd_event_source_set_enabled(It->second.Source, SD_EVENT_OFF);
    It->second.Paused = true;
    OnPause_();
}

bool TKeyboards::Gather() {
    std::vector<uint32_t> Paused;
    for (const auto& [Id, Keyboard] : Open_) {
        if (Keyboard.Paused) Paused.push_back(Id);
    }
    bool Again = false;
    for (const uint32_t Id : Paused) {
        const size_t Events = Read(Id, 0);
        const auto It = Open_.find(Id);
        if (It == Open_.end()) continue;  // gone while being read
        if (Events > 0) {
            Again = true;
        } else {
            It->second.Paused = false;
            sd_event_source_set_enabled(It->second.Source, SD_EVENT_ON);
        }
    }
    return Again;
}

size_t TKeyboards::Read(uint32_t Id, uint32_t Revents) {
    const auto It = Open_.find(Id);
    if (It == Open_.end()) return 0;
    size_t Events = 0;
    libevdev* Dev = It->second.Dev;
    unsigned Flags = LIBEVDEV_READ_FLAG_NORMAL;
    // To the end of what is there: libevdev keeps read events in a queue of
    // its own, which poll cannot see.
    for (;;) {
        input_event Event;
        const int Rc = libevdev_next_event(Dev, Flags, &Event);
        if (Rc == LIBEVDEV_READ_STATUS_SYNC) {
            // Events were lost; libevdev now hands out what changed meanwhile.
            Flags = LIBEVDEV_READ_FLAG_SYNC;
        } else if (Rc == -EAGAIN) {
            if (Flags == LIBEVDEV_READ_FLAG_NORMAL) break;
            Flags = LIBEVDEV_READ_FLAG_NORMAL;
            continue;
        } else if (Rc < 0) {
            if (Rc != -ENODEV) LogErrorErrno(Rc, "stopped reading a keyboard: %m");
            Close(Id);  // unplugged, or broken: never poll it again
            return Events;
        }
        ++Events;
        if (Event.type == EV_KEY && IsKeyboardKey(Event.code) && Event.value >= 0 &&
            Event.value <= 2) {
            OnKey_(Id, Event.code, Event.value);
            if (!Open_.contains(Id)) return Events;
        }
    }
    if (Revents & (EPOLLERR | EPOLLHUP)) Close(Id);
    return Events;
}

void TKeyboards::OnUevent() {
    // Drain everything queued so the monitor does not wake the loop again.
    while (udev_device* Device = udev_monitor_receive_device(Monitor_)) {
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
