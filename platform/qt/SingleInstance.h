// One running instance per settings folder. The first start in a folder
// claims it for as long as it runs; a later start there by the same user
// asks that instance to show its window and ends. Starts in other folders
// stay independent. The claim is a Unix socket in the abstract namespace,
// so it leaves no file behind and goes with the process.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace clackwise {

class TSingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class TClaim {
        First,       // this process holds the folder now
        HandedOver,  // another instance holds it and was asked to show its window
        Unguarded,   // the folder could not be claimed; this process runs anyway
    };

    TSingleInstance();
    ~TSingleInstance() override;

    // Claims Folder (its real path counts). The reason for Unguarded goes to
    // standard error.
    TClaim Claim(const QString& Folder);

    // Runs on the GUI thread when a later start in the folder asks for the window.
    std::function<void()> OnShowRequest;

    // The socket's name for a folder, for tests.
    static QString SocketName(const QString& Folder);

  private:
    void Answer();

    std::unique_ptr<QLocalServer> Server_;
};

}  // namespace clackwise
