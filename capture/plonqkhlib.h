// The binding to the keyboard hook library PLONQKHLIB, which is loaded once
// at program start and held until program end. Its two functions fail softly
// when the library or an entry point is missing.
#pragma once

#include <cstdint>
#include <string>

namespace clackwise::plonqkhlib {

// Program start, before any window: loads the library from the program's
// own directory or the system's library path (never the current directory).
// When it cannot be loaded, shows "Could not load DLL: PLONQKHLIB" once.
// Does nothing while a library is loaded.
void LoadHookLibrary();

// The same, looking in Directory alone (for tests and tools).
void LoadHookLibrary(const std::string& Directory);

// Program end, after the main window is gone.
void FreeHookLibrary();

// True when the last load failed (freeing does not clear it); the process
// then ends with exit code -1.
bool HookLibraryLoadFailed();

// Whether the library delivers keystrokes to this process's windows through
// the platform's posted messages (on, the default, when the library offers
// "SetKbdHookPoster", or with each keystroke's own time when it offers
// "SetKbdHookTimedPoster") or its own way alone (off, or when it offers
// neither).
void SetInProcessDelivery(bool On);

// How long, in milliseconds, the library may hold a keystroke back before
// it is delivered (it reads keys in batches and hands each its own time,
// "SetKbdHookTimedPoster"); 0 when it delivers each as it is read, as a
// library without that export, or with in-process delivery off, does.
uint32_t KeyHoldMs();

// The library's entry points: -1 when "InstallKbdHook" is missing, 0 when
// "UninstallKbdHook" is missing.
int32_t InstallKbdHook(uintptr_t Window, uint32_t Message);
int32_t UninstallKbdHook(uintptr_t Window);

// How much of the desktop's typing reaches Window (0 all, 1 X11 programs
// only, 2 no keyboard); 0 when the library does not say.
int32_t GetKbdHookCoverage(uintptr_t Window);

}  // namespace clackwise::plonqkhlib
