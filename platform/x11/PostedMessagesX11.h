// The queue behind PostMessage: messages from other threads of this process
// wait here, stamped with their time, until the GUI thread delivers them.
// The message windows register here; DispatchPostedMessages runs on the GUI
// thread whenever its event loop wakes.
#pragma once

#include "platform/MessageWindow.h"

namespace clackwise::posted {

// A window that posts may now address (GUI thread).
void Register(TWindowHandle Window);
// Posts to it are refused from now on; those still waiting find no window (GUI thread).
void Unregister(TWindowHandle Window);

}  // namespace clackwise::posted
