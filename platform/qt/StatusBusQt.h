// Clackwise's status interface on the session bus (docs/dbus.md), both sides:
// the running program offers its figures (platform/StatusFigures.h) as
// read-only properties of one object, with the two methods Reset and
// ToggleWindow, and `clackwise --status` reads them.
//
// The program's side: the name is asked for in the bus's queue, so that of
// several Clackwise of one session (started in different folders) the first
// answers and the next takes over when it ends. PropertiesChanged goes out at
// most once a second and only for values that changed; nothing runs while
// nothing changes. Without a session bus nothing is offered, and the program
// goes on as before. The session bus accepts only the session's own user, so
// only that user can call the methods; nothing else is checked here.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "platform/StatusFigures.h"

namespace clackwise {

namespace StatusBus {
inline constexpr char Name[] = "org.example.Clackwise";
inline constexpr char Path[] = "/org/example/Clackwise";
inline constexpr char Interface[] = "org.example.Clackwise1";
}  // namespace StatusBus

class TStatusService : public QObject {
    Q_OBJECT
  public:
    // Current gives the figures as they are now; it is asked at every read
    // of a property and at every Changed().
    explicit TStatusService(std::function<TStatusFigures()> Current);
    ~TStatusService() override;

    // Offers the object on the session bus, if there is one.
    void Register();
    // Ends the offer; Current is not asked again.
    void Unregister();
    // Something may have changed.
    void Changed();

    // The methods, on the GUI thread.
    std::function<void()> OnReset;
    std::function<void()> OnToggleWindow;

    TStatusFigures Figures() const;

  private:
    std::function<TStatusFigures()> Current_;
    TStatusGate Gate_;
    QTimer Later_;
    bool Registered_ = false;
};

// The reader's side, for a QCoreApplication on the session bus.
// The running Clackwise's figures; nullopt with the reason in Error when
// none answers.
std::optional<TStatusFigures> ReadStatus(std::string& Error);

// Calls Show with the figures now and again at each change (nullopt while
// no Clackwise runs), until the application's loop ends; its exit code.
// Error says why it could not start (no session bus).
int FollowStatus(const std::function<void(const std::optional<TStatusFigures>&)>& Show,
                 std::string& Error);

}  // namespace clackwise
