// A desktop notification (org.freedesktop.Notifications on the session bus),
// for what must reach the user when no window can wait for them.
#pragma once

#include <QString>

namespace clackwise {

// Shows Body under Summary as an urgent notification of the program; false
// when there is no session bus or no notification server answered within a
// second.
bool ShowDesktopNotification(const QString& Summary, const QString& Body);

}  // namespace clackwise
