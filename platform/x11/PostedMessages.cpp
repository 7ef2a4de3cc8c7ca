#include "platform/x11/PostedMessages.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/TickClock.h"

namespace clackwise {

namespace {

struct TPosted {
    TWindowHandle Window;
    uint32_t Msg, wParam, lParam, Time;
};

// A bounded ring: a flood wakes the GUI thread when half of it is taken,
// and a poster waits when it is all taken, so nothing is ever dropped.
class TPostQueue {
  public:
    static constexpr std::size_t Capacity = 8192;
    static constexpr std::size_t WakeAt = Capacity / 2;

    bool Post(const TPosted& Message) {
        bool wake;
        {
            std::unique_lock lock(Lock_);
            if (Live_.count(Message.Window) == 0) return false;
            Room_.wait(lock, [this] { return Count_ < Capacity; });
            Ring_[(Head_ + Count_) % Capacity] = Message;
            ++Count_;
            Waiting_.store(true, std::memory_order_relaxed);
            wake = WakeOnPost_ || Count_ == WakeAt;
            WakeOnPost_ = false;
        }
        if (wake) Wake();
        return true;
    }

    // The oldest message, if any; one at a time, so that a procedure that
    // runs a nested event loop cannot deliver later ones before earlier ones.
    bool Take(TPosted& Message) {
        if (!Waiting_.load(std::memory_order_relaxed)) return false;
        {
            std::lock_guard lock(Lock_);
            if (Count_ == 0) {
                Waiting_.store(false, std::memory_order_relaxed);
                return false;
            }
            Message = Ring_[Head_];
            Head_ = (Head_ + 1) % Capacity;
            --Count_;
        }
        Room_.notify_one();
        return true;
    }

    void Register(TWindowHandle Window) {
        std::lock_guard lock(Lock_);
        Live_.insert(Window);
    }
    void Unregister(TWindowHandle Window) {
        std::lock_guard lock(Lock_);
        Live_.erase(Window);
    }
    void SetWakeOnPost(bool On) {
        std::lock_guard lock(Lock_);
        WakeOnPost_ = On;
    }

    int WakeFd() const { return WakeFd_; }
    void Wake() {
        const uint64_t one = 1;
        // Only fails when the counter is full, which wakes the reader anyway.
        [[maybe_unused]] const ssize_t written = write(WakeFd_, &one, sizeof one);
    }
    void ClearWake() {
        uint64_t count;
        [[maybe_unused]] const ssize_t got = read(WakeFd_, &count, sizeof count);
    }

  private:
    std::mutex Lock_;
    std::condition_variable Room_;
    std::array<TPosted, Capacity> Ring_{};
    std::size_t Head_ = 0, Count_ = 0;
    std::atomic<bool> Waiting_{false};
    bool WakeOnPost_ = false;
    std::unordered_set<TWindowHandle> Live_;
    const int WakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

// Lives as long as the process: posting threads may outlast any one window.
TPostQueue& Queue() {
    static TPostQueue* queue = new TPostQueue;
    return *queue;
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
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            Awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                                      [] { DispatchPostedMessages(); });
    }
    ~TDelivery() { QObject::disconnect(Awake_); }

  private:
    QSocketNotifier Notifier_;
    QMetaObject::Connection Awake_;
};

std::unique_ptr<TDelivery>& Delivery() {
    static std::unique_ptr<TDelivery> delivery;
    return delivery;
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

void DispatchPostedMessages() {
    TPosted message;
    while (Queue().Take(message)) {
        const bool outer = Delivering;
        const uint32_t outerTime = DeliveringTime;
        Delivering = true;
        DeliveringTime = message.Time;
        // A window destroyed since the post is no longer there to dispatch to.
        TMessageWindow::Dispatch(message.Window, message.Msg, message.wParam, message.lParam);
        Delivering = outer;
        DeliveringTime = outerTime;
    }
}

void SetWakeOnPost(bool On) {
    Queue().SetWakeOnPost(On);
}

uint32_t GetMessageTime() {
    return Delivering ? DeliveringTime : GetTickCount();
}

}  // namespace clackwise
