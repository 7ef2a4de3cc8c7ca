#include "tests/support/OtherUser.h"

#include <grp.h>
#include <unistd.h>

namespace clackwise::test {

bool DropRootPrivileges() {
    if (geteuid() != 0) return true;
    // Our folder may be one only root can enter (a build in /root); from there
    // nothing would work once nobody, not even finding the way out.
    if (chdir("/") != 0) return false;
    return setgroups(0, nullptr) == 0 && setgid(NobodyId) == 0 && setuid(NobodyId) == 0 &&
           geteuid() == NobodyId;
}

}  // namespace clackwise::test
