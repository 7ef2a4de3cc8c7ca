#include "platform/qt/DesktopNotificationQt.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace clackwise {

bool ShowDesktopNotification(const QString& Summary, const QString& Body) {
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected()) return false;
    QDBusMessage Call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap Hints;
    Hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));  // critical
    Hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("clackwise"));
    Call << QStringLiteral("Clackwise") << 0u << QStringLiteral("clackwise") << Summary << Body
         << QStringList() << Hints << -1;
    // The session may be ending: wait a second at most.
    const QDBusMessage Reply = Bus.call(Call, QDBus::Block, 1000);
    return Reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace clackwise
