// How the daemon reports: one line on standard error (the journal, under
// systemd) with the program's name in front. Failures go through
// LogErrorErrno, which returns the negative errno for the caller to pass on:
//   if (Rc < 0) return LogErrorErrno(Rc, "cannot watch logins: %m");
// "%m" is the text of that errno. Nothing about keys is ever logged.
#pragma once

namespace clackwise::keyhelper {

// Logs the line and returns -|Error| (-EIO when Error is 0).
[[gnu::format(printf, 2, 3)]] int LogErrorErrno(int Error, const char* Format, ...);
// The same for a failure that has no errno of its own: returns -EINVAL.
[[gnu::format(printf, 1, 2)]] int LogError(const char* Format, ...);
// A line about what the daemon does, for the administrator.
[[gnu::format(printf, 1, 2)]] void LogInfo(const char* Format, ...);

}  // namespace clackwise::keyhelper
