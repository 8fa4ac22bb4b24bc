#pragma once

#include <memory>

#include <QString>

#include "platform/SingleInstance.h"
#include "store/StoreLock.h"

// The locks the main program takes before it creates its window: one copy per user
// (a second copy asks the first to come forward) and one copy per program folder,
// whoever runs it, so that no two copies write one store.
struct TProgramLocks
{
    enum class TOutcome
    {
        Run,        // both locks are held: start
        RaiseOther, // the user's own copy runs: it was asked to come forward; end quietly
        StoreInUse, // another copy (another user, another session) has this folder's store
        CannotLock  // the store cannot be locked: it is not opened
    };

    TOutcome Outcome = TOutcome::Run;
    // What the user is told for StoreInUse and CannotLock (UTF-8).
    QString Message;
    std::unique_ptr<TSingleInstance> Instance;
    std::unique_ptr<TStoreLock> Store;
};

// Takes both locks. The user's lock may be unavailable (no usable folder, or something
// other than a file in its place): the store lock alone then keeps the store safe.
TProgramLocks AcquireProgramLocks(const QString& instanceLockPath, const QString& programFolder);
