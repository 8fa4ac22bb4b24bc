/*
 * Derives one lock file path from a program folder and remembers the latest attempt in FLast, from
 * which Message picks its text; before TryAcquire has run, Message is empty.
 */
#include "store/StoreLock.h"

TStoreLock::TStoreLock(const std::string& programFolder) : FFolder(programFolder), FLock(LockPathFor(programFolder)) {}

std::string TStoreLock::LockPathFor(const std::string& programFolder)
{
    if (programFolder.empty()) return "HOOFVIEW.lock";
    std::string folder = programFolder;
    // "data//" and "data" must give the same lock path, or two programs could each hold one; a
    // lone "/" stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/HOOFVIEW.lock";
}

TLockFile::TResult TStoreLock::TryAcquire()
{
    FLast = FLock.TryAcquire();
    return FLast;
}

std::string TStoreLock::Message() const
{
    switch (FLast) {
    case TLockFile::TResult::Acquired:
        return {};
    case TLockFile::TResult::HeldByOther:
        return std::string(StoreInUseMessage) + "\r\n" + FFolder;
    case TLockFile::TResult::NotAFile:
    case TLockFile::TResult::Unavailable:
        break;
    }
    return std::string(CannotLockMessage) + "\r\n" + Problem();
}

bool TStoreLock::IsHeld(const std::string& programFolder)
{
    return TLockFile::IsHeld(LockPathFor(programFolder));
}
