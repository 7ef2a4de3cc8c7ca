#include "keyhelper/OwnSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace clackwise::keyhelper {

int ListenOn(const std::string& Path) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    if (Path.empty() || Path.size() >= sizeof Address.sun_path) {
        std::fprintf(stderr, "clackwise-keyhelper: the socket path is empty or too long\n");
        return -1;
    }
    Path.copy(Address.sun_path, Path.size());
    const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd < 0) {
        std::perror("clackwise-keyhelper: socket");
        return -1;
    }
    // A socket left behind by an earlier run is replaced; anything else at the path is not.
    struct stat Old;
    if (lstat(Path.c_str(), &Old) == 0 && S_ISSOCK(Old.st_mode)) unlink(Path.c_str());
    // The mode last: a client that watches the folder tries again on that
    // change, and then finds the socket listening.
    if (bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) < 0 ||
        listen(Fd, 16) < 0 || chmod(Path.c_str(), 0666) < 0) {
        std::fprintf(stderr, "clackwise-keyhelper: cannot listen on %s: %s\n", Path.c_str(),
                     std::strerror(errno));
        close(Fd);
        return -1;
    }
    return Fd;
}

}  // namespace clackwise::keyhelper
