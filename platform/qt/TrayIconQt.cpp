#include "platform/qt/TrayIconQt.h"
#include "platform/qt/StandardErrorQt.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <QWidget>
#include <cstring>
#include <string>

#include "i18n/Translate.h"
#include "platform/ProgramLog.h"

namespace clackwise {

namespace {

constexpr int MainIconSizes[] = {16, 32, 48, 64, 128, 256};

// How long Qt shows a tooltip as short as ours before it fades.
constexpr qint64 TipShowMs = 10000;

// Qt's XEmbed icon is a widget of its own, docked in the tray.
bool IsEmbedWidget(const QObject* Object) {
    return Object->isWidgetType() && Object->objectName() == QLatin1String("QSystemTrayIconSys");
}

// Qt picks the kind of tray once, when the first icon is made: a StatusNotifierItem
// over D-Bus when a watcher with a host is on the session bus, else an XEmbed icon.
// Only the XEmbed kind keeps a watcher of the X tray selection among the icon's
// children; that is the one sure sign of what Qt chose.
bool EmbedsInXTray(const QSystemTrayIcon& Icon) {
    for (const QObject* Child : Icon.children())
        if (std::strcmp(Child->metaObject()->className(), "QSystemTrayWatcher") == 0) return true;
    // Without a watcher service on the bus Qt cannot have chosen D-Bus either.
    const QDBusConnection Bus = QDBusConnection::sessionBus();
    return !Bus.isConnected() || !Bus.interface() ||
           !Bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

// The tip is single-byte text with CR as the line break; both kinds of tray show "\n".
QString TipText(const char (&Tip)[64]) {
    QString Text = QString::fromLatin1(Tip, static_cast<qsizetype>(strnlen(Tip, sizeof Tip - 1)));
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Text;
}

// Without one, Qt shows a notice as a balloon at the icon instead, in the
// tooltip's place, for as long as it lasts: the rates would not show.
bool NotificationServerPresent() {
    const QDBusConnection Bus = QDBusConnection::sessionBus();
    return Bus.isConnected() && Bus.interface() &&
           Bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
}

void SayNoTrayOnce() {
    static bool Said = false;
    if (Said) return;
    Said = true;
    // The button by the name the window shows it under.
    LogLine(std::string("no system tray available; the window stays on the screen and \"") +
            Tr("Minimieren") + "\" minimises it to the taskbar");
}

}  // namespace

TTrayIcon::TTrayIcon(QObject* Parent) : QObject(Parent) {}

TTrayIcon::~TTrayIcon() = default;

bool TTrayIcon::Matches(const TNotifyIconData& Data) const {
    return Icon_ && Data.hWnd == Data_.hWnd && Data.uID == Data_.uID;
}

void TTrayIcon::Apply(const TNotifyIconData& Data) {
    if (Has(Data.uFlags, TNotifyIconFlags::Message)) {
        Data_.uCallbackMessage = Data.uCallbackMessage;
        Data_.uFlags |= TNotifyIconFlags::Message;
    }
    // Re-sending an unchanged icon would make a StatusNotifierItem host fetch every
    // size of it again, once a second.
    if (Has(Data.uFlags, TNotifyIconFlags::Icon)) {
        const QIcon& Icon = IconOfHandle(Data.hIcon);
        if (Icon.cacheKey() != Icon_->icon().cacheKey()) Icon_->setIcon(Icon);
    }
    if (Has(Data.uFlags, TNotifyIconFlags::Info) && Data.szInfo[0] != '\0') {
        const QString Title = QString::fromUtf8(
            Data.szInfoTitle,
            static_cast<qsizetype>(strnlen(Data.szInfoTitle, sizeof Data.szInfoTitle)));
        const QString Text = QString::fromUtf8(
            Data.szInfo, static_cast<qsizetype>(strnlen(Data.szInfo, sizeof Data.szInfo)));
        // Also on standard error, which is all there is without a tray.
        WriteToStandardError(Title.toLocal8Bit().toStdString(), Text.toLocal8Bit().toStdString());
        if ((HostShowsMenu_ || QSystemTrayIcon::isSystemTrayAvailable()) &&
            NotificationServerPresent())
            Icon_->showMessage(Title, Text, QSystemTrayIcon::Information, 20000);
    }
    if (Has(Data.uFlags, TNotifyIconFlags::Tip)) {
        std::memcpy(Data_.szTip, Data.szTip, sizeof Data_.szTip);
        Data_.szTip[sizeof Data_.szTip - 1] = '\0';
        const QString Tip = TipText(Data_.szTip);
        const QString Old = Icon_->toolTip();
        if (Tip != Old) {
            Icon_->setToolTip(Tip);
            RefreshOpenTip(Old, Tip);
        }
    }
}

// An XEmbed tooltip keeps the text it opened with; shown again at its place
// with the new text, it follows the tip while it is open and fades when it
// would have. A StatusNotifierItem host is told of each change by Qt.
void TTrayIcon::RefreshOpenTip(const QString& Old, const QString& New) {
    if (!TipWidget_ || !QToolTip::isVisible() || QToolTip::text() != Old) return;
    const qint64 Left = TipShowMs - TipOpened_.elapsed();
    if (Left <= 0) return;
    QToolTip::showText(TipPos_, New, TipWidget_, QRect(), static_cast<int>(Left));
}

bool TTrayIcon::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::ToolTip:
            // Qt's icon widget hands its tooltip request on to the icon itself:
            // the widget asked just before is this icon's.
            if (IsEmbedWidget(Watched)) {
                EmbedWidget_ = static_cast<QWidget*>(Watched);
            } else if (Icon_ && Watched == Icon_.get() && EmbedWidget_) {
                TipWidget_ = EmbedWidget_;
                TipPos_ = static_cast<QHelpEvent*>(Event)->globalPos();
                TipOpened_.start();
            }
            break;
        case QEvent::MouseButtonRelease:
            // Qt reports the right button's press; the menu opens on its release,
            // which goes to the widget the press went to.
            if (RightPressed_ && IsEmbedWidget(Watched) &&
                static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) {
                RightPressed_ = false;
                Callback(MouseMessage(TTrayMouse::RightButtonUp));
            }
            break;
        default:
            break;
    }
    return false;
}

bool TTrayIcon::Shell_NotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data) {
    switch (Message) {
        case TNotifyIconMessage::Add: {
            if (Icon_) return false;  // one icon per record, as the desktop keeps it
            Data_ = TNotifyIconData{};
            Data_.cbSize = Data.cbSize;
            Data_.hWnd = Data.hWnd;
            Data_.uID = Data.uID;
            Icon_ = std::make_unique<QSystemTrayIcon>();
            connect(Icon_.get(), &QSystemTrayIcon::activated, this,
                    [this](QSystemTrayIcon::ActivationReason Reason) { Activated(Reason); });
            Apply(Data);
            // Set before showing, so a StatusNotifierItem exports the menu from the start.
            Icon_->setContextMenu(HostMenu_);
            Icon_->show();
            HostShowsMenu_ = !EmbedsInXTray(*Icon_);
            // An XEmbed icon would pop the menu by itself on a right click; there the
            // program opens it at the cursor instead.
            if (!HostShowsMenu_) {
                Icon_->setContextMenu(nullptr);
                qApp->installEventFilter(this);
            }
            if (!HostShowsMenu_ && !QSystemTrayIcon::isSystemTrayAvailable()) {
                // Qt docks the icon as soon as a tray appears.
                SayNoTrayOnce();
                return false;
            }
            return true;
        }
        case TNotifyIconMessage::Modify:
            if (!Matches(Data)) return false;
            Apply(Data);
            return true;
        case TNotifyIconMessage::Delete:
            if (!Matches(Data)) return false;
            DestroyIcon();
            return true;
        default:
            return false;
    }
}

void TTrayIcon::DestroyIcon() {
    Icon_->disconnect(this);
    if (qApp) qApp->removeEventFilter(this);
    RightPressed_ = false;
    TipWidget_ = EmbedWidget_ = nullptr;
    if (CallbackDepth_ > 0) {
        // Removed from inside one of its own signals: hiding it now would delete the
        // widget that is still delivering the click. It goes when Qt is done with it.
        Icon_.release()->deleteLater();
    } else {
        Icon_->hide();
        Icon_.reset();
    }
    HostShowsMenu_ = false;
}

void TTrayIcon::SetHostMenu(QMenu* Menu) {
    HostMenu_ = Menu;
    if (Icon_ && HostShowsMenu_) Icon_->setContextMenu(Menu);
}

void TTrayIcon::Activated(int Reason) {
    uint32_t Mouse = 0;
    switch (Reason) {
        case QSystemTrayIcon::DoubleClick:  // XEmbed only
            Mouse = MouseMessage(TTrayMouse::LeftButtonDoubleClick);
            break;
        case QSystemTrayIcon::Trigger:
            // A StatusNotifierItem host has no double-click; its activate stands for it.
            // On XEmbed this is the first press of every click and means nothing.
            if (HostShowsMenu_) Mouse = MouseMessage(TTrayMouse::LeftButtonDoubleClick);
            break;
        case QSystemTrayIcon::Context:
            // A StatusNotifierItem host opens the exported menu itself. On XEmbed
            // this is the press; the release follows in the event filter.
            if (!HostShowsMenu_) RightPressed_ = true;
            break;
        default:
            break;
    }
    Callback(Mouse);
}

void TTrayIcon::Callback(uint32_t Mouse) {
    if (Mouse == 0 || !Has(Data_.uFlags, TNotifyIconFlags::Message) || !OnCallback) return;
    ++CallbackDepth_;
    struct Leave {
        int& Depth;
        ~Leave() { --Depth; }
    } Leave{CallbackDepth_};
    OnCallback(Data_.uCallbackMessage, Data_.uID, Mouse);
}

QPoint TTrayIcon::GetCursorPos() {
    return QCursor::pos();
}

QSystemTrayIcon* TTrayIcon::NativeIcon() const {
    return Icon_.get();
}

QIcon LoadMainIcon() {
    QIcon Icon;
    for (const int Size : MainIconSizes)
        Icon.addFile(QStringLiteral(":/icons/clackwise-%1.png").arg(Size), QSize(Size, Size));
    return Icon;
}

TIconHandle MainIconHandle() {
    static const QIcon Icon = LoadMainIcon();
    return reinterpret_cast<TIconHandle>(&Icon);
}

const QIcon& IconOfHandle(TIconHandle Handle) {
    static const QIcon None;
    return Handle ? *reinterpret_cast<const QIcon*>(Handle) : None;
}

}  // namespace clackwise
