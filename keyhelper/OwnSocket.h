// The daemon's own listening socket, when systemd does not hand it one.
#pragma once

#include <string>

namespace clackwise::keyhelper {

// A non-blocking listening Unix stream socket at Path that anyone may connect
// to (the daemon checks who connects). A socket left at Path by an earlier run
// is replaced, anything else there is left alone. -1, with a message on
// standard error, when that fails.
int ListenOn(const std::string& Path);

}  // namespace clackwise::keyhelper
