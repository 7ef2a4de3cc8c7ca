// What the stand-in hook library records and how it answers; the tests reach
// it through the exported TestHookState().
#pragma once

#include <cstdint>

struct TestHookRecord {
    int32_t InstallResult = 0;
    bool InstallThrows = false;
    int32_t UninstallResult = 7;
    int InstallCalls = 0;
    uintptr_t InstallWindow = 0;
    uint32_t InstallMessage = 0;
    int UninstallCalls = 0;
    uintptr_t UninstallWindow = 0;
};

extern "C" TestHookRecord* TestHookState();
