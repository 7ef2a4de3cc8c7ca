// Qt on X11: the program runs on Qt's xcb platform, also in Wayland sessions
// (through XWayland), since its keyboard capture and message windows are X11's.
#pragma once

#include <string>

namespace clackwise {

// Before QApplication exists: selects Qt's X11 platform unless the user chose
// one, and checks that the X display can be opened (Qt would abort when it
// cannot). Returns an empty string when all is well, else the message to show.
std::string PrepareX11Platform();

}  // namespace clackwise
