// A stand-in for the hook library: records its calls and answers as the test
// asks. Built several times, with and without each entry point; the
// "gathering" one also takes a timed poster and says it holds keys 50 ms.
#include <cstdint>
#include <stdexcept>

#include "plonqkhlib/HookInterface.h"
#include "tests/capture/TestHookLibrary.h"

namespace {
TestHookRecord record;
}

extern "C" {

PLONQKHLIB_API TestHookRecord* TestHookState() {
    return &record;
}

#ifdef WITH_INSTALL
PLONQKHLIB_API int32_t InstallKbdHook(uintptr_t window, uint32_t message) {
    ++record.InstallCalls;
    record.InstallWindow = window;
    record.InstallMessage = message;
    if (record.InstallThrows) throw std::runtime_error("failure inside the hook library");
    return record.InstallResult;
}
#endif

#ifdef WITH_UNINSTALL
PLONQKHLIB_API int32_t UninstallKbdHook(uintptr_t window) {
    ++record.UninstallCalls;
    record.UninstallWindow = window;
    return record.UninstallResult;
}
#endif

#ifdef WITH_TIMED_POSTER
PLONQKHLIB_API uint32_t SetKbdHookTimedPoster(PLONQKHLIB_TIMED_POST_PROC post) {
    return post ? 50 : 0;
}
#endif
}
