// The display platform on Linux: Qt's X11 platform (QtPlatformX11.h).
#include "platform/DisplayPlatform.h"

#include "platform/x11/QtPlatformX11.h"

namespace clackwise {

std::string PrepareDisplayPlatform() {
    return PrepareX11Platform();
}

void ReleaseDisplayProbe() {
    ReleaseX11Probe();
}

}  // namespace clackwise
