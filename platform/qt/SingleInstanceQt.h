// One running instance per settings folder. The first start in a folder
// claims it for as long as it runs; a later start there by the same user
// asks that instance to show its window and ends. Starts in other folders
// stay independent.
//
// The claim is a lock file and a Unix socket in a folder that only this user
// can enter, so no other user can hold, squat or flood it:
// $XDG_RUNTIME_DIR/clackwise when the runtime folder is the user's own with
// mode 0700; else <TMPDIR or /tmp>/clackwise-<uid>; else
// <XDG_CACHE_HOME or ~/.cache>/clackwise. Each folder is made with mode
// 0700 and used only when it is a real folder of the user's own that nobody
// else can enter, in a parent that nobody else can rename it out of.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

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

    // The user's private folder for the claims (made when missing), as above;
    // nullopt when none is fit. For tests.
    static std::optional<QString> PrivateFolder();
    // The socket's path for a folder's real path, in Private.
    static QString SocketPath(const QString& Private, const QString& Folder);

  private:
    void Answer();

    int Lock_ = -1;  // the lock file, held locked while this process runs
    std::unique_ptr<QLocalServer> Server_;
};

}  // namespace clackwise
