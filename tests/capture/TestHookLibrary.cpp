// A stand-in for the hook library: records its calls and answers as the test
// asks. Built several times, with and without each entry point; the
// "gathering" one also takes a timed poster and says it holds keys 50 ms.
#include <cstdint>
#include <stdexcept>

#include "plonqkhlib/HookInterface.h"
#include "tests/capture/TestHookLibrary.h"

namespace {
TestHookRecord Record;
}

extern "C" {

PLONQKHLIB_API TestHookRecord* TestHookState() {
    return &Record;
}

#ifdef WITH_INSTALL
PLONQKHLIB_API int32_t InstallKbdHook(uintptr_t Window, uint32_t Message) {
    ++Record.InstallCalls;
    Record.InstallWindow = Window;
    Record.InstallMessage = Message;
    if (Record.InstallThrows) throw std::runtime_error("failure inside the hook library");
    return Record.InstallResult;
}
#endif

#ifdef WITH_UNINSTALL
PLONQKHLIB_API int32_t UninstallKbdHook(uintptr_t Window) {
    ++Record.UninstallCalls;
    Record.UninstallWindow = Window;
    return Record.UninstallResult;
}
#endif

#ifdef WITH_TIMED_POSTER
PLONQKHLIB_API uint32_t SetKbdHookTimedPoster(PLONQKHLIB_TIMED_POST_PROC Post) {
    return Post ? 50 : 0;
}
#endif
}
