#include "platform/LockFile.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A probe (IsHeld) holds a shared lock for an instant; a taker that meets only such
// locks tries again, this often, before it gives up.
constexpr int ProbeRetries = 40;
constexpr auto ProbeRetryPause = std::chrono::milliseconds(5);

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "フォルダ";
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISLNK(mode)) return "シンボリックリンク";
    if (S_ISSOCK(mode)) return "ソケット";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "デバイス";
    return "ファイル以外のもの";
}

std::string NotAFileText(const std::string& path, const char* kind)
{
    return path + " はファイルではありません（" + kind + "）。取り除いてください。";
}

int OpenNoWait(const std::string& path, int flags)
{
    return ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
}

std::string HolderText()
{
    std::string text = std::to_string(::getpid()) + "\n" + program_invocation_short_name + "\n";
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) text += host;
    return text + "\n";
}

} // namespace

TLockFile::TLockFile(std::string path) : FPath(std::move(path)) {}

TLockFile::~TLockFile()
{
    Release();
}

void TLockFile::Release()
{
    // Closing the only descriptor lets go of the flock. The file stays for the next taker.
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

TLockFile::TResult TLockFile::TryAcquire()
{
    if (FFd >= 0) return TResult::Acquired;
    FProblem.clear();
    bool writable = true;
    int fd = OpenNoWait(FPath, O_RDWR | O_CREAT);
    // Another user's lock file: a descriptor for reading locks it as well.
    if (fd < 0 && errno == EACCES) {
        writable = false;
        fd = OpenNoWait(FPath, O_RDONLY);
    }
    if (fd < 0) {
        const int error = errno;
        struct stat st
        {
        };
        if ((error == ELOOP || error == EISDIR || error == ENXIO || error == EWOULDBLOCK) &&
            ::lstat(FPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            struct stat target
            {
            };
            FProblem = NotAFileText(FPath, S_ISLNK(st.st_mode) && ::stat(FPath.c_str(), &target) != 0
                                               ? "リンク先のないシンボリックリンク"
                                               : KindOf(st.st_mode));
            return TResult::NotAFile;
        }
        FProblem = FPath + ": " + std::strerror(error);
        return TResult::Unavailable;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        FProblem = NotAFileText(FPath, KindOf(st.st_mode));
        ::close(fd);
        return TResult::NotAFile;
    }
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        // Held for good, or only probed: a probe's shared lock lets another shared one in.
        const bool probed = errno == EWOULDBLOCK && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        if (!probed || attempt == ProbeRetries) {
            if (probed) ::flock(fd, LOCK_UN);
            ::close(fd);
            return TResult::HeldByOther;
        }
        ::flock(fd, LOCK_UN);
        std::this_thread::sleep_for(ProbeRetryPause);
    }
    if (writable) {
        const std::string holder = HolderText();
        if (::ftruncate(fd, 0) == 0) {
            // For messages only: a lock whose text could not be written is held all the same.
            [[maybe_unused]] const ssize_t written = ::pwrite(fd, holder.data(), holder.size(), 0);
        }
    }
    FFd = fd;
    return TResult::Acquired;
}

bool TLockFile::IsHeld(const std::string& path)
{
    const int fd = OpenNoWait(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st
    {
    };
    bool held = false;
    // A shared lock, so that two probes never see each other as the holder.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
