// The priorities of the daemon's sd-event sources. A lower number is served
// first, and sd-event serves one ready source per turn: the stop signal beats
// everything, a lock beats the keys it hides, keys and their batches beat the
// clients, and new connections come last, so no flood of them delays the rest.
#pragma once

#include <systemd/sd-event.h>

namespace clackwise::keyhelper::Priority {

constexpr int Stop = SD_EVENT_PRIORITY_IMPORTANT;
constexpr int Session = -60;
constexpr int Keyboards = -50;
constexpr int Tick = -40;
constexpr int Hotplug = 0;
constexpr int Clients = 10;
constexpr int Listen = SD_EVENT_PRIORITY_IDLE;

}  // namespace clackwise::keyhelper::Priority
