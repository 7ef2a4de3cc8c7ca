// Placeholder until the tray layer lands.
#include "TrayIcon.h"
#include <QCursor>
#include <QSystemTrayIcon>
namespace clackwise {
TTrayIcon::TTrayIcon(QObject* Parent) : QObject(Parent) {}
TTrayIcon::~TTrayIcon() = default;
bool TTrayIcon::Shell_NotifyIcon(uint32_t, const TNotifyIconData&) { return true; }
void TTrayIcon::SetHostMenu(QMenu* Menu) { HostMenu_ = Menu; }
QPoint TTrayIcon::GetCursorPos() { return QCursor::pos(); }
QSystemTrayIcon* TTrayIcon::NativeIcon() const { return Icon_.get(); }
QIcon LoadMainIcon() { return {}; }
}  // namespace clackwise
