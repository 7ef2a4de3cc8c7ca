// The display the program's windows are shown on, chosen and checked before
// the toolkit starts, where the toolkit would otherwise abort on a display it
// cannot reach. Only the platforms whose toolkit needs it implement it.
#pragma once

#include <string>

namespace clackwise {

// Before the application object exists: chooses the display platform unless
// the user chose one, and checks that it can start. Returns an empty string
// when all is well, else the message to show.
std::string PrepareDisplayPlatform();
// Once the application object stands: lets go of what the check held open.
void ReleaseDisplayProbe();

}  // namespace clackwise
