#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "platform/LockFile.h"

class QLocalServer;

// One running copy of the main program per user session: a lock file says whether a
// copy runs, and a local socket beside it lets a second copy ask the first to raise
// its main window. The updater asks the same lock.
class TSingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class TAcquireResult
    {
        Acquired,    // this process is the running copy
        HeldByOther, // another copy runs
        Unavailable  // the lock cannot be made (folder missing or not writable)
    };

    explicit TSingleInstance(const QString& lockPath = DefaultLockPath(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // "Hoofline.lock" in the user's runtime folder; without one, in a folder of the
    // user's own below the temporary folder (owner-only, refused when someone else
    // owns it), never in the folder all users share.
    static QString DefaultLockPath();
    // That folder of the user's own: "hoofline-<uid>" in the temporary folder.
    static QString FallbackFolder();
    // The socket that belongs to a lock file.
    static QString ServerNameFor(const QString& lockPath);

    // Takes the lock and, on success, listens for raise requests. The lock is held
    // until the object goes; a copy that died holds nothing, so its file is taken over.
    // Something other than a plain file at the lock's name makes it Unavailable.
    TAcquireResult TryAcquire();
    bool IsOwner() const { return FOwner; }

    // As a second copy: asks the running copy to raise its main window. False when
    // nobody answered (for instance while the running copy is still starting).
    bool AskRunningToRaise(int timeoutMs = 2000) const;

    // Whether a copy holds the lock at this moment.
    static bool IsRunning(const QString& lockPath = DefaultLockPath());

signals:
    void RaiseRequested();

private:
    void OnNewConnection();

    QString FLockPath;
    std::unique_ptr<TLockFile> FLock;
    QLocalServer* FServer = nullptr;
    bool FOwner = false;
};
