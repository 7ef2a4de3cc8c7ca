// The requests to end the program that come from outside: SIGTERM, SIGINT
// and SIGHUP (also what a desktop session sends its processes as it ends).
// Each arrives as one Qt signal on the GUI thread; the signal handler itself
// only writes to a pipe.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace clackwise {

class TSessionEnd : public QObject {
    Q_OBJECT
  public:
    // Installs the signal handlers; one instance at a time.
    explicit TSessionEnd(QObject* Parent = nullptr);
    // Restores the handlers that were there before.
    ~TSessionEnd() override;

  signals:
    void EndRequested();

  private:
    void ReadPipe();
    std::unique_ptr<QSocketNotifier> Notifier_;
};

}  // namespace clackwise
