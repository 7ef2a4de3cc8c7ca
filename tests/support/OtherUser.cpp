#include "tests/support/OtherUser.h"

#include <grp.h>
#include <unistd.h>

namespace clackwise::test {

bool DropRootPrivileges() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(NobodyId) == 0 && setuid(NobodyId) == 0 &&
           geteuid() == NobodyId;
}

}  // namespace clackwise::test
