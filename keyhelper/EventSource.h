// Owners of the daemon's sd-event objects: each lets go of its reference when
// it goes, a source disabled first so that it never fires again even while
// sd-event still holds it (as it does for one being dispatched). An owner
// declared after what its callback reaches goes before it.
#pragma once

#include <systemd/sd-event.h>

#include <memory>

namespace clackwise::keyhelper {

struct TEventSourceRelease {
    void operator()(sd_event_source* Source) const { sd_event_source_disable_unref(Source); }
};
using TEventSource = std::unique_ptr<sd_event_source, TEventSourceRelease>;

struct TEventLoopRelease {
    void operator()(sd_event* Event) const { sd_event_unref(Event); }
};
using TEventLoop = std::unique_ptr<sd_event, TEventLoopRelease>;

// Takes a reference of its own to Event.
inline TEventLoop ShareEventLoop(sd_event* Event) {
    return TEventLoop(sd_event_ref(Event));
}

}  // namespace clackwise::keyhelper
