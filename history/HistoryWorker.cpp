#include "history/HistoryWorker.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace clackwise::history {

namespace {

struct TState {
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
    std::exception_ptr Failure;
};

}  // namespace

TWorkEnd RunWork(std::function<void()> Work, std::chrono::milliseconds Limit,
                 const std::atomic<bool>* Stop) {
    auto State = std::make_shared<TState>();
    std::thread Worker([State, Work = std::move(Work)] {
        std::exception_ptr Failure;
        try {
            Work();
        } catch (...) {
            Failure = std::current_exception();
        }
        const std::lock_guard Hold(State->Lock);
        State->Done = true;
        State->Failure = Failure;
        State->Ended.notify_all();
    });
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    std::unique_lock Hold(State->Lock);
    TWorkEnd End = TWorkEnd::Done;
    while (!State->Done) {
        if (Stop && Stop->load()) {
            End = TWorkEnd::Stopped;
            break;
        }
        if (std::chrono::steady_clock::now() >= Deadline) {
            End = TWorkEnd::TimedOut;
            break;
        }
        State->Ended.wait_for(Hold, std::chrono::milliseconds(20));
    }
    Hold.unlock();
    if (End != TWorkEnd::Done) {
        Worker.detach();
        return End;
    }
    Worker.join();
    if (State->Failure) std::rethrow_exception(State->Failure);
    return End;
}

}  // namespace clackwise::history
