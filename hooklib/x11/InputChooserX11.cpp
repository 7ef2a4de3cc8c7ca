// The input source of a Linux session: XInput 2 on X11. In a Wayland session
// XInput 2 sees only the keys typed into X11 programs, so there the key
// helper's records are taken instead whenever it serves them (never both, or
// keys would count twice), and XInput 2 again while it is away. Both run on
// one thread, in one watch loop, and post over the X11 source's connection.
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <optional>
#include <system_error>
#include <thread>

#include "hooklib/HostPoster.h"
#include "hooklib/InputSource.h"
#include "hooklib/KeySink.h"
#include "hooklib/linux/KeyHelperSourceLinux.h"
#include "hooklib/posix/WatchLoopPosix.h"
#include "hooklib/x11/ClientMessagePosterX11.h"
#include "hooklib/x11/XInputSourceX11.h"
#include "plonqkhlib/HookInterface.h"

namespace clackwise::hook {

namespace {

class TInputChooser final : public TInputSource {
  public:
    TInputChooser(xcb_window_t TargetWindow, uint32_t TargetMessage)
        : Window_(TargetWindow), Message_(TargetMessage) {}

    ~TInputChooser() override {
        if (Thread_.joinable()) {
            XInput_.RequestStop();
            Thread_.join();
        }
    }

    // Everything up to starting the thread; returns the reason on failure.
    const char* Setup();

    int32_t Coverage() const override { return Coverage_.load(std::memory_order_relaxed); }

  private:
    xcb_window_t Window_;
    uint32_t Message_;
    TXInputSource XInput_;
    std::optional<TClientMessagePoster> ClientMessages_;
    std::optional<THostPoster> Poster_;
    std::optional<TKeySink> Sink_;
    std::optional<TKeyHelperSource> Helper_;
    std::atomic<int32_t> Coverage_{PLONQKHLIB_COVERAGE_ALL};
    std::thread Thread_;

    void UpdateCoverage() {
        int32_t Coverage = PLONQKHLIB_COVERAGE_ALL;
        if (Helper_)
            Coverage = Helper_->Serving() ? Helper_->Coverage() : PLONQKHLIB_COVERAGE_X11_ONLY;
        Coverage_.store(Coverage, std::memory_order_relaxed);
    }

    bool Turn(TWatchLoop::TTimePoint Now, TWatchLoop::TTurn& Turn) {
        if (!XInput_.Prepare(Now, Turn)) return false;  // the server has gone
        if (Helper_) Helper_->Prepare(Now, Turn);
        UpdateCoverage();
        return XInput_.Flush(Now);
    }
};

const char* TInputChooser::Setup() {
    if (const char* Failure = XInput_.Open(Window_)) return Failure;
    ClientMessages_.emplace(XInput_.Connection(), Window_);
    Poster_.emplace(Window_, *ClientMessages_);
    Sink_.emplace(Message_, *Poster_);
    XInput_.SetSink(*Sink_);

    if (TKeyHelperFeed::InWaylandSession()) {
        Helper_.emplace(TKeyHelperFeed::SocketPath(), *Sink_);
        Helper_->SetControls(XInput_.Controls());
        XInput_.OnControlsChanged = [this](const TRepeatControls& Controls) {
            Helper_->SetControls(Controls);
        };
        // The helper's keys, or XInput 2's: never both.
        Helper_->OnServingChanged = [this](bool Serving) { XInput_.SetEnabled(!Serving); };
        const auto Now = TWatchLoop::TClock::now();
        Helper_->TryConnect(Now, true);
        XInput_.Flush(Now);
    }
    UpdateCoverage();

    // The thread takes no signals: they belong to the program's own threads.
    sigset_t All, Previous;
    sigfillset(&All);
    pthread_sigmask(SIG_SETMASK, &All, &Previous);
    const char* Failure = nullptr;
    try {
        Thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "plonqkhlib");
            TWatchLoop::Run([this](TWatchLoop::TTimePoint Now, TWatchLoop::TTurn& Next) {
                return Turn(Now, Next);
            });
        });
    } catch (const std::system_error&) {
        Failure = "cannot start the watching thread";
    }
    pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
    return Failure;
}

}  // namespace

uint32_t GatherHoldMs() {
    return static_cast<uint32_t>(TXInputSource::GatherMs.count());
}

std::unique_ptr<TInputSource> StartInputSource(uintptr_t Window, uint32_t Message,
                                               std::string& Error) {
    // An X window id is 32 bits; anything wider names no window.
    if (Window > UINT32_MAX) {
        Error = "the window does not exist";
        return nullptr;
    }
    auto Source = std::make_unique<TInputChooser>(static_cast<xcb_window_t>(Window), Message);
    if (const char* Failure = Source->Setup()) {
        Error = Failure;
        return nullptr;
    }
    return Source;
}

}  // namespace clackwise::hook
