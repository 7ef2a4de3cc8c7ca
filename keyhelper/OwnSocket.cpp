#include "keyhelper/OwnSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include "keyhelper/Log.h"

namespace clackwise::keyhelper {

namespace {

// True when a daemon listens at Address: the connection is taken (or queued).
bool Answers(const sockaddr_un& Address) {
    const int Probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Probe < 0) return true;  // cannot tell: leave the file alone
    const int Rc = connect(Probe, reinterpret_cast<const sockaddr*>(&Address), sizeof Address);
    // ECONNREFUSED: nobody listens; EAGAIN: one listens with its queue full.
    const bool Listening = Rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
    close(Probe);
    return Listening;
}

}  // namespace

TOwnSocket::~TOwnSocket() {
    if (Fd_ < 0) return;
    struct stat Now;
    if (lstat(Path_.c_str(), &Now) == 0 && Now.st_dev == Device_ && Now.st_ino == Inode_)
        unlink(Path_.c_str());
    close(Fd_);
}

int TOwnSocket::Listen(const std::string& Path) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    if (Path.empty() || Path.size() >= sizeof Address.sun_path)
        return LogError("the socket path is empty or too long");
    Path.copy(Address.sun_path, Path.size());
    const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd < 0) return LogErrorErrno(errno, "socket: %m");
    struct stat Old;
    if (lstat(Path.c_str(), &Old) == 0 && S_ISSOCK(Old.st_mode)) {
        if (Answers(Address)) {
            close(Fd);
            return LogErrorErrno(EADDRINUSE, "another key helper listens on %s", Path.c_str());
        }
        unlink(Path.c_str());  // left by a daemon that is gone
    }
    // The mode last: a client that watches the folder tries again on that
    // change, and then finds the socket listening. The queue is long so that
    // a client's connect finds room while others flood the socket.
    struct stat Made;
    if (bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) < 0 ||
        listen(Fd, SOMAXCONN) < 0 || lstat(Path.c_str(), &Made) < 0 ||
        chmod(Path.c_str(), 0666) < 0) {
        const int Error = errno;
        close(Fd);
        return LogErrorErrno(Error, "cannot listen on %s: %m", Path.c_str());
    }
    Fd_ = Fd;
    Path_ = Path;
    Device_ = Made.st_dev;
    Inode_ = Made.st_ino;
    return 0;
}

}  // namespace clackwise::keyhelper
