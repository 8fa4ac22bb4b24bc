#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray RaiseMessage = QByteArrayLiteral("raise\n");
// A request is one short line; anything longer is not ours.
constexpr qint64 MaxRequestSize = 64;

std::unique_ptr<QLockFile> MakeLock(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path);
    // The program runs for hours: a lock is stale only when its process is gone.
    lock->setStaleLockTime(0);
    return lock;
}

// QLockFile takes over the lock of a process that is gone, but not a lock file cut off
// before its contents were written (whose it is cannot be read), which would keep every
// copy out for good. The holder of a lock keeps an flock on its file while it lives: a
// plain file at the lock's name that nobody holds so is stale, whatever it says, and is
// removed. False when there is none, or it is held, or it cannot be told.
bool RemoveUnheldLockFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened
    {
    }, named{};
    bool removed = false;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(name.constData(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

bool TryLock(QLockFile& lock, const QString& path)
{
    if (lock.tryLock(0)) return true;
    return lock.error() == QLockFile::LockFailedError && RemoveUnheldLockFile(path) && lock.tryLock(0);
}

} // namespace

TSingleInstance::TSingleInstance(const QString& lockPath, QObject* parent) : QObject(parent), FLockPath(lockPath) {}

TSingleInstance::~TSingleInstance()
{
    if (FServer) FServer->close();
    if (FLock && FOwner) FLock->unlock();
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
        if (::lstat(folder.toLocal8Bit().constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
            (st.st_mode & 077) != 0)
            return TAcquireResult::Unavailable;
    } else {
        QDir().mkpath(folder);
    }
    FLock = MakeLock(FLockPath);
    if (!TryLock(*FLock, FLockPath)) {
        TAcquireResult result =
            FLock->error() == QLockFile::LockFailedError ? TAcquireResult::HeldByOther : TAcquireResult::Unavailable;
        FLock.reset();
        return result;
    }
    FOwner = true;

    // We hold the lock, so a socket file left behind belongs to a copy that died.
    const QString name = ServerNameFor(FLockPath);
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
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > MaxRequestSize) {
                socket->abort();
                return;
            }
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
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return sent;
}

bool TSingleInstance::IsRunning(const QString& lockPath)
{
    auto lock = MakeLock(lockPath);
    if (TryLock(*lock, lockPath)) {
        lock->unlock();
        return false;
    }
    return lock->error() == QLockFile::LockFailedError;
}

TStoreLock::TStoreLock(const QString& programFolder) : FLockPath(LockPathFor(programFolder)) {}

TStoreLock::~TStoreLock()
{
    if (FLock && FOwner) FLock->unlock();
}

QString TStoreLock::LockPathFor(const QString& programFolder)
{
    return QDir(programFolder).absoluteFilePath(QStringLiteral("HOOFVIEW.lock"));
}

TSingleInstance::TAcquireResult TStoreLock::TryAcquire()
{
    using R = TSingleInstance::TAcquireResult;
    if (FOwner) return R::Acquired;
    FLock = MakeLock(FLockPath);
    if (!TryLock(*FLock, FLockPath)) {
        const R result = FLock->error() == QLockFile::LockFailedError ? R::HeldByOther : R::Unavailable;
        FLock.reset();
        return result;
    }
    FOwner = true;
    return R::Acquired;
}

bool TStoreLock::IsHeld(const QString& programFolder)
{
    return TSingleInstance::IsRunning(LockPathFor(programFolder));
}
