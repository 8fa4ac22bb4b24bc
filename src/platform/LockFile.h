#pragma once

#include <string>

// A lock between processes: an flock on a plain file that is never removed. Creating
// the file and locking it are two steps, so a file removed by its last holder could be
// made anew and locked by one taker while another still locks the old one: both would
// hold. Left in place, every taker locks the one file, and exactly one wins. The holder
// writes its process number and program name into it, for messages only: whether the
// lock is held is what flock says, never what the file says.
class TLockFile
{
public:
    enum class TResult
    {
        Acquired,    // this process holds the lock
        HeldByOther, // another process holds it
        NotAFile,    // something else stands at the name (folder, FIFO, link, device, ...)
        Unavailable  // the file cannot be made or opened (folder missing, no right)
    };

    explicit TLockFile(std::string path);
    ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    // Never waits: neither for the holder nor on what stands at the name (opened
    // without following a link and without blocking).
    TResult TryAcquire();
    bool IsOwner() const { return FFd >= 0; }
    // Lets go; the file stays.
    void Release();
    const std::string& Path() const { return FPath; }
    // After a failed TryAcquire other than HeldByOther: what is in the way (UTF-8),
    // naming the path and, for NotAFile, what stands there.
    const std::string& Problem() const { return FProblem; }

    // Whether a process holds the lock at this moment. Nothing is created, and what
    // is no plain file is held by nobody.
    static bool IsHeld(const std::string& path);

private:
    std::string FPath;
    std::string FProblem;
    int FFd = -1;
};
