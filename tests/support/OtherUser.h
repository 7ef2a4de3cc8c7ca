// Another user on this machine, for tests that check what one user's process
// can do to another's: a forked child or a probe, running as root, becomes
// the unprivileged user "nobody".
#pragma once

#include <sys/types.h>

namespace clackwise::test {

inline constexpr uid_t NobodyId = 65534;

// In a process running as root: become "nobody" (no supplementary groups),
// so that file permissions apply, in the root folder (one nobody may enter).
// A process that changes folder afterwards never goes back. True when
// already unprivileged; false when the change failed.
bool DropRootPrivileges();

}  // namespace clackwise::test
