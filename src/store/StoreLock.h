#pragma once

#include <string>

#include "platform/LockFile.h"

inline constexpr const char* StoreInUseMessage = "このフォルダのデータは他のHooflineが使用中のため、起動できません。";
inline constexpr const char* CannotLockMessage = "データフォルダをロックできないため、起動できません。";

// Guards the store of one program folder, whoever writes it: the main program, the
// import tool and the updater each hold it for as long as they run, so that two
// copies started by different users, or with different runtime folders, never write
// one store. "HOOFVIEW.lock" in the program folder.
class TStoreLock
{
public:
    explicit TStoreLock(const std::string& programFolder);

    static std::string LockPathFor(const std::string& programFolder);
    TLockFile::TResult TryAcquire();
    bool IsOwner() const { return FLock.IsOwner(); }
    // After a failed TryAcquire: what the programs tell the user (UTF-8, lines ended by
    // CR LF): in use by another, or why the lock cannot be taken.
    std::string Message() const;
    // Why the lock cannot be taken (empty while another holds it).
    const std::string& Problem() const { return FLock.Problem(); }
    // Whether a program holds the store of that folder at this moment.
    static bool IsHeld(const std::string& programFolder);

private:
    std::string FFolder;
    TLockFile FLock;
    TLockFile::TResult FLast = TLockFile::TResult::Acquired;
};
