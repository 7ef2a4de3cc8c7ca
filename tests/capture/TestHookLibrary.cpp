// A stand-in for the hook library: records its calls and answers as the test
// asks. Built three times, with and without each entry point.
#include <cstdint>
#include <stdexcept>

#include "TestHookLibrary.h"

namespace {
TestHookRecord record;
}

extern "C" {

TestHookRecord* TestHookState() {
    return &record;
}

#ifdef WITH_INSTALL
int32_t InstallKbdHook(uint32_t window, uint32_t message) {
    ++record.InstallCalls;
    record.InstallWindow = window;
    record.InstallMessage = message;
    if (record.InstallThrows) throw std::runtime_error("failure inside the hook library");
    return record.InstallResult;
}
#endif

#ifdef WITH_UNINSTALL
int32_t UninstallKbdHook(uint32_t window) {
    ++record.UninstallCalls;
    record.UninstallWindow = window;
    return record.UninstallResult;
}
#endif
}
