#include "platform/x11/PostedMessagesX11.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/TickClock.h"

namespace clackwise {

namespace {

struct TPosted {
    TWindowHandle Window;
    uint32_t Msg, wParam, lParam, Time;
};

// The messages of one posting thread: a ring with one producer and one
// consumer (the GUI thread) and no lock. A poster never waits: when the GUI
// thread has let the ring fill, what follows goes to an overflow list (the
// only place with a lock), and on to the ring again once the GUI thread has
// caught up. So a poster can never hang a GUI thread that waits for it (a
// hook library stopping its thread), and nothing is dropped.
class TProducerRing {
  public:
    static constexpr std::size_t Capacity = 4096;  // a power of two
    static constexpr std::size_t WakeAt = Capacity / 2;

    // Producer side. True when the GUI thread should be woken: the ring
    // has just become half full.
    bool Push(const TPosted& Message) {
        const std::size_t Tail = Tail_.load(std::memory_order_relaxed);
        if (!Overflowing_.load(std::memory_order_acquire) &&
            Tail - Head_.load(std::memory_order_acquire) < Capacity) {
            Ring_[Tail & (Capacity - 1)] = Message;
            Tail_.store(Tail + 1, std::memory_order_release);
            return Tail + 1 - Head_.load(std::memory_order_relaxed) == WakeAt;
        }
        std::lock_guard Lock(OverflowLock_);
        Overflow_.push_back(Message);
        Overflowing_.store(true, std::memory_order_release);
        return Overflow_.size() == 1;
    }

    // Consumer side: the oldest message's time, if there is one.
    bool Peek(TPosted& Message) {
        const std::size_t Head = Head_.load(std::memory_order_relaxed);
        if (Head != Tail_.load(std::memory_order_acquire)) {
            Message = Ring_[Head & (Capacity - 1)];
            return true;
        }
        if (!Overflowing_.load(std::memory_order_acquire)) return false;
        std::lock_guard Lock(OverflowLock_);
        if (Overflow_.empty()) return false;
        Message = Overflow_.front();
        return true;
    }
    // Drops what Peek returned.
    void Pop() {
        const std::size_t Head = Head_.load(std::memory_order_relaxed);
        if (Head != Tail_.load(std::memory_order_acquire)) {
            Head_.store(Head + 1, std::memory_order_release);
            return;
        }
        std::lock_guard Lock(OverflowLock_);
        Overflow_.pop_front();
        // Everything older is delivered: the producer may use the ring again.
        if (Overflow_.empty()) Overflowing_.store(false, std::memory_order_release);
    }

    // Which thread posts here; a thread that ends gives its ring back.
    std::atomic<bool> Owned{false};

  private:
    // Left uninitialised: only the slots a flood reaches become resident.
    std::array<TPosted, Capacity> Ring_;
    alignas(64) std::atomic<std::size_t> Head_{0};
    alignas(64) std::atomic<std::size_t> Tail_{0};
    std::atomic<bool> Overflowing_{false};
    std::mutex OverflowLock_;
    std::deque<TPosted> Overflow_;
};

// Every posting thread's ring, and the windows that may be posted to.
class TPostQueue {
  public:
    static constexpr std::size_t Rings = 16;
    static constexpr std::size_t Windows = 64;

    // False for a window that is not one of ours.
    bool Post(const TPosted& Message) {
        if (!Live(Message.Window)) return false;
        bool Half;
        if (TProducerRing* Ring = OwnRing()) {
            Half = Ring->Push(Message);
        } else {
            // More posting threads than rings: the rest take turns on the last.
            std::lock_guard Lock(SharedLock_);
            Half = Rings_[Rings].Push(Message);
            MarkUsed(Rings);
        }
        const bool Asked = WakeOnPost_.load(std::memory_order_relaxed) &&
                           WakeOnPost_.exchange(false, std::memory_order_acq_rel);
        if (Half || Asked) Wake();
        return true;
    }

    // The oldest message of all threads, if any; one at a time, so that a
    // procedure that runs a nested event loop cannot deliver later ones
    // before earlier ones.
    bool Take(TPosted& Message) {
        TProducerRing* Oldest = nullptr;
        TPosted Candidate;
        const std::size_t Used = Used_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < Used; ++i) {
            if (!Rings_[i].Peek(Candidate)) continue;
            // Tick counts compare by their signed difference across the wrap.
            if (!Oldest || static_cast<int32_t>(Candidate.Time - Message.Time) < 0) {
                Oldest = &Rings_[i];
                Message = Candidate;
            }
        }
        if (!Oldest) return false;
        Oldest->Pop();
        return true;
    }

    // GUI thread only, so the slots need no lock among themselves.
    void Register(TWindowHandle Window) {
        for (std::size_t i = 0; i < Windows; ++i) {
            if (Live_[i].load(std::memory_order_relaxed) != 0) continue;
            Live_[i].store(Window, std::memory_order_release);
            if (LiveUsed_.load(std::memory_order_relaxed) < i + 1)
                LiveUsed_.store(i + 1, std::memory_order_release);
            return;
        }
    }
    void Unregister(TWindowHandle Window) {
        for (auto& Slot : Live_) {
            TWindowHandle Expected = Window;
            if (Slot.compare_exchange_strong(Expected, 0)) return;
        }
    }
    void SetWakeOnPost(bool On) { WakeOnPost_.store(On, std::memory_order_release); }

    int WakeFd() const { return WakeFd_; }
    void Wake() {
        const uint64_t One = 1;
        // Only fails when the counter is full, which wakes the reader anyway.
        [[maybe_unused]] const ssize_t Written = write(WakeFd_, &One, sizeof One);
    }
    void ClearWake() {
        uint64_t Count;
        [[maybe_unused]] const ssize_t Got = read(WakeFd_, &Count, sizeof Count);
    }

  private:
    bool Live(TWindowHandle Window) const {
        if (Window == 0) return false;
        const std::size_t Used = LiveUsed_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < Used; ++i)
            if (Live_[i].load(std::memory_order_acquire) == Window) return true;
        return false;
    }

    void MarkUsed(std::size_t Index) {
        std::size_t Used = Used_.load(std::memory_order_relaxed);
        while (Used < Index + 1 &&
               !Used_.compare_exchange_weak(Used, Index + 1, std::memory_order_acq_rel)) {
        }
    }

    // The calling thread's ring, claimed at its first post and given back
    // when the thread ends; null when every ring has its thread.
    TProducerRing* OwnRing() {
        struct TClaim {
            TProducerRing* Ring = nullptr;
            ~TClaim() {
                if (Ring) Ring->Owned.store(false, std::memory_order_release);
            }
        };
        thread_local TClaim Claim;
        if (Claim.Ring) return Claim.Ring;
        for (std::size_t i = 0; i < Rings; ++i) {
            bool Free = false;
            if (Rings_[i].Owned.compare_exchange_strong(Free, true, std::memory_order_acq_rel)) {
                MarkUsed(i);
                Claim.Ring = &Rings_[i];
                return Claim.Ring;
            }
        }
        return nullptr;
    }

    // Rings[Rings] is the one the threads beyond the others share.
    std::array<TProducerRing, Rings + 1> Rings_;
    std::mutex SharedLock_;
    std::atomic<std::size_t> Used_{0};
    std::array<std::atomic<TWindowHandle>, Windows> Live_{};
    std::atomic<std::size_t> LiveUsed_{0};
    std::atomic<bool> WakeOnPost_{false};
    const int WakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

// Lives as long as the process: posting threads may outlast any one window.
TPostQueue& Queue() {
    static TPostQueue* Queue = new TPostQueue;
    return *Queue;
}

// Delivery on the GUI thread: whenever its loop wakes, and when the queue
// wakes it. Made with the first window, gone with the last.
class TDelivery {
  public:
    TDelivery() : Notifier_(Queue().WakeFd(), QSocketNotifier::Read) {
        QObject::connect(&Notifier_, &QSocketNotifier::activated, [] {
            Queue().ClearWake();
            DispatchPostedMessages();
        });
        if (auto* Dispatcher = QAbstractEventDispatcher::instance())
            Awake_ = QObject::connect(Dispatcher, &QAbstractEventDispatcher::awake,
                                      [] { DispatchPostedMessages(); });
    }
    ~TDelivery() { QObject::disconnect(Awake_); }

  private:
    QSocketNotifier Notifier_;
    QMetaObject::Connection Awake_;
};

std::unique_ptr<TDelivery>& Delivery() {
    static std::unique_ptr<TDelivery> Delivery;
    return Delivery;
}
int Registered = 0;

// The time of the message being delivered, 0 outside a delivery.
bool Delivering = false;
uint32_t DeliveringTime = 0;

}  // namespace

namespace posted {

void Register(TWindowHandle Window) {
    Queue().Register(Window);
    if (Registered++ == 0 && QCoreApplication::instance())
        Delivery() = std::make_unique<TDelivery>();
}

void Unregister(TWindowHandle Window) {
    Queue().Unregister(Window);
    if (--Registered == 0) Delivery().reset();
}

}  // namespace posted

bool PostMessage(TWindowHandle Window, uint32_t Msg, uint32_t wParam, uint32_t lParam) {
    return Queue().Post({Window, Msg, wParam, lParam, GetTickCount()});
}

bool PostMessageAt(TWindowHandle Window, uint32_t Msg, uint32_t wParam, uint32_t lParam,
                   uint32_t Time) {
    return Queue().Post({Window, Msg, wParam, lParam, Time});
}

void DispatchPostedMessages() {
    TPosted Message;
    while (Queue().Take(Message)) {
        const bool Outer = Delivering;
        const uint32_t OuterTime = DeliveringTime;
        Delivering = true;
        DeliveringTime = Message.Time;
        // A window destroyed since the post is no longer there to dispatch to.
        TMessageWindow::Dispatch(Message.Window, Message.Msg, Message.wParam, Message.lParam);
        Delivering = Outer;
        DeliveringTime = OuterTime;
    }
}

void SetWakeOnPost(bool On) {
    Queue().SetWakeOnPost(On);
}

uint32_t GetMessageTime() {
    return Delivering ? DeliveringTime : GetTickCount();
}

}  // namespace clackwise
