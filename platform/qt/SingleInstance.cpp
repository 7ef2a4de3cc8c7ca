#include "platform/qt/SingleInstance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cstdio>

namespace clackwise {

namespace {

constexpr int ReplyWaitMs = 5000;
const QByteArray ShowRequest = "show\n";
const QByteArray ShownReply = "shown\n";

// Only a process of this user may ask or answer: the abstract namespace is
// open to every user of the machine.
bool PeerIsThisUser(const QLocalSocket& Socket) {
    ucred Peer{};
    socklen_t Size = sizeof Peer;
    return getsockopt(static_cast<int>(Socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &Peer,
                      &Size) == 0 &&
           Peer.uid == getuid();
}

void Say(const char* Text, const QString& Folder) {
    std::fprintf(stderr, "clackwise: %s %s\n", Text, qPrintable(Folder));
}

}  // namespace

TSingleInstance::TSingleInstance() = default;

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::SocketName(const QString& Folder) {
    // Abstract names end at 108 bytes; a digest of the path fits any path.
    const QByteArray Digest =
        QCryptographicHash::hash(Folder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("clackwise-%1-%2").arg(getuid()).arg(QString::fromLatin1(Digest));
}

TSingleInstance::TClaim TSingleInstance::Claim(const QString& Folder) {
    const QString Real = QDir(Folder).canonicalPath();
    if (Real.isEmpty()) {
        Say("cannot tell where this folder is, so another Clackwise may use it too:", Folder);
        return TClaim::Unguarded;
    }
    const QString Name = SocketName(Real);
    // Two starts at the same moment: the one that loses the name asks the other.
    for (int Attempt = 0; Attempt < 3; ++Attempt) {
        QLocalSocket Socket;
        Socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        Socket.connectToServer(Name);
        if (Socket.waitForConnected(1000)) {
            if (!PeerIsThisUser(Socket)) {
                Say("another user holds the name of this folder's instance; running anyway in",
                    Real);
                return TClaim::Unguarded;
            }
            Socket.write(ShowRequest);
            Socket.waitForBytesWritten(1000);
            QByteArray Reply;
            while (!Reply.endsWith('\n') && Socket.waitForReadyRead(ReplyWaitMs))
                Reply += Socket.readAll();
            if (Reply == ShownReply) {
                Say("already running in", Real);
                return TClaim::HandedOver;
            }
            Say("the instance already running here does not answer; running anyway in", Real);
            return TClaim::Unguarded;
        }
        auto Server = std::make_unique<QLocalServer>();
        Server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (Server->listen(Name)) {
            Server_ = std::move(Server);
            connect(Server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::Answer);
            return TClaim::First;
        }
        if (Server->serverError() != QAbstractSocket::AddressInUseError) break;
        QThread::msleep(50);
    }
    Say("cannot claim this folder, so another Clackwise may use it too:", Real);
    return TClaim::Unguarded;
}

void TSingleInstance::Answer() {
    while (QLocalSocket* Socket = Server_->nextPendingConnection()) {
        connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
        if (!PeerIsThisUser(*Socket)) {
            Socket->abort();
            continue;
        }
        // The request is one short line; anything else is dropped.
        connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] {
            if (Socket->bytesAvailable() < ShowRequest.size()) return;
            const bool Asked = Socket->read(ShowRequest.size()) == ShowRequest;
            if (Asked && OnShowRequest) OnShowRequest();
            if (Asked) Socket->write(ShownReply);
            Socket->disconnectFromServer();
        });
    }
}

}  // namespace clackwise
