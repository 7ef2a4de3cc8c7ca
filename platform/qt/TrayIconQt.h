// The notification-area icon, over QSystemTrayIcon (StatusNotifierItem or
// XEmbed, as the desktop offers). Keeps the record of the desktop's
// notification-icon call and turns mouse actions into its callback message.
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/NotifyIcon.h"

class QMenu;
class QWidget;
class QSystemTrayIcon;

namespace clackwise {

class TTrayIcon : public QObject {
    Q_OBJECT
  public:
    explicit TTrayIcon(QObject* Parent = nullptr);
    ~TTrayIcon() override;

    // The three verbs of the desktop's call; false when it did not take effect.
    bool Shell_NotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data);

    // The menu for hosts that show the menu themselves (StatusNotifierItem).
    // Its aboutToShow runs before it opens on either kind of tray.
    void SetHostMenu(QMenu* Menu);

    // Mouse actions on the icon, as the record's callback message:
    // wParam = uID, lParam = TTrayMouse::LeftButtonDoubleClick (double-click,
    // or a host's activate) or RightButtonUp (the right button's release, where the program
    // opens the menu). An open tooltip shows each new tip at once.
    std::function<void(uint32_t Msg, uint32_t wParam, uint32_t lParam)> OnCallback;

    static QPoint GetCursorPos();

    // The Qt icon behind the record, for tests; null until added.
    QSystemTrayIcon* NativeIcon() const;

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    bool Matches(const TNotifyIconData& Data) const;
    void Callback(uint32_t Mouse);
    void RefreshOpenTip(const QString& Old, const QString& New);
    void Apply(const TNotifyIconData& Data);
    void Activated(int Reason);
    void DestroyIcon();

    std::unique_ptr<QSystemTrayIcon> Icon_;
    QPointer<QMenu> HostMenu_;
    TNotifyIconData Data_;
    bool HostShowsMenu_ = false;  // StatusNotifierItem: the host opens the exported menu
    int CallbackDepth_ = 0;       // > 0 while a callback runs inside Qt's signal
    // XEmbed: the icon's own widget, which gets the mouse and shows the tooltip.
    bool RightPressed_ = false;
    QPointer<QWidget> EmbedWidget_;  // the last one a tooltip was asked for
    QPointer<QWidget> TipWidget_;    // the one whose tooltip is ours, and where
    QPoint TipPos_;
    QElapsedTimer TipOpened_;
};

// The program's icon "MAINICON", at every size it has.
QIcon LoadMainIcon();

// The same icon as a handle for the notification-icon record; it stays valid
// for the life of the process.
TIconHandle MainIconHandle();

// The icon behind a handle from MainIconHandle; a null icon for 0.
const QIcon& IconOfHandle(TIconHandle Handle);

}  // namespace clackwise
