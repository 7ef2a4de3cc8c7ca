// Qt on X11: the program runs on Qt's xcb platform, also in Wayland sessions
// (through XWayland), since its keyboard capture and message windows are X11's.
#pragma once

#include <string>

namespace clackwise {

// Before QApplication exists: selects Qt's X11 platform unless the user chose
// one (QT_QPA_PLATFORM, a list Qt tries in order), and checks that the
// platform Qt will reach can start, where Qt would abort: that it has a
// plugin for one of the entries, and, when that is xcb, that the X display
// can be opened. Returns an empty string when all is well, else the message
// to show. From then on a write to a display or socket that has gone fails
// instead of raising SIGPIPE, whatever the platform.
//
// The check's connection stays open until ReleaseX11Probe, to be called once
// QApplication stands: a server that resets when its last client leaves
// would otherwise reset just as Qt connects.
std::string PrepareX11Platform();
void ReleaseX11Probe();

}  // namespace clackwise
