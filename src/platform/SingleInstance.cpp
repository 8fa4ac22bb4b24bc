/*
 * Lets one copy run per lock path and lets later copies ask it to come forward. TryAcquire
 * prepares the folder, takes the lock and then listens on a socket whose name is derived from the
 * lock path. A copy that finds the lock held calls AskRunningToRaise, which sends one line there;
 * OnNewConnection reads it in the running copy and emits RaiseRequested. The lock alone decides
 * who runs; the socket only carries the request.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The line break is part of the message: the receiver waits for a whole line and compares it with
// this.
const QByteArray RaiseMessage = QByteArrayLiteral("raise\n");
// A request is one short line; anything longer is not ours.
constexpr qint64 MaxRequestSize = 64;

} // namespace

TSingleInstance::TSingleInstance(const QString& lockPath, QObject* parent) : QObject(parent), FLockPath(lockPath) {}

TSingleInstance::~TSingleInstance()
{
    // Closed here, while FLock is still held: members go before QObject deletes its children, so
    // the server would otherwise outlive the lock and could remove the socket of a new copy.
    if (FServer) FServer->close();
}

QString TSingleInstance::FallbackFolder()
{
    return QDir::tempPath() + QStringLiteral("/hoofline-") + QString::number(::getuid());
}

QString TSingleInstance::DefaultLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = FallbackFolder();
    return dir + QStringLiteral("/Hoofline.lock");
}

QString TSingleInstance::ServerNameFor(const QString& lockPath)
{
    QFileInfo info(lockPath);
    // "/run/user/1000/Hoofline.lock" gives "/run/user/1000/Hoofline.socket". Both copies must
    // start from the same lock path to meet.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".socket");
}

TSingleInstance::TAcquireResult TSingleInstance::TryAcquire()
{
    if (FOwner) return TAcquireResult::Acquired;
    const QString folder = QFileInfo(FLockPath).absolutePath();
    if (folder == FallbackFolder()) {
        // In the shared temporary folder anyone could have made it first: it must be
        // our own folder, closed to others.
        ::mkdir(folder.toLocal8Bit().constData(), S_IRWXU);
        struct stat st
        {
        };
        // The mkdir result is not needed, as this checks whatever now stands there. lstat does not
        // follow a link, so a link to a folder is refused; so is mode 0755, since 0755 & 077 is
        // 055.
        if (::lstat(folder.toLocal8Bit().constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
            (st.st_mode & 077) != 0)
            return TAcquireResult::Unavailable;
    } else {
        QDir().mkpath(folder);
    }
    FLock = std::make_unique<TLockFile>(QFile::encodeName(FLockPath).toStdString());
    if (const TLockFile::TResult taken = FLock->TryAcquire(); taken != TLockFile::TResult::Acquired) {
        const bool held = taken == TLockFile::TResult::HeldByOther;
        FLock.reset();
        return held ? TAcquireResult::HeldByOther : TAcquireResult::Unavailable;
    }
    FOwner = true;

    // We hold the lock, so a socket file left behind belongs to a copy that died.
    const QString name = ServerNameFor(FLockPath);
    // Only after the lock is taken: earlier, this would cut off a live copy's socket.
    QLocalServer::removeServer(name);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
    // Without the socket the program still runs; a second copy then ends silently.
    FServer->listen(name);
    return TAcquireResult::Acquired;
}

void TSingleInstance::OnNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > MaxRequestSize) {
                socket->abort();
                return;
            }
            // A part such as "rai" stays buffered until the next readyRead brings the rest.
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine(MaxRequestSize);
            socket->disconnectFromServer();
            if (line == RaiseMessage) emit RaiseRequested();
        });
    }
}

bool TSingleInstance::AskRunningToRaise(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(ServerNameFor(FLockPath));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(RaiseMessage);
    // True means the bytes were written, not that the window was raised. The timeout applies to
    // each wait, so three waits of 2000 ms may take 6 seconds.
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return sent;
}

bool TSingleInstance::IsRunning(const QString& lockPath)
{
    return TLockFile::IsHeld(QFile::encodeName(lockPath).toStdString());
}
