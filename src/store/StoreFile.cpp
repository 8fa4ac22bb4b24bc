#include "store/StoreFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "platform/IniFile.h"
#include "store/UnitFolders.h"

namespace {

[[noreturn]] void RaiseErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Entries per block of an image; a block is split when it doubles.
constexpr std::size_t BlockEntries = 1024;
// Entries a block takes in while its file entries stay in the mapping; one more and
// the block is copied into memory.
constexpr std::size_t MaxAddedPerBlock = 64;
// Unchanged runs of an index at least this long are copied from file to file by the
// kernel; shorter ones are written from the mapping with the changed entries around them.
constexpr std::size_t KernelCopyBytes = 64 * 1024;

void WriteAll(int fd, const char* buf, std::size_t n, std::int64_t offset, const std::string& path)
{
    while (n > 0) {
        ssize_t w = ::pwrite(fd, buf, n, offset);
        if (w < 0) {
            if (errno == EINTR) continue;
            RaiseErrno("cannot write " + path);
        }
        buf += w;
        n -= static_cast<std::size_t>(w);
        offset += w;
    }
}

// Pieces joined in one write (at most MaxVector).
constexpr std::size_t MaxVector = 512;

void WriteVector(int fd, const std::vector<iovec>& pieces, std::int64_t offset, std::size_t total,
                 const std::string& path)
{
    if (pieces.empty()) return;
    ssize_t w;
    do
        w = ::pwritev(fd, pieces.data(), static_cast<int>(pieces.size()), offset);
    while (w < 0 && errno == EINTR);
    if (w < 0) RaiseErrno("cannot write " + path);
    if (static_cast<std::size_t>(w) == total) return;
    // A short write: the rest piece by piece.
    std::size_t skip = static_cast<std::size_t>(w);
    for (const iovec& piece : pieces) {
        const std::size_t n = piece.iov_len;
        if (skip >= n) {
            skip -= n;
        } else {
            WriteAll(fd, static_cast<const char*>(piece.iov_base) + skip, n - skip,
                     offset + static_cast<std::int64_t>(w), path);
            w += static_cast<ssize_t>(n - skip);
            skip = 0;
        }
    }
}

// Pieces written one after another from an offset, joined into few writes.
class TGatheredWrite
{
public:
    TGatheredWrite(int fd, std::int64_t offset, const std::string& path) : FFd(fd), FOffset(offset), FPath(path) {}

    void Add(const char* bytes, std::size_t n)
    {
        if (n == 0) return;
        if (FPieces.size() == MaxVector) Write();
        FPieces.push_back({const_cast<char*>(bytes), n});
        FBytes += n;
    }
    // Writes what was added; the next pieces follow it.
    void Write()
    {
        WriteVector(FFd, FPieces, FOffset, FBytes, FPath);
        FOffset += static_cast<std::int64_t>(FBytes);
        FPieces.clear();
        FBytes = 0;
    }
    // Where the next piece goes once the added ones are written.
    std::int64_t End() const { return FOffset + static_cast<std::int64_t>(FBytes); }
    // Notes bytes written past the added ones by other means.
    void Skip(std::size_t n)
    {
        Write();
        FOffset += static_cast<std::int64_t>(n);
    }

private:
    int FFd;
    std::int64_t FOffset;
    const std::string& FPath;
    std::vector<iovec> FPieces;
    std::size_t FBytes = 0;
};

// Copies bytes of one file into another at the given offsets in the kernel; where the
// file system cannot, writes them from the mapped source.
void CopyRange(int from, std::int64_t fromOffset, int to, std::int64_t toOffset, std::size_t n, const char* mapped,
               const std::string& path)
{
    loff_t in = fromOffset, out = toOffset;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t c = ::copy_file_range(from, &in, to, &out, n - done, 0);
        if (c < 0 && errno == EINTR) continue;
        if (c <= 0) break;
        done += static_cast<std::size_t>(c);
    }
    if (done < n) WriteAll(to, mapped + done, n - done, toOffset + static_cast<std::int64_t>(done), path);
}

} // namespace

TStoreFile::~TStoreFile()
{
    Close();
}

bool TStoreFile::Open(const std::string& path, bool write)
{
    Close();
    int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        RaiseErrno("cannot open " + path);
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    FFd = fd;
    FPath = path;
    FPosition = 0;
    return true;
}

void TStoreFile::Close()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    FPath.clear();
    FPosition = 0;
}

std::int64_t TStoreFile::Size() const
{
    if (FFd < 0) return 0;
    struct stat st;
    if (::fstat(FFd, &st) != 0) RaiseErrno("cannot measure " + FPath);
    return static_cast<std::int64_t>(st.st_size);
}

std::size_t TStoreFile::ReadAt(std::int64_t offset, char* buf, std::size_t n) const
{
    if (FFd < 0) throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), "file not open");
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(FFd, buf + done, n - done, offset + static_cast<std::int64_t>(done));
        if (r < 0) {
            if (errno == EINTR) continue;
            RaiseErrno("cannot read " + FPath);
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

std::size_t TStoreFile::ReadVector(std::int64_t offset, std::span<const iovec> pieces) const
{
    if (FFd < 0) throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), "file not open");
    std::size_t done = 0;
    while (!pieces.empty()) {
        const int count = static_cast<int>(std::min<std::size_t>(pieces.size(), IOV_MAX));
        ssize_t r = ::preadv(FFd, pieces.data(), count, offset + static_cast<std::int64_t>(done));
        if (r < 0) {
            if (errno == EINTR) continue;
            RaiseErrno("cannot read " + FPath);
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
        // Whole pieces read are passed; a piece read in part is finished on its own.
        std::size_t got = static_cast<std::size_t>(r);
        while (!pieces.empty() && got >= pieces.front().iov_len) {
            got -= pieces.front().iov_len;
            pieces = pieces.subspan(1);
        }
        if (got > 0) {
            const iovec& piece = pieces.front();
            const std::size_t rest = piece.iov_len - got;
            const std::size_t more =
                ReadAt(offset + static_cast<std::int64_t>(done), static_cast<char*>(piece.iov_base) + got, rest);
            done += more;
            if (more < rest) break;
            pieces = pieces.subspan(1);
        }
    }
    return done;
}

void TStoreFile::WriteAt(std::int64_t offset, const char* buf, std::size_t n)
{
    if (FFd < 0) throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), "file not open");
    WriteAll(FFd, buf, n, offset, FPath);
}

std::size_t TStoreFile::Read(char* buf, std::size_t n)
{
    std::size_t r = ReadAt(FPosition, buf, n);
    FPosition += static_cast<std::int64_t>(r);
    return r;
}

void TStoreFile::Write(const char* buf, std::size_t n)
{
    WriteAt(FPosition, buf, n);
    FPosition += static_cast<std::int64_t>(n);
}

void TStoreFile::Sync()
{
    if (FFd >= 0 && ::fsync(FFd) != 0) RaiseErrno("cannot sync " + FPath);
}

void WritePiecesAt(int fd, const std::vector<std::string_view>& pieces, std::int64_t offset, const std::string& path)
{
    TGatheredWrite out(fd, offset, path);
    for (std::string_view piece : pieces)
        out.Add(piece.data(), piece.size());
    out.Write();
}

namespace {

std::function<bool(const std::string&)>& SyncFailureHook()
{
    static std::function<bool(const std::string&)> hook;
    return hook;
}

// 0 or the error of the sync.
int SyncHandle(int fd, const std::string& name)
{
    if (SyncFailureHook() && SyncFailureHook()(name)) return EIO;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Syncs waiting together are joined by the file system; more threads than this add
// nothing but their start.
constexpr std::size_t SyncThreads = 4;

// The errors of syncing each file (0 where it succeeded), a few files at a time.
std::vector<int> SyncEach(const std::vector<int>& files, const std::vector<std::string>& names)
{
    std::vector<int> errors(files.size(), 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < files.size();)
            errors[i] = SyncHandle(files[i], names[i]);
    };
    std::vector<std::thread> helpers;
    const std::size_t extra = std::min(SyncThreads, files.size()) - (files.empty() ? 0 : 1);
    for (std::size_t t = 0; t < extra; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // this thread does the rest
        }
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    return errors;
}

} // namespace

void SetSyncFailureForTesting(std::function<bool(const std::string& name)> hook)
{
    SyncFailureHook() = std::move(hook);
}

void StartWriteback(int fd)
{
    // A hint: pages it leaves behind are written by the sync, which reports any error.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void SyncFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return;
        RaiseErrno("cannot open " + path);
    }
    const int e = SyncHandle(fd, path);
    ::close(fd);
    if (e != 0) throw TSyncError(e, "cannot sync " + path, path);
}

void CutFile(const std::string& path, std::int64_t bytes)
{
    DropKeptMapping(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) RaiseErrno("cannot open " + path);
    if (::ftruncate(fd, bytes) != 0) {
        const int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), "cannot cut " + path);
    }
    const int e = SyncHandle(fd, path);
    ::close(fd);
    if (e != 0) throw TSyncError(e, "cannot sync " + path, path);
}

void SyncTogether(const std::vector<int>& files, const std::vector<std::string>& names)
{
    const std::vector<int> errors = SyncEach(files, names);
    for (std::size_t i = 0; i < errors.size(); ++i)
        if (errors[i] != 0) throw TSyncError(errors[i], "cannot sync " + names[i], names[i]);
}

void SyncFolderOf(const std::string& path)
{
    SyncFoldersOf({path});
}

void SyncFoldersOf(const std::vector<std::string>& paths)
{
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        std::string folder = std::filesystem::path(path).parent_path().string();
        if (folder.empty()) folder = ".";
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    }
    std::vector<int> fds;
    std::vector<std::string> names;
    auto release = [&] {
        for (int fd : fds)
            ::close(fd);
    };
    for (const std::string& folder : folders) {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue; // removed: nothing of ours left to sync there
            const int e = errno;
            release();
            throw TSyncError(e, "cannot open folder " + folder, folder);
        }
        fds.push_back(fd);
        names.push_back(folder);
    }
    const std::vector<int> errors = SyncEach(fds, names);
    release();
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (errors[i] == 0) continue;
        if (errors[i] == EINVAL) {
            // The file system cannot sync a folder: its renames are as durable as it makes them.
            static std::once_flag told;
            std::call_once(told, [&] {
                if (ErrorLog) ErrorLog->WriteLog("folder syncs are not supported here: " + names[i]);
            });
            continue;
        }
        throw TSyncError(errors[i], "cannot sync folder " + names[i], names[i]);
    }
}

TFileSystemSync::TFileSystemSync(const std::string& folder) : FFolder(folder)
{
    FFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFd < 0) RaiseErrno("cannot open folder " + folder);
    struct stat st = {};
    if (::fstat(FFd, &st) != 0) {
        const int e = errno;
        ::close(FFd);
        throw std::system_error(e, std::generic_category(), "cannot open folder " + folder);
    }
    FDevice = st.st_dev;
}

TFileSystemSync::~TFileSystemSync()
{
    ::close(FFd);
}

bool TFileSystemSync::Covers(int fd) const
{
    struct stat st = {};
    return ::fstat(fd, &st) == 0 && st.st_dev == FDevice;
}

void TFileSystemSync::Sync(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (SyncFailureHook() && SyncFailureHook()(name)) throw TSyncError(EIO, "cannot sync " + name, name);
    if (SyncFailureHook() && SyncFailureHook()(FFolder)) throw TSyncError(EIO, "cannot sync " + FFolder, FFolder);
    if (::syncfs(FFd) != 0) throw TSyncError(errno, "cannot sync the file system of " + FFolder, FFolder);
}

// ---------------------------------------------------------------------------------------
// Side files

namespace {

std::string KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Sets aside what stands at path (of the kind given) and says so in the log.
void SetAsideNonFile(const std::string& path, const std::string& what, TSideFile& side)
{
    side.State = TSideFile::SetAside;
    side.What = what;
    side.KeptAs = SetAsideFile(path);
    side.Notice = path + " is " + what + ", not a file; " +
                  (side.KeptAs.empty() ? std::string("it could not be moved aside and was not used")
                                       : "set aside as " + side.KeptAs + " and not used");
    if (ErrorLog) ErrorLog->WriteErrorQuiet(0, "SideFile", side.Notice, std::string());
}

} // namespace

std::string SetAsideFile(const std::string& path)
{
    for (int n = 0; n < 1000; ++n) {
        const std::string kept = path + ".rejected" + (n == 0 ? std::string() : "." + std::to_string(n));
        struct stat st;
        if (::lstat(kept.c_str(), &st) == 0 || errno != ENOENT) continue;
        if (::rename(path.c_str(), kept.c_str()) != 0) return {};
        try {
            SyncFolderOf(path);
        } catch (const std::exception&) {
            // out of the way for this run; a power cut may bring it back, to be set aside again
        }
        return kept;
    }
    return {};
}

int OpenSideFile(const std::string& path, TSideFile& side)
{
    side = TSideFile{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        struct stat st;
        if (e == ENOENT && ::lstat(path.c_str(), &st) != 0) return -1;
        // A link (ELOOP), or a name in the way whose open failed: judged by what it is.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            SetAsideNonFile(path, KindOf(st.st_mode), side);
            return -1;
        }
        side.State = TSideFile::NotRead;
        side.Notice = "cannot open " + path + ": " + std::generic_category().message(e);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        side.State = TSideFile::NotRead;
        side.Notice = "cannot read " + path + ": " + std::generic_category().message(e);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        SetAsideNonFile(path, KindOf(st.st_mode), side);
        return -1;
    }
    // Reads of a regular file wait as they always do.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    side.State = TSideFile::Read;
    return fd;
}

TSideFile ReadSideFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    TSideFile side;
    const int fd = OpenSideFile(path, side);
    if (fd < 0) return side;
    const TReadOutcome read = ReadWholeFd(fd, bytes);
    const int e = errno;
    ::close(fd);
    if (read != TReadOutcome::Read) {
        side.State = TSideFile::NotRead;
        side.Notice = "cannot read " + path + ": " + std::generic_category().message(e);
    }
    return side;
}

std::string ClearSideFilePlace(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    TSideFile side;
    SetAsideNonFile(path, KindOf(st.st_mode), side);
    return side.Notice;
}

int OpenSideFileForAppend(const std::string& path, bool& created, std::string* notice)
{
    const std::string cleared = ClearSideFilePlace(path);
    if (notice) *notice = cleared;
    struct stat st;
    created = ::lstat(path.c_str(), &st) != 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) RaiseErrno("cannot open " + path);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::system_error(EINVAL, std::generic_category(), path + " is not a file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string ClearLeftoverTemporary(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        RaiseErrno("cannot look at " + path);
    }
    if (!S_ISREG(st.st_mode)) return ClearSideFilePlace(path);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) RaiseErrno("cannot remove " + path);
    return "temporary file of an unfinished commit removed: " + path;
}

int CreateTemporary(const std::string& tmp, int mode)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A leftover of a cut-off run goes, whatever it is: a link is removed, not followed.
        if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
            struct stat st;
            if (::lstat(tmp.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ClearSideFilePlace(tmp);
        }
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

TReplaceGroup::~TReplaceGroup()
{
    Abandon(0);
}

void TReplaceGroup::Discard(TItem& item)
{
    if (item.Fd >= 0) ::close(item.Fd);
    item.Fd = -1;
    if (!item.Tmp.empty()) ::unlink(item.Tmp.c_str());
    item.Tmp.clear();
}

void TReplaceGroup::Abandon(std::size_t from)
{
    for (std::size_t i = from; i < FItems.size(); ++i)
        Discard(FItems[i]);
}

void TReplaceGroup::Add(const std::string& path, const std::string& tmp, const TWrite& write)
{
    // A folder in the file's place would fail the rename at the commit, every time.
    if (struct stat st; ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ClearSideFilePlace(path);
    int fd = CreateTemporary(tmp);
    if (fd < 0) RaiseErrno("cannot create " + tmp);
    FItems.push_back({path, tmp, fd});
    try {
        write(fd, tmp);
        // The disk takes this file while the next ones are written.
        StartWriteback(fd);
    } catch (...) {
        Abandon(FItems.size() - 1);
        FItems.pop_back();
        throw;
    }
}

bool TReplaceGroup::Withdraw(const std::string& path)
{
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Path != path) continue;
        Discard(FItems[i]);
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

void TReplaceGroup::AddBytes(const std::string& path, std::string_view bytes, const std::string& temp)
{
    Add(path, temp.empty() ? path + ".tmp" : temp,
        [&](int fd, const std::string& tmp) { WriteAll(fd, bytes.data(), bytes.size(), 0, tmp); });
}

void TReplaceGroup::Commit()
{
    Prepare();
    Rename();
}

std::vector<TReplaceGroup::TRename> TReplaceGroup::Renames() const
{
    std::vector<TRename> out;
    for (const TItem& item : FItems)
        out.push_back({item.Path, item.Tmp});
    return out;
}

void TReplaceGroup::Prepare()
{
    std::vector<int> fds;
    std::vector<std::string> names;
    for (const TItem& item : FItems) {
        if (item.Fd < 0) continue;
        fds.push_back(item.Fd);
        names.push_back(item.Tmp);
    }
    const std::vector<int> errors = SyncEach(fds, names);
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (errors[i] == 0) continue;
        const std::string what = "cannot write " + names[i];
        std::string path;
        for (const TItem& item : FItems)
            if (item.Tmp == names[i]) path = item.Path;
        Abandon(0);
        FItems.clear();
        throw TSyncError(errors[i], what, path);
    }
    for (TItem& item : FItems) {
        if (item.Fd >= 0) ::close(item.Fd);
        item.Fd = -1;
    }
}

void TReplaceGroup::Rename(bool journaled)
{
    Prepare(); // a no-op once prepared
    std::vector<std::string> renamed;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        TItem& item = FItems[i];
        DropKeptMapping(item.Path);
        if (::rename(item.Tmp.c_str(), item.Path.c_str()) != 0) {
            const int e = errno;
            const std::string path = item.Path;
            // Before the first rename the caller drops its journal, then the temporaries
            // go with the group; after it they are what the journal still names.
            if (!journaled) Abandon(i);
            if (!journaled || FRenamed > 0) FItems.clear();
            SyncFoldersOf(renamed);
            throw TSyncError(e, "cannot replace " + path, path);
        }
        item.Tmp.clear();
        renamed.push_back(item.Path);
        ++FRenamed;
    }
    FItems.clear();
    SyncFoldersOf(renamed);
}

void WriteFileDurably(const std::string& path, std::string_view bytes, const std::string& temp)
{
    CreateFoldersDurably(std::filesystem::path(path).parent_path().string());
    TReplaceGroup group;
    group.AddBytes(path, bytes, temp);
    group.Commit();
}

// ---------------------------------------------------------------------------------------
// Data files of an import

namespace {
// Appended bytes of one file written in one go once they pass this size. Small on
// purpose: a set-up keeps dozens of files open, and megabytes gathered per file would be
// memory touched for the first time (a page fault per page) and copied again by the
// kernel from far outside the processor's caches; a system call per 256 KB costs little.
constexpr std::size_t GatherBytes = 256 << 10;
// Rewrites of stored records gathered per file before they are written out: a small
// buffer, reused all along, where a large one would touch megabytes of fresh memory.
constexpr std::size_t PatchBytes = 256 << 10;

// Gathering buffers of closed writers, kept for the process's next writers: memory
// touched for the first time costs a page fault per page, and an import's writers
// would otherwise fault in megabytes of it every run.
class TSpareBuffers
{
public:
    TSpareBuffers(std::size_t capacity, std::size_t count) : FCapacity(capacity), FCount(count) {}

    // A buffer of the pool's capacity, empty.
    void Take(std::string& buffer, std::size_t n)
    {
        if (buffer.capacity() >= FCapacity) return;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (!FBuffers.empty()) {
                buffer.swap(FBuffers.back());
                FBuffers.pop_back();
                buffer.clear();
            }
        }
        buffer.reserve(FCapacity + n);
    }
    void Give(std::string& buffer)
    {
        if (buffer.capacity() < FCapacity) return;
        std::lock_guard<std::mutex> lock(FMutex);
        if (FBuffers.size() >= FCount) return;
        FBuffers.emplace_back().swap(buffer);
        FBuffers.back().clear();
    }

private:
    const std::size_t FCapacity, FCount;
    std::mutex FMutex;
    std::vector<std::string> FBuffers;
};

// Never destroyed: writers may close while the process ends.
TSpareBuffers& SpareTails()
{
    static TSpareBuffers* spares = new TSpareBuffers(GatherBytes, 16);
    return *spares;
}
TSpareBuffers& SparePatches()
{
    static TSpareBuffers* spares = new TSpareBuffers(PatchBytes, 64);
    return *spares;
}

// Spans of files read by the writers of this thread, shared by them all: a few buffers
// touched once serve every file (a writer is used by one thread at a time). A span
// belongs to one opening of one writer, named by a number never given twice.
struct TSharedSpan
{
    std::uint64_t Owner = 0;
    std::int64_t At = -1;  // a multiple of the span size
    std::size_t Bytes = 0; // fewer than the span size at the end of the file
    std::uint64_t Used = 0;
    std::unique_ptr<char[]> Data;
};
constexpr std::size_t SharedSpanCount = 8;
struct TSpanArena
{
    TSharedSpan Spans[SharedSpanCount];
    std::uint64_t Clock = 0;
};
TSpanArena& Spans()
{
    thread_local TSpanArena arena;
    return arena;
}
std::atomic<std::uint64_t> NextSpanOwner{1};

} // namespace

void TDataFileWriter::Open(const std::string& path, std::size_t width)
{
    Close();
    if (!FFile.Open(path, true)) {
        CreateFoldersDurably(std::filesystem::path(path).parent_path().string());
        EnsureFileExists(path);
        if (!FFile.Open(path, true))
            throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), "cannot open " + path);
    }
    FWidth = width;
    FSize = FFile.Size();
    FBase = AppendOffset();
    FTail.clear();
    DropSpans();
    FUnsynced = true; // a file just made needs its folder synced
}

void TDataFileWriter::Close()
{
    if (!FFile.IsOpen()) return;
    Flush();
    FFile.Close();
    FSize = FBase = 0;
    DropSpans();
    SpareTails().Give(FTail);
    SparePatches().Give(FPatchBytes);
}

void TDataFileWriter::DropSpans()
{
    // A new owner number: the spans of the old one are never served again.
    FSpanOwner = NextSpanOwner.fetch_add(1);
    FLastMiss = -1;
}

void TDataFileWriter::WriteFile(std::int64_t offset, const char* data, std::size_t n)
{
    try {
        FFile.WriteAt(offset, data, n);
    } catch (...) {
        DropSpans(); // the file may hold part of the bytes
        throw;
    }
    NoteWritten(offset, data, n);
}

void TDataFileWriter::NoteWritten(std::int64_t offset, const char* data, std::size_t n)
{
    const std::int64_t end = offset + static_cast<std::int64_t>(n);
    for (TSharedSpan& span : Spans().Spans) {
        if (span.Owner != FSpanOwner) continue;
        // Bytes past what a span holds (the file grew) are never served from it.
        const std::int64_t from = std::max(offset, span.At);
        const std::int64_t to = std::min(end, span.At + static_cast<std::int64_t>(span.Bytes));
        if (from < to)
            std::memcpy(span.Data.get() + (from - span.At), data + (from - offset),
                        static_cast<std::size_t>(to - from));
    }
}

bool TDataFileWriter::ReadStored(std::int64_t offset, char* data, std::size_t n)
{
    const std::int64_t first = offset / static_cast<std::int64_t>(SpanBytes) * static_cast<std::int64_t>(SpanBytes);
    const std::int64_t end = offset + static_cast<std::int64_t>(n);
    if (end > first + static_cast<std::int64_t>(SpanBytes)) return FFile.ReadAt(offset, data, n) == n;
    TSpanArena& arena = Spans();
    TSharedSpan* oldest = &arena.Spans[0];
    for (TSharedSpan& span : arena.Spans) {
        if (span.Owner == FSpanOwner && span.At == first && end <= first + static_cast<std::int64_t>(span.Bytes)) {
            std::memcpy(data, span.Data.get() + (offset - first), n);
            span.Used = ++arena.Clock;
            return true;
        }
        if (span.Used < oldest->Used) oldest = &span;
    }
    // A span is read only when the last read that none served lay close by: scattered
    // reads stay single records.
    const bool close = FLastMiss >= 0 && std::abs(offset - FLastMiss) < static_cast<std::int64_t>(SpanBytes);
    FLastMiss = offset;
    if (!close) return FFile.ReadAt(offset, data, n) == n;
    TSharedSpan& span = *oldest;
    if (!span.Data) span.Data.reset(new char[SpanBytes]);
    span.Owner = 0;
    span.At = -1;
    span.Bytes = FFile.ReadAt(first, span.Data.get(), SpanBytes);
    span.Owner = FSpanOwner;
    span.At = first;
    span.Used = ++arena.Clock;
    if (end > first + static_cast<std::int64_t>(span.Bytes)) return false;
    std::memcpy(data, span.Data.get() + (offset - first), n);
    return true;
}

void TDataFileWriter::WriteAt(std::int64_t offset, const char* data, std::size_t n)
{
    FUnsynced = true;
    const std::int64_t end = FBase + static_cast<std::int64_t>(FTail.size());
    if (offset == end) {
        // One buffer for the writer's life: growing it would copy and fault in new pages.
        if (FTail.size() + n > FTail.capacity()) SpareTails().Take(FTail, n);
        FTail.append(data, n);
    } else if (offset >= FBase && offset < end) {
        const std::size_t at = static_cast<std::size_t>(offset - FBase);
        if (at + n > FTail.size()) FTail.resize(at + n);
        std::memcpy(FTail.data() + at, data, n);
    } else if (offset >= 0 && offset + static_cast<std::int64_t>(n) <= FBase) {
        Patch(offset, data, n);
    } else {
        // A write across the start of the gathered bytes or past their end puts them first.
        Flush();
        if (FBeforeWrite && *FBeforeWrite) (*FBeforeWrite)();
        WriteFile(offset, data, n);
        FBase = std::max(FBase, offset + static_cast<std::int64_t>(n));
    }
    FSize = std::max(FSize, offset + static_cast<std::int64_t>(n));
    if (PendingBytes() >= GatherBytes) Flush();
}

void TDataFileWriter::Patch(std::int64_t offset, const char* data, std::size_t n)
{
    const std::int64_t end = offset + static_cast<std::int64_t>(n);
    auto it = FPatches.lower_bound(offset);
    if (it != FPatches.end() && it->first == offset && it->second.Size == n) {
        std::memcpy(FPatchBytes.data() + it->second.At, data, n); // the same record again
        return;
    }
    const bool overlapsNext = it != FPatches.end() && it->first < end;
    const bool overlapsPrevious =
        it != FPatches.begin() && std::prev(it)->first + static_cast<std::int64_t>(std::prev(it)->second.Size) > offset;
    // Records are rewritten whole: a write over part of another is written out first.
    if (overlapsNext || overlapsPrevious) WritePatches();
    if (FPatchBytes.size() + n > PatchBytes) WritePatches();
    if (FPatchBytes.size() + n > FPatchBytes.capacity()) SparePatches().Take(FPatchBytes, n);
    FPatches.emplace(offset, TPatch{FPatchBytes.size(), n});
    FPatchBytes.append(data, n);
}

bool TDataFileWriter::ReadAt(std::int64_t offset, char* data, std::size_t n)
{
    const std::int64_t end = offset + static_cast<std::int64_t>(n);
    if (offset >= FBase && end <= FBase + static_cast<std::int64_t>(FTail.size())) {
        std::memcpy(data, FTail.data() + (offset - FBase), n);
        return true;
    }
    if (end > FBase) {
        Flush();
        return ReadStored(offset, data, n);
    }
    // Rewrites not yet written lie over the file's bytes.
    auto it = FPatches.upper_bound(offset);
    if (it != FPatches.begin()) --it;
    const bool covered =
        it != FPatches.end() && it->first <= offset && it->first + static_cast<std::int64_t>(it->second.Size) >= end;
    if (!covered && !ReadStored(offset, data, n)) return false;
    for (; it != FPatches.end() && it->first < end; ++it) {
        const std::int64_t from = std::max(offset, it->first);
        const std::int64_t to = std::min(end, it->first + static_cast<std::int64_t>(it->second.Size));
        if (from < to)
            std::memcpy(data + (from - offset), FPatchBytes.data() + it->second.At + (from - it->first),
                        static_cast<std::size_t>(to - from));
    }
    return true;
}

void TDataFileWriter::WritePatches()
{
    if (FPatches.empty()) return;
    if (FBeforeWrite && *FBeforeWrite) (*FBeforeWrite)();
    // Neighbouring rewrites go out in one write.
    std::vector<iovec> run;
    std::int64_t at = FPatches.begin()->first, bytes = 0;
    auto write = [&] {
        try {
            WriteVector(FFile.Handle(), run, at, static_cast<std::size_t>(bytes), FFile.Path());
        } catch (...) {
            DropSpans(); // the file may hold part of the rewrites
            throw;
        }
        run.clear();
    };
    for (const auto& [offset, patch] : FPatches) {
        if (offset != at + bytes || run.size() == MaxVector) {
            write();
            at = offset;
            bytes = 0;
        }
        run.push_back({FPatchBytes.data() + patch.At, patch.Size});
        bytes += static_cast<std::int64_t>(patch.Size);
    }
    write();
    for (const auto& [offset, patch] : FPatches)
        NoteWritten(offset, FPatchBytes.data() + patch.At, patch.Size);
    FPatches.clear();
    FPatchBytes.clear();
}

void TDataFileWriter::Flush()
{
    WritePatches();
    if (FTail.empty()) return;
    if (FBeforeWrite && *FBeforeWrite) (*FBeforeWrite)();
    WriteFile(FBase, FTail.data(), FTail.size());
    FBase += static_cast<std::int64_t>(FTail.size());
    FTail.clear();
}

void TDataFileWriter::Sync()
{
    Flush();
    FFile.Sync();
    FUnsynced = false;
    // At a commit other writers may take their turn at the file (the pedigree
    // write-back, the sale merge): nothing read before is trusted after it.
    DropSpans();
}

TDataFileSet::~TDataFileSet()
{
    try {
        CloseAll();
    } catch (...) {
        // Close is called explicitly where a failure matters.
    }
}

TDataFileWriter& TDataFileSet::Get(const std::string& path, std::size_t width)
{
    for (auto it = FOpen.begin(); it != FOpen.end(); ++it) {
        if (it->first != path) continue;
        if (it != FOpen.begin()) FOpen.splice(FOpen.begin(), FOpen, it);
        return *FOpen.front().second;
    }
    auto writer = std::make_unique<TDataFileWriter>();
    writer->SetBeforeWrite(&FBeforeWrite);
    writer->Open(path, width);
    FOpen.emplace_front(path, std::move(writer));
    Evict();
    return *FOpen.front().second;
}

void TDataFileSet::Evict()
{
    while (FOpen.size() > FMaxOpen) {
        Release(FOpen.back());
        FOpen.pop_back();
    }
}

std::uint64_t TDataFileSet::PendingBytes() const
{
    std::uint64_t n = 0;
    for (const auto& [path, w] : FOpen)
        n += w->PendingBytes();
    return n;
}

void TDataFileSet::Flush()
{
    for (auto& [path, w] : FOpen)
        w->Flush();
}

void TDataFileSet::StartWriteback()
{
    for (auto& [path, w] : FOpen)
        if (w->IsUnsynced()) ::StartWriteback(w->Handle());
    for (const std::string& path : FWritten) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue; // its sync says what is wrong
        ::StartWriteback(fd);
        ::close(fd);
    }
}

void TDataFileSet::Sync()
{
    Flush();
    // Open files and files closed since the last sync, synced together.
    std::vector<TDataFileWriter*> writers;
    std::vector<int> fds;
    std::vector<std::string> names;
    for (auto& [path, w] : FOpen) {
        if (!w->IsUnsynced()) continue;
        writers.push_back(w.get());
        fds.push_back(w->Handle());
        names.push_back(path);
    }
    struct TClosed
    {
        int Fd;
        std::string Path;
    };
    std::vector<TClosed> closed;
    auto release = [&] {
        for (const TClosed& c : closed)
            ::close(c.Fd);
    };
    for (const std::string& path : FWritten) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue; // removed since (a sort put it elsewhere)
            const int e = errno;
            release();
            throw std::system_error(e, std::generic_category(), "cannot open " + path);
        }
        closed.push_back({fd, path});
        fds.push_back(fd);
        names.push_back(path);
    }
    FSynced.clear();
    for (TDataFileWriter* w : writers)
        FSynced.emplace_back(w->Path(), w->Size());
    for (const TClosed& c : closed) {
        struct stat st
        {
        };
        FSynced.emplace_back(c.Path, ::fstat(c.Fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1);
    }
    const std::vector<int> errors = SyncEach(fds, names);
    release();
    for (std::size_t i = 0; i < writers.size(); ++i)
        if (errors[i] == 0) writers[i]->MarkSynced();
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (errors[i] == 0) continue;
        // What was synced need not be again; the rest waits for the next sync.
        for (std::size_t j = 0; j < closed.size(); ++j)
            if (errors[writers.size() + j] == 0) FWritten.erase(closed[j].Path);
        throw TSyncError(errors[i], "cannot sync " + names[i], names[i]);
    }
    names.insert(names.end(), FWritten.begin(), FWritten.end());
    SyncFoldersOf(names);
    FWritten.clear();
}

void TDataFileSet::Release(std::pair<std::string, std::unique_ptr<TDataFileWriter>>& file)
{
    file.second->Close();
    // Its bytes are on the file now; the next Sync makes them durable.
    if (file.second->IsUnsynced()) FWritten.insert(file.first);
}

void TDataFileSet::CloseAll()
{
    while (!FOpen.empty()) {
        Release(FOpen.front());
        FOpen.pop_front();
    }
}

// Blocks of whole entries with the number of the first entry of each block. A block
// reads the file's mapping until its first change, which copies it into memory: making
// an image costs nothing, and only the blocks an import touches are copied.
struct TIndexFile::TImage
{
    struct TBlock
    {
        // While its file entries stay where the mapping has them: those entries, and
        // the entries inserted among them since, by their place in the block.
        const char* Mapped = nullptr;
        std::vector<std::uint32_t> AddedAt;
        std::vector<char> Added;
        std::size_t Entries = 0;
        std::vector<char> Owned; // the block's entries, once copied out of the mapping

        // The number of entries inserted before place k, and whether k is one of them.
        std::size_t AddedBefore(std::size_t k, bool& added) const
        {
            auto it = std::lower_bound(AddedAt.begin(), AddedAt.end(), static_cast<std::uint32_t>(k));
            added = it != AddedAt.end() && *it == k;
            return static_cast<std::size_t>(it - AddedAt.begin());
        }

        const char* At(std::size_t k, std::size_t width) const
        {
            if (!Mapped) return Owned.data() + k * width;
            bool added = false;
            const std::size_t i = AddedBefore(k, added);
            return added ? Added.data() + i * width : Mapped + (k - i) * width;
        }
    };

    std::size_t Width;
    std::vector<TBlock> Blocks;
    std::vector<std::int64_t> Starts;
    std::int64_t Count = 0;

    explicit TImage(std::size_t width) : Width(width) {}

    std::size_t BlockOf(std::int64_t n) const
    {
        auto it = std::upper_bound(Starts.begin(), Starts.end(), n);
        return static_cast<std::size_t>(it - Starts.begin()) - 1;
    }

    const char* At(std::int64_t n) const
    {
        std::size_t b = BlockOf(n);
        return Blocks[b].At(static_cast<std::size_t>(n - Starts[b]), Width);
    }

    // The block's entries in memory, ready to change.
    std::vector<char>& Own(std::size_t b)
    {
        TBlock& blk = Blocks[b];
        if (!blk.Mapped) return blk.Owned;
        blk.Owned.reserve(2 * BlockEntries * Width);
        std::size_t from = 0; // the next file entry
        for (std::size_t i = 0; i < blk.AddedAt.size(); ++i) {
            const std::size_t upto = blk.AddedAt[i] - i;
            blk.Owned.insert(blk.Owned.end(), blk.Mapped + from * Width, blk.Mapped + upto * Width);
            blk.Owned.insert(blk.Owned.end(), blk.Added.data() + i * Width, blk.Added.data() + (i + 1) * Width);
            from = upto;
        }
        const std::size_t fileEntries = blk.Entries - blk.AddedAt.size();
        blk.Owned.insert(blk.Owned.end(), blk.Mapped + from * Width, blk.Mapped + fileEntries * Width);
        blk.Mapped = nullptr;
        blk.AddedAt = {};
        blk.Added = {};
        return blk.Owned;
    }

    char* Change(std::int64_t n)
    {
        std::size_t b = BlockOf(n);
        const std::size_t k = static_cast<std::size_t>(n - Starts[b]);
        TBlock& blk = Blocks[b];
        if (blk.Mapped) {
            bool added = false;
            const std::size_t i = blk.AddedBefore(k, added);
            if (added) return blk.Added.data() + i * Width;
        }
        return Own(b).data() + k * Width;
    }

    void Insert(std::int64_t pos, const char* entry)
    {
        if (Blocks.empty()) {
            Blocks.emplace_back();
            Starts.push_back(0);
        }
        // An entry at the very end goes to the last block.
        std::size_t b = pos >= Count ? Blocks.size() - 1 : BlockOf(pos);
        const std::size_t k = static_cast<std::size_t>(pos - Starts[b]);
        TBlock& blk = Blocks[b];
        if (blk.Mapped && blk.AddedAt.size() < MaxAddedPerBlock) {
            // A few entries among the mapped ones: the block stays where it is.
            bool added = false;
            const std::size_t i = blk.AddedBefore(k, added);
            for (std::size_t j = i; j < blk.AddedAt.size(); ++j)
                ++blk.AddedAt[j];
            blk.AddedAt.insert(blk.AddedAt.begin() + static_cast<std::ptrdiff_t>(i), static_cast<std::uint32_t>(k));
            blk.Added.insert(blk.Added.begin() + static_cast<std::ptrdiff_t>(i * Width), entry, entry + Width);
        } else {
            std::vector<char>& owned = Own(b);
            owned.insert(owned.begin() + static_cast<std::ptrdiff_t>(k * Width), entry, entry + Width);
        }
        ++blk.Entries;
        ++Count;
        for (std::size_t i = b + 1; i < Starts.size(); ++i)
            ++Starts[i];
        if (blk.Entries >= 2 * BlockEntries) {
            std::vector<char>& whole = blk.Owned;
            std::size_t half = BlockEntries * Width;
            TBlock tail;
            tail.Owned.reserve(2 * half);
            tail.Owned.assign(whole.begin() + static_cast<std::ptrdiff_t>(half), whole.end());
            tail.Entries = blk.Entries - BlockEntries;
            whole.resize(half);
            blk.Entries = BlockEntries;
            Blocks.insert(Blocks.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(tail));
            Starts.insert(Starts.begin() + static_cast<std::ptrdiff_t>(b + 1), Starts[b] + BlockEntries);
        }
    }

    // Calls file(mapped, bytes) for runs of the file's entries in the mapping and
    // memory(bytes, n) for entries held in memory, in the order of the entries.
    template <typename TFile, typename TMemory> void Walk(TFile&& file, TMemory&& memory) const
    {
        for (const TBlock& blk : Blocks) {
            if (!blk.Mapped) {
                memory(blk.Owned.data(), blk.Entries * Width);
                continue;
            }
            std::size_t from = 0;
            for (std::size_t i = 0; i < blk.AddedAt.size(); ++i) {
                const std::size_t upto = blk.AddedAt[i] - i;
                if (upto > from) file(blk.Mapped + from * Width, (upto - from) * Width);
                memory(blk.Added.data() + i * Width, Width);
                from = upto;
            }
            const std::size_t fileEntries = blk.Entries - blk.AddedAt.size();
            if (fileEntries > from) file(blk.Mapped + from * Width, (fileEntries - from) * Width);
        }
    }
};

TIndexFile::TIndexFile(std::size_t width) : FWidth(width), FEntry(width, '\0') {}

TIndexFile::~TIndexFile()
{
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; Close is called explicitly where it matters.
    }
}

void TIndexFile::Open(const std::string& path)
{
    Close();
    EnsureFileExists(path);
    if (!FFile.Open(path, true))
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), "cannot open " + path);
    Map();
}

void TIndexFile::Map()
{
    Unmap();
    const std::int64_t size = FFile.Size();
    const std::size_t bytes = static_cast<std::size_t>(size) / FWidth * FWidth;
    // An empty file maps as no entries; without a mapping the reads go to the file, as
    // they always may.
    FHasMap = bytes == 0 || FView.Map(FFile.Handle(), bytes, TMappedView::TAccess::Random);
}

void TIndexFile::Unmap()
{
    FView.Unmap();
    FHasMap = false;
}

void TIndexFile::Close()
{
    if (FImage && FDirty && FFile.IsOpen()) Flush();
    FImage.reset();
    FDirty = false;
    Unmap();
    FFile.Close();
}

std::int64_t TIndexFile::Count() const
{
    if (FImage) return FImage->Count;
    if (FHasMap) return static_cast<std::int64_t>(FView.Size() / FWidth);
    return FFile.IsOpen() ? FFile.Count(FWidth) : 0;
}

const char* TIndexFile::Entry(std::int64_t n)
{
    if (n < 0) return nullptr;
    if (FImage) return n < FImage->Count ? FImage->At(n) : nullptr;
    if (FHasMap)
        return static_cast<std::size_t>(n) < FView.Size() / FWidth ? FView.Data() + static_cast<std::size_t>(n) * FWidth
                                                                   : nullptr;
    if (!FFile.IsOpen()) return nullptr;
    if (FFile.ReadAt(n * static_cast<std::int64_t>(FWidth), FEntry.data(), FWidth) != FWidth) return nullptr;
    return FEntry.data();
}

bool TIndexFile::ReadEntry(std::int64_t n, std::string& out)
{
    const char* e = Entry(n);
    if (!e) return false;
    out.assign(e, FWidth);
    return true;
}

void TIndexFile::LoadImage()
{
    if (FImage) return;
    auto image = std::make_unique<TImage>(FWidth);
    const std::int64_t count = Count();
    for (std::int64_t first = 0; first < count; first += static_cast<std::int64_t>(BlockEntries)) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(BlockEntries), count - first));
        TImage::TBlock blk;
        blk.Entries = n;
        if (FView.Data()) {
            blk.Mapped = FView.Data() + static_cast<std::size_t>(first) * FWidth;
        } else {
            blk.Owned.resize(n * FWidth);
            if (FFile.ReadAt(first * static_cast<std::int64_t>(FWidth), blk.Owned.data(), blk.Owned.size()) !=
                blk.Owned.size())
                throw std::system_error(std::make_error_code(std::errc::io_error), "short read of " + FFile.Path());
        }
        image->Blocks.push_back(std::move(blk));
        image->Starts.push_back(first);
    }
    image->Count = count;
    FImage = std::move(image);
    FDirty = false;
}

void TIndexFile::Insert(std::int64_t pos, std::string_view entry)
{
    if (entry.size() != FWidth) throw std::invalid_argument("index entry of the wrong width");
    LoadImage();
    pos = std::clamp<std::int64_t>(pos, 0, FImage->Count);
    FImage->Insert(pos, entry.data());
    FDirty = true;
}

void TIndexFile::Overwrite(std::int64_t pos, std::string_view entry)
{
    if (entry.size() != FWidth) throw std::invalid_argument("index entry of the wrong width");
    LoadImage();
    if (pos < 0 || pos >= FImage->Count) throw std::out_of_range("index entry beyond the end");
    std::memcpy(FImage->Change(pos), entry.data(), FWidth);
    FDirty = true;
}

void TIndexFile::Flush()
{
    TReplaceGroup group;
    if (!WriteImage(group)) return;
    group.Commit();
    Reopen();
}

bool TIndexFile::WriteImage(TReplaceGroup& group)
{
    if (!FImage || !FDirty || !FFile.IsOpen()) return false;
    const std::string& path = FFile.Path();
    const int from = FFile.Handle();
    group.Add(path, path + ".tmp", [&](int fd, const std::string& tmp) {
        // Pieces in memory (and short runs of the mapping) are gathered into few
        // writes; long unchanged runs are copied by the kernel, which leaves the
        // mapping's pages untouched.
        TGatheredWrite out(fd, 0, tmp);
        const char* run = nullptr; // the unchanged run seen last, not yet written
        std::size_t runBytes = 0;
        auto endRun = [&] {
            if (runBytes >= KernelCopyBytes) {
                out.Write();
                CopyRange(from, run - FView.Data(), fd, out.End(), runBytes, run, tmp);
                out.Skip(runBytes);
            } else {
                out.Add(run, runBytes);
            }
            runBytes = 0;
        };
        FImage->Walk(
            [&](const char* mapped, std::size_t n) {
                // Runs of neighbouring blocks follow each other in the file.
                if (runBytes > 0 && run + runBytes != mapped) endRun();
                if (runBytes == 0) run = mapped;
                runBytes += n;
            },
            [&](const char* bytes, std::size_t n) {
                endRun();
                out.Add(bytes, n);
            });
        endRun();
        out.Write();
    });
    return true;
}

void TIndexFile::Reopen()
{
    const std::string path = FFile.Path();
    FImage.reset();
    FDirty = false;
    FFile.Open(path, true);
    Map();
    // Later reads and changes go on in an image over the rewritten file.
    LoadImage();
}

void TIndexFile::DiscardImage()
{
    FImage.reset();
    FDirty = false;
}
