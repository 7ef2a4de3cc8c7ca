// Qt on X11: the program runs on Qt's xcb platform, also in Wayland sessions
// (through XWayland), since its keyboard capture and message windows are X11's.
#pragma once

#include <string>

namespace clackwise {

// Before QApplication exists: selects Qt's X11 platform unless the user chose
// one, and checks that the X display can be opened (Qt would abort when it
// cannot). Returns an empty string when all is well, else the message to show.
//
// The check's connection stays open until ReleaseX11Probe, to be called once
// QApplication stands: a server that resets when its last client leaves
// would otherwise reset just as Qt connects.
std::string PrepareX11Platform();
void ReleaseX11Probe();

}  // namespace clackwise
