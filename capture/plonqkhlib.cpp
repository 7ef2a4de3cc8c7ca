// Placeholder until the binding lands.
#include "plonqkhlib.h"
namespace clackwise::plonqkhlib {
void LoadHookLibrary() {}
void FreeHookLibrary() {}
bool HookLibraryLoadFailed() { return true; }
int32_t InstallKbdHook(uint32_t, uint32_t) { return -1; }
int32_t UninstallKbdHook(uint32_t) { return 0; }
}  // namespace clackwise::plonqkhlib
