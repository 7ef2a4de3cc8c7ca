// The daemon's own listening socket, when systemd does not hand it one.
#pragma once

#include <sys/types.h>

#include <string>

namespace clackwise::keyhelper {

class TOwnSocket {
  public:
    TOwnSocket() = default;
    // Closes the socket and removes its file, unless another one has taken its place.
    ~TOwnSocket();
    TOwnSocket(const TOwnSocket&) = delete;
    TOwnSocket& operator=(const TOwnSocket&) = delete;

    // A non-blocking listening Unix stream socket at Path that anyone may
    // connect to (the daemon checks who connects). A socket file left there
    // by a daemon that is gone is replaced; one that a daemon still listens
    // on (it takes a connection) and anything that is no socket are left
    // alone. A negative errno, logged, when that fails.
    int Listen(const std::string& Path);
    int Fd() const { return Fd_; }

  private:
    int Fd_ = -1;
    std::string Path_;
    dev_t Device_ = 0;
    ino_t Inode_ = 0;
};

}  // namespace clackwise::keyhelper
