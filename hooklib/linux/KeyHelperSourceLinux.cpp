#include "hooklib/linux/KeyHelperSourceLinux.h"

#include <poll.h>

#include <cerrno>

#include "plonqkhlib/HookInterface.h"

namespace clackwise::hook {

namespace {

// A key of the helper's, by class and slot, for the tracker: slots are below
// 64, so the "other" class has the ids below 64.
constexpr uint8_t KeyId(uint8_t Class, uint8_t Slot) {
    return static_cast<uint8_t>(Class * KEYHELPER_MAX_SLOTS + Slot);
}

// Shift, Ctrl and Alt are told apart, every other key is one code that
// names no key; an erase key is such a key with PLONQKHLIB_KF_ERASE.
constexpr uint32_t OtherKey = 0xFF;
uint32_t VirtualKey(uint8_t Class) {
    switch (Class) {
        case KEYHELPER_CLASS_SHIFT:
            return PLONQKHLIB_VK_SHIFT;
        case KEYHELPER_CLASS_CTRL:
            return PLONQKHLIB_VK_CONTROL;
        case KEYHELPER_CLASS_ALT:
            return PLONQKHLIB_VK_MENU;
        default:
            return OtherKey;
    }
}

}  // namespace

TKeyHelperSource::TKeyHelperSource(std::string SocketPath, TKeySink& Sink)
    : Feed_(std::move(SocketPath)), Sink_(Sink) {}

void TKeyHelperSource::SetControls(const TRepeatControls& Controls) {
    TRepeatControls Ours = Controls;
    Ours.PerKey.reset();
    for (uint8_t Slot = 0; Slot < KEYHELPER_MAX_SLOTS; ++Slot)
        Ours.PerKey.set(KeyId(KEYHELPER_CLASS_OTHER, Slot));
    Tracker_.SetControls(Ours);
}

int32_t TKeyHelperSource::Coverage() const {
    return Feed_.Keyboards() == 0 ? PLONQKHLIB_COVERAGE_NO_KEYBOARD : PLONQKHLIB_COVERAGE_ALL;
}

uint8_t TKeyHelperSource::TrackerId(const KeyHelperRecord& Record) {
    // An erase key is tracked (and repeats) as any other key, its slot
    // remembered as an erase key's while it is down: the tracker's ids hold
    // four classes of 64 slots.
    if (Record.key_class != KEYHELPER_CLASS_ERASE) return KeyId(Record.key_class, Record.slot);
    return KeyId(KEYHELPER_CLASS_OTHER, Record.slot);
}

void TKeyHelperSource::Deliver(uint8_t Id, TKeyTransition Transition, TTimePoint At,
                               TTimePoint Now) {
    const uint8_t Class = static_cast<uint8_t>(Id / KEYHELPER_MAX_SLOTS);
    const bool Erase = Class == KEYHELPER_CLASS_OTHER && EraseSlots_.test(Id % KEYHELPER_MAX_SLOTS);
    Sink_.Deliver({VirtualKey(Class), 0, Transition, Erase ? PLONQKHLIB_KF_ERASE : 0u, At}, Now);
}

// Every key the helper had down is up: it went away, or its session did.
void TKeyHelperSource::ReleaseAll(TTimePoint Now) {
    const std::bitset<256> Down = Tracker_.ReleaseAll();
    for (size_t Id = 0; Id < Down.size(); ++Id)
        if (Down.test(Id)) Deliver(static_cast<uint8_t>(Id), TKeyTransition::Release, Now, Now);
}

void TKeyHelperSource::Handle(const KeyHelperRecord& Record, TTimePoint Now) {
    const uint8_t Id = TrackerId(Record);
    switch (Record.kind) {
        case KEYHELPER_KIND_PRESS:
            if (!Tracker_.IsDown(Id))
                EraseSlots_.set(Record.slot, Record.key_class == KEYHELPER_CLASS_ERASE);
            Deliver(Id, Tracker_.Press(Id, Now), Now, Now);
            break;
        case KEYHELPER_KIND_RELEASE:
            if (Tracker_.Release(Id)) Deliver(Id, TKeyTransition::Release, Now, Now);
            break;
        case KEYHELPER_KIND_STATUS:
            if (!(Record.detail & KEYHELPER_STATUS_ACTIVE)) ReleaseAll(Now);
            break;
        default:
            break;  // the kernel's own repeats: ours follow the X server's rate
    }
}

bool TKeyHelperSource::Greet() {
    bool Greeted = false;
    const auto Until = TWatchLoop::TClock::now() + std::chrono::seconds(2);
    while (!Greeted && Feed_.Connected() && TWatchLoop::TClock::now() < Until) {
        pollfd Fd{Feed_.PollFd(), POLLIN, 0};
        if (poll(&Fd, 1, 200) < 0 && errno != EINTR) break;
        const auto ReadAt = TWatchLoop::TClock::now();
        Feed_.Read([&](const KeyHelperRecord& Record) {
            Greeted = true;
            Handle(Record, ReadAt);
        });
    }
    if (!Greeted) {
        Feed_.Drop();
        return false;
    }
    Serving_ = true;
    if (OnServingChanged) OnServingChanged(true);
    return true;
}

bool TKeyHelperSource::TryConnect(TTimePoint Now, bool Force) {
    if (Serving_) return true;
    return Feed_.TryConnect(Now, Force) && Greet();
}

bool TKeyHelperSource::Adopt(int Fd) {
    if (Serving_) return false;
    return Feed_.Adopt(Fd) && Greet();
}

void TKeyHelperSource::Lost(TTimePoint Now) {
    ReleaseAll(Now);
    Serving_ = false;
    if (OnServingChanged) OnServingChanged(false);
}

void TKeyHelperSource::Readable(TTimePoint Now) {
    if (Serving_) {
        if (!Feed_.Read([&](const KeyHelperRecord& Record) { Handle(Record, Now); })) Lost(Now);
        return;
    }
    TryConnect(Now, true);  // the socket's folder changed: a helper may have started
}

void TKeyHelperSource::Prepare(TTimePoint Now, TWatchLoop::TTurn& Turn) {
    if (!Serving_ && Feed_.RetryTimeout(Now) == 0) TryConnect(Now);
    if (Serving_) {
        while (const auto Repeat = Tracker_.TakeRepeat(Now))
            Deliver(Repeat->Key, TKeyTransition::Repeat, Repeat->Time, Now);
        if (const auto Next = Tracker_.NextRepeat()) Turn.DueBy(*Next);
    } else {
        Turn.DueBy(Now + std::chrono::milliseconds(Feed_.RetryTimeout(Now)));
    }
    if (Feed_.PollFd() >= 0)
        Turn.Watches.push_back(
            {Feed_.PollFd(), POLLIN, [this](short, TTimePoint At) { Readable(At); }});
    if (Login_.Fd() >= 0)
        Turn.Watches.push_back({Login_.Fd(), POLLIN, [this](short, TTimePoint At) {
                                    // Our session is back: a refusal of the helper's no
                                    // longer stands.
                                    if (Login_.Changed() && !Serving_) RetrySoon(At);
                                }});
}

}  // namespace clackwise::hook
