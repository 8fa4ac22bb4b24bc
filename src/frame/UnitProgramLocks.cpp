/*
 * Decides whether this copy may start, taking the per-user lock first and the folder's store lock
 * second. On success both lock objects move into the result, so the caller must keep it for as
 * long as the program runs.
 */
#include "frame/UnitProgramLocks.h"

TProgramLocks AcquireProgramLocks(const QString& instanceLockPath, const QString& programFolder)
{
    using R = TSingleInstance::TAcquireResult;
    auto instance = std::make_unique<TSingleInstance>(instanceLockPath);
    TProgramLocks locks;
    // Only HeldByOther ends the start here; with any other result the store lock decides.
    if (instance->TryAcquire() == R::HeldByOther) {
        instance->AskRunningToRaise();
        locks.Outcome = TProgramLocks::TOutcome::RaiseOther;
        return locks;
    }
    locks.Store = std::make_unique<TStoreLock>(programFolder.toStdString());
    switch (locks.Store->TryAcquire()) {
    case TLockFile::TResult::Acquired:
        // A copy that does not run must not keep its user's lock either.
        locks.Instance = std::move(instance);
        return locks;
    case TLockFile::TResult::HeldByOther:
        locks.Outcome = TProgramLocks::TOutcome::StoreInUse;
        break;
    case TLockFile::TResult::NotAFile:
    case TLockFile::TResult::Unavailable:
        locks.Outcome = TProgramLocks::TOutcome::CannotLock;
        break;
    }
    locks.Message = QString::fromStdString(locks.Store->Message());
    return locks;
}
