// What the installer asks of the installed program before it removes or
// replaces its files (packaging/win32/Clackwise.wxs), as Windows installers
// close a program that runs from the files they are about to remove:
//   Clackwise.exe --close-running  every Clackwise started from this very
//       file is asked to close as its close button does (so its settings are
//       saved), and waited for;
//   Clackwise.exe --uninstall       the same, and then the Startup folder's
//       Clackwise.lnk is removed if it starts this file (one that starts
//       another copy stays).
// Clackwise of other copies (the zip's) are left alone.
#pragma once

#include <string>

namespace clackwise {

// 0 when done; 1 when a Clackwise did not end in time or the shortcut could
// not be removed, with the reason in Message (the installer then stops and
// removes nothing).
int CloseRunningCopies(std::string& Message);
int RemoveStartupShortcutToThisProgram(std::string& Message);

}  // namespace clackwise
