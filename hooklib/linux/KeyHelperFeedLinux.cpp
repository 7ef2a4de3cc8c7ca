#include "hooklib/linux/KeyHelperFeedLinux.h"

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace clackwise::hook {

namespace {

constexpr std::chrono::milliseconds FirstPause{1000};
// The longest a helper that came back waits to be noticed without a watch.
constexpr std::chrono::milliseconds LongestPause{30000};
// After a session change: how soon to ask again, and for how long.
constexpr std::chrono::milliseconds SoonPause{200};
constexpr std::chrono::milliseconds SoonSpan{3000};

bool Set(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value && *Value;
}

}  // namespace

std::string TKeyHelperFeed::SocketPath() {
    const char* Path = std::getenv(KEYHELPER_SOCKET_ENV);
    return Path && *Path ? Path : KEYHELPER_SOCKET_PATH;
}

bool TKeyHelperFeed::InWaylandSession() {
    const char* Type = std::getenv("XDG_SESSION_TYPE");
    return Set("WAYLAND_DISPLAY") || (Type && std::strcmp(Type, "wayland") == 0);
}

TKeyHelperFeed::TKeyHelperFeed(std::string Path) : Path_(std::move(Path)) {
    // A helper started by hand makes its socket anew: watching the folder
    // notices that without waking up to look.
    const size_t Slash = Path_.rfind('/');
    if (Slash != std::string::npos) {
        WatchFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const std::string Folder = Slash == 0 ? "/" : Path_.substr(0, Slash);
        if (WatchFd_ >= 0 &&
            inotify_add_watch(WatchFd_, Folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB) < 0) {
            close(WatchFd_);
            WatchFd_ = -1;
        }
    }
}

TKeyHelperFeed::~TKeyHelperFeed() {
    if (Fd_ >= 0) close(Fd_);
    if (WatchFd_ >= 0) close(WatchFd_);
}

int TKeyHelperFeed::PollFd() const {
    return Fd_ >= 0 ? Fd_ : WatchFd_;
}

bool TKeyHelperFeed::TryConnect(TClock::time_point Now, bool Force) {
    if (Fd_ >= 0) return true;
    if (WatchFd_ >= 0) {
        // Whatever the watch saw, it has been seen: drain it.
        char Events[4096];
        while (read(WatchFd_, Events, sizeof Events) > 0) Force = true;
    }
    if (!Force && Now < NextTry_) return false;
    NextTry_ = Now + Pause_;
    Pause_ = std::min(Pause_ * 2, LongestPause);

    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    if (Path_.size() >= sizeof Address.sun_path) return false;
    Path_.copy(Address.sun_path, Path_.size());
    const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd < 0) return false;
    if (connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0) {
        close(Fd);
        return false;
    }
    return Adopt(Fd);
}

bool TKeyHelperFeed::Adopt(int Fd) {
    if (Fd_ >= 0) return false;
    Fd_ = Fd;
    Buffered_ = 0;
    Keyboards_ = 0;
    Active_ = false;
    return true;
}

void TKeyHelperFeed::RetrySoon(TClock::time_point Now) {
    NextTry_ = Now;
    Pause_ = SoonPause;
    SoonUntil_ = Now + SoonSpan;
}

int TKeyHelperFeed::RetryTimeout(TClock::time_point Now) const {
    if (Fd_ >= 0) return -1;
    const auto Wait = std::chrono::ceil<std::chrono::milliseconds>(NextTry_ - Now).count();
    return static_cast<int>(std::clamp<decltype(Wait)>(Wait, 0, LongestPause.count()));
}

void TKeyHelperFeed::Disconnect(TClock::time_point Now) {
    close(Fd_);
    Fd_ = -1;
    Buffered_ = 0;
    Keyboards_ = 0;
    Active_ = false;
    // A helper that went away may be restarting: look again soon.
    Pause_ = FirstPause;
    NextTry_ = Now + Pause_;
}

bool TKeyHelperFeed::Read(const std::function<void(const KeyHelperRecord&)>& OnRecord) {
    if (Fd_ < 0) return false;
    uint8_t Bytes[64 * KEYHELPER_RECORD_SIZE];
    for (;;) {
        const ssize_t Got = recv(Fd_, Bytes, sizeof Bytes, 0);
        if (Got < 0 && errno == EINTR) continue;
        if (Got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (Got <= 0) break;  // closed (a record cut short is dropped with it)
        for (ssize_t i = 0; i < Got; ++i) {
            Buffer_[Buffered_++] = Bytes[i];
            if (Buffered_ < KEYHELPER_RECORD_SIZE) continue;
            Buffered_ = 0;
            KeyHelperRecord Record;
            if (KeyHelperParseRecord(Buffer_, KEYHELPER_RECORD_SIZE, &Record) != 1) {
                std::fputs(
                    "plonqkhlib: the key helper sent something that is no record; "
                    "dropping the connection\n",
                    stderr);
                Disconnect(TClock::now());
                return false;
            }
            if (Record.kind == KEYHELPER_KIND_REFUSED) {
                if (Record.detail != LastRefusal_)
                    std::fprintf(stderr, "plonqkhlib: %s\n", KeyHelperRefusalText(Record.detail));
                LastRefusal_ = Record.detail;
                Disconnect(TClock::now());
                // A refusal stands until something changes: ask again rarely,
                // unless the session has just changed.
                const auto Now = TClock::now();
                Pause_ = Now < SoonUntil_ ? SoonPause : LongestPause;
                NextTry_ = Now + Pause_;
                return false;
            }
            LastRefusal_ = 0;
            Pause_ = FirstPause;
            if (Record.kind == KEYHELPER_KIND_STATUS) {
                Keyboards_ = Record.keyboards;
                Active_ = (Record.detail & KEYHELPER_STATUS_ACTIVE) != 0;
            }
            OnRecord(Record);
        }
        // Less than asked for is all there was; the caller's poll wakes again
        // for anything that comes after, which spares a recv that would only
        // say EAGAIN on every batch.
        if (static_cast<size_t>(Got) < sizeof Bytes) return true;
    }
    Disconnect(TClock::now());
    return false;
}

}  // namespace clackwise::hook
