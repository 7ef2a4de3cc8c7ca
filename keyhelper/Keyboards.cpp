#include "keyhelper/Keyboards.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "keyhelper/KeyClass.h"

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

TKeyboards::TKeyboards(TKeySink OnKey, TChangeSink OnChange)
    : OnKey_(std::move(OnKey)), OnChange_(std::move(OnChange)) {}

TKeyboards::~TKeyboards() {
    while (!Open_.empty()) Close(Open_.begin()->first);
    if (Inotify_ >= 0) close(Inotify_);
    if (Monitor_) udev_monitor_unref(Monitor_);
    if (Udev_) udev_unref(Udev_);
}

bool TKeyboards::Start(std::string& Error, const TWays& Ways) {
    Udev_ = udev_new();
    if (!Udev_) {
        Error = "cannot reach udev";
        return false;
    }
    if (Ways.Monitor) {
        Monitor_ = udev_monitor_new_from_netlink(Udev_, "udev");
        if (!Monitor_ ||
            udev_monitor_filter_add_match_subsystem_devtype(Monitor_, "input", nullptr) < 0 ||
            udev_monitor_enable_receiving(Monitor_) < 0) {
            Error = "cannot follow udev's device events";
            return false;
        }
    }
    if (!Ways.DatabaseDir.empty()) {
        Inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (Inotify_ >= 0 && inotify_add_watch(Inotify_, Ways.DatabaseDir.c_str(),
                                               IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
            close(Inotify_);
            Inotify_ = -1;
        }
    }
    return true;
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
        std::fprintf(stderr, "clackwise-keyhelper: cannot open %s: %s\n", Node,
                     std::strerror(errno));
        return;
    }
    libevdev* Dev = nullptr;
    if (const int Rc = libevdev_new_from_fd(Fd, &Dev); Rc < 0) {
        std::fprintf(stderr, "clackwise-keyhelper: %s is no evdev device: %s\n", Node,
                     std::strerror(-Rc));
        close(Fd);
        return;
    }
    if (!HasLetterKeys(Dev)) {
        libevdev_free(Dev);
        close(Fd);
        return;
    }
    std::fprintf(stderr, "clackwise-keyhelper: reading keyboard %s\n", Node);
    Open_.emplace(NextId_++, TKeyboard{SysPath, Fd, Dev});
    OnChange_(0);
}

void TKeyboards::Close(uint32_t Id) {
    const auto It = Open_.find(Id);
    if (It == Open_.end()) return;
    libevdev_free(It->second.Dev);
    close(It->second.Fd);
    Open_.erase(It);
    if (Wanted_) OnChange_(Id);
}

void TKeyboards::Read(uint32_t Id, short Revents) {
    const auto It = Open_.find(Id);
    if (It == Open_.end()) return;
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
            if (Rc != -ENODEV)
                std::fprintf(stderr, "clackwise-keyhelper: stopped reading a keyboard: %s\n",
                             std::strerror(-Rc));
            Close(Id);  // unplugged, or broken: never poll it again
            return;
        }
        if (Event.type == EV_KEY && IsKeyboardKey(Event.code) && Event.value >= 0 &&
            Event.value <= 2) {
            OnKey_(Id, Event.code, Event.value);
            if (!Open_.contains(Id)) return;
        }
    }
    if (Revents & (POLLERR | POLLHUP | POLLNVAL)) Close(Id);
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

void TKeyboards::Watches(TWatches& Out) {
    if (Inotify_ >= 0) Out.push_back({Inotify_, POLLIN, [this](short) { OnDatabase(); }});
    if (Monitor_) {
        Out.push_back({udev_monitor_get_fd(Monitor_), POLLIN, [this](short) { OnUevent(); }});
    }
    for (const auto& [Id, Keyboard] : Open_) {
        Out.push_back({Keyboard.Fd, POLLIN, [this, Id = Id](short Revents) { Read(Id, Revents); }});
    }
}

}  // namespace clackwise::keyhelper
