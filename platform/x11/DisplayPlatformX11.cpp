// The display platform on Linux: Qt's X11 platform (X11Platform.h).
#include "platform/DisplayPlatform.h"

#include "platform/x11/X11Platform.h"

namespace clackwise {

std::string PrepareDisplayPlatform() {
    return PrepareX11Platform();
}

void ReleaseDisplayProbe() {
    ReleaseX11Probe();
}

}  // namespace clackwise
