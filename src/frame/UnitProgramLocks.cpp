#include "frame/UnitProgramLocks.h"

#include <QDir>

TProgramLocks AcquireStoreLock(const QString& programFolder)
{
    using R = TSingleInstance::TAcquireResult;
    TProgramLocks locks;
    locks.Store = std::make_unique<TStoreLock>(programFolder);
    switch (locks.Store->TryAcquire()) {
    case R::Acquired:
        break;
    case R::HeldByOther:
        locks.Outcome = TProgramLocks::TOutcome::StoreInUse;
        locks.Message = QString::fromUtf8(StoreInUseMessage) + QStringLiteral("\r\n") +
                        QDir::toNativeSeparators(programFolder);
        break;
    case R::Unavailable:
        locks.Outcome = TProgramLocks::TOutcome::CannotLock;
        locks.Message = QString::fromUtf8(CannotLockMessage) + QStringLiteral("\r\n") +
                        TStoreLock::LockPathFor(programFolder);
        break;
    }
    return locks;
}

TProgramLocks AcquireProgramLocks(const QString& instanceLockPath, const QString& programFolder)
{
    using R = TSingleInstance::TAcquireResult;
    auto instance = std::make_unique<TSingleInstance>(instanceLockPath);
    if (instance->TryAcquire() == R::HeldByOther) {
        instance->AskRunningToRaise();
        TProgramLocks locks;
        locks.Outcome = TProgramLocks::TOutcome::RaiseOther;
        return locks;
    }
    TProgramLocks locks = AcquireStoreLock(programFolder);
    // A copy that does not run must not keep its user's lock either.
    if (locks.Outcome == TProgramLocks::TOutcome::Run) locks.Instance = std::move(instance);
    return locks;
}
