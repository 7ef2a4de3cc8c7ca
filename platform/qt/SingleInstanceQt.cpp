#include "platform/qt/SingleInstanceQt.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/ProgramLog.h"

namespace clackwise {

namespace {

constexpr int ReplyWaitMs = 5000;
// How long a later start waits for the holder to open its socket (it locks
// first, then listens) before it runs anyway.
constexpr int HolderAttempts = 40;
constexpr unsigned long HolderRetryMs = 50;
const QByteArray ShowRequest = "show\n";
const QByteArray ShownReply = "shown\n";
// "/" + 32 hexadecimal digits + ".socket", and the terminating NUL.
constexpr qsizetype SocketNameLength = 1 + 32 + 7 + 1;

// Only a process of this user may ask or answer. The folder keeps others
// out already; this holds even where root made the folder reachable.
bool PeerIsThisUser(const QLocalSocket& Socket) {
    ucred Peer{};
    socklen_t Size = sizeof Peer;
    return getsockopt(static_cast<int>(Socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &Peer,
                      &Size) == 0 &&
           Peer.uid == geteuid();
}

void Say(const char* Text, const QString& Folder) {
    LogLine(std::string(Text) + " " + Folder.toLocal8Bit().toStdString());
}

// Nobody but this user (or root) can rename or replace what Parent holds.
bool HoldsEntriesSafely(const QString& Parent) {
    struct stat Info {};
    return stat(QFile::encodeName(Parent).constData(), &Info) == 0 && S_ISDIR(Info.st_mode) &&
           (Info.st_uid == geteuid() || Info.st_uid == 0) &&
           ((Info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (Info.st_mode & S_ISVTX) != 0);
}

// Folder, made when missing, as a real folder of this user's own with mode
// 0700 inside a parent that keeps it there; false when it cannot be that.
bool MakePrivate(const QString& Parent, const QString& Folder) {
    if (!HoldsEntriesSafely(Parent)) return false;
    const QByteArray Path = QFile::encodeName(Folder);
    if (mkdir(Path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat Info {};
    if (lstat(Path.constData(), &Info) != 0 || !S_ISDIR(Info.st_mode) || Info.st_uid != geteuid())
        return false;
    // A umask may have taken the owner's bits, or an older folder have more;
    // in a safe parent the folder checked is the one changed.
    return (Info.st_mode & 07777) == 0700 || chmod(Path.constData(), 0700) == 0;
}

// An absolute path from the environment, or empty.
QString AbsoluteFromEnvironment(const char* Name) {
    const QString Value = QFile::decodeName(qgetenv(Name));
    return QDir::isAbsolutePath(Value) ? QDir::cleanPath(Value) : QString();
}

}  // namespace

TSingleInstance::TSingleInstance() = default;

TSingleInstance::~TSingleInstance() {
    Server_.reset();  // removes the socket while the lock is still held
    if (Lock_ >= 0) close(Lock_);
}

std::optional<QString> TSingleInstance::PrivateFolder() {
    const auto Fits = [](const QString& Folder) {
        return Folder.toUtf8().size() + SocketNameLength <=
               static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
    };
    if (const QString Runtime = AbsoluteFromEnvironment("XDG_RUNTIME_DIR"); !Runtime.isEmpty()) {
        const QString Folder = Runtime + QStringLiteral("/clackwise");
        if (Fits(Folder) && MakePrivate(Runtime, Folder)) return Folder;
    }
    QString Temp = AbsoluteFromEnvironment("TMPDIR");
    if (Temp.isEmpty()) Temp = QStringLiteral("/tmp");
    const QString TempFolder = Temp + QStringLiteral("/clackwise-%1").arg(geteuid());
    if (Fits(TempFolder) && MakePrivate(Temp, TempFolder)) return TempFolder;
    // Another user may have taken the name in a shared temporary folder.
    QString Cache = AbsoluteFromEnvironment("XDG_CACHE_HOME");
    if (Cache.isEmpty()) {
        const QString Home = AbsoluteFromEnvironment("HOME");
        if (Home.isEmpty()) return std::nullopt;
        Cache = Home + QStringLiteral("/.cache");
        mkdir(QFile::encodeName(Cache).constData(), 0700);
    }
    const QString CacheFolder = Cache + QStringLiteral("/clackwise");
    if (Fits(CacheFolder) && MakePrivate(Cache, CacheFolder)) return CacheFolder;
    return std::nullopt;
}

QString TSingleInstance::SocketPath(const QString& Private, const QString& Folder) {
    // A digest of the path fits any path into a socket's name.
    const QByteArray Digest =
        QCryptographicHash::hash(Folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return Private + QLatin1Char('/') + QString::fromLatin1(Digest) + QStringLiteral(".socket");
}

TSingleInstance::TClaim TSingleInstance::Claim(const QString& Folder) {
    const QString Real = QDir(Folder).canonicalPath();
    if (Real.isEmpty()) {
        Say("cannot tell where this folder is, so another Clackwise may use it too:", Folder);
        return TClaim::Unguarded;
    }
    const std::optional<QString> Private = PrivateFolder();
    if (!Private) {
        Say("has no folder of this user's own for its lock (XDG_RUNTIME_DIR, /tmp or ~/.cache), "
            "so another Clackwise may use this folder too:",
            Real);
        return TClaim::Unguarded;
    }
    const QString Socket = SocketPath(*Private, Real);
    const QString LockName = Socket.chopped(QStringLiteral(".socket").size()) + ".lock";
    Lock_ = open(QFile::encodeName(LockName).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (Lock_ < 0) {
        Say("cannot make its lock file, so another Clackwise may use this folder too:", Real);
        return TClaim::Unguarded;
    }
    // The lock decides who holds the folder; the socket only carries the
    // request. A holder that died left its lock free and perhaps its socket.
    for (int Attempt = 0; Attempt < HolderAttempts; ++Attempt) {
        if (flock(Lock_, LOCK_EX | LOCK_NB) == 0) {
            QLocalServer::removeServer(Socket);
            auto Server = std::make_unique<QLocalServer>();
            if (!Server->listen(Socket)) {
                Say("cannot listen for later starts, so another Clackwise may use this folder too:",
                    Real);
                return TClaim::Unguarded;
            }
            Server_ = std::move(Server);
            connect(Server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::Answer);
            return TClaim::First;
        }
        if (errno != EWOULDBLOCK) break;
        QLocalSocket Holder;
        Holder.connectToServer(Socket);
        if (Holder.waitForConnected(1000)) {
            if (!PeerIsThisUser(Holder)) break;
            Holder.write(ShowRequest);
            Holder.waitForBytesWritten(1000);
            QByteArray Reply;
            while (!Reply.endsWith('\n') && Holder.waitForReadyRead(ReplyWaitMs))
                Reply += Holder.readAll();
            if (Reply == ShownReply) {
                Say("already running in", Real);
                return TClaim::HandedOver;
            }
            Say("the instance already running here does not answer; running anyway in", Real);
            return TClaim::Unguarded;
        }
        QThread::msleep(HolderRetryMs);  // the holder is between its lock and its socket
    }
    Say("cannot reach the instance that holds this folder; running anyway in", Real);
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
