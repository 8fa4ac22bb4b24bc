#include "store/RbtreeFileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "store/StoreFile.h"
#include "store/UnitFolders.h"

namespace {

std::uint64_t& BudgetValue()
{
    static std::uint64_t budget = std::uint64_t(1) << 30;
    return budget;
}

constexpr std::size_t IoBufferSize = 4 << 20;
// The write buffer of a writer without a kept one: enough to make writes large.
constexpr std::size_t OwnWriteBufferSize = 1 << 20;
constexpr std::size_t HugePage = 2 << 20;

[[noreturn]] void ThrowIo(const char* what, const std::string& path)
{
    throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

} // namespace

std::uint64_t SortMemoryBudget()
{
    return BudgetValue();
}

void SetSortMemoryBudget(std::uint64_t bytes)
{
    BudgetValue() = bytes;
}

std::int64_t StoreFileSize(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return -1;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

bool StoreFileExists(const std::string& path)
{
    return StoreFileSize(path) >= 0;
}

namespace {

// Reads the whole file into the room that room(size) gives; the bytes read (fewer when
// the file shrank meanwhile).
template <class Room> std::size_t ReadWholeInto(const std::string& path, Room&& room)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowIo("cannot open", path);
    struct FdGuard
    {
        int fd;
        ~FdGuard() { ::close(fd); }
    } guard{fd};
    // A folder "seeks" to a huge end on some file systems: only a plain file has a size.
    struct stat st;
    if (::fstat(fd, &st) != 0) ThrowIo("cannot stat", path);
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        ThrowIo("not a plain file:", path);
    }
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0 || ::lseek(fd, 0, SEEK_SET) < 0) ThrowIo("cannot seek", path);
    const std::size_t want = static_cast<std::size_t>(size);
    char* data = room(want);
    std::size_t done = 0;
    while (done < want) {
        ssize_t r = ::read(fd, data + done, want - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            ThrowIo("cannot read", path);
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

} // namespace

void ReadWholeFile(const std::string& path, std::vector<char>& out)
{
    out.resize(ReadWholeInto(path, [&](std::size_t size) {
        out.resize(size);
        return out.data();
    }));
}

TSortBuffer::~TSortBuffer()
{
    Release();
}

void TSortBuffer::Release()
{
    if (FData) ::munmap(FData, FCapacity);
    FData = nullptr;
    FSize = FCapacity = 0;
}

void TSortBuffer::Map(std::size_t bytes)
{
    const std::size_t capacity = (bytes + HugePage - 1) / HugePage * HugePage;
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Fewer faults and page-table entries for a buffer of many megabytes; only a hint.
    ::madvise(p, capacity, MADV_HUGEPAGE);
    FData = static_cast<char*>(p);
    FCapacity = capacity;
}

void TSortBuffer::Reserve(std::size_t bytes)
{
    FSize = 0;
    if (bytes <= FCapacity) return;
    Release();
    Map(bytes);
}

char* TSortBuffer::Append(std::size_t n)
{
    if (FCapacity - FSize < n) {
        char* old = FData;
        const std::size_t oldCapacity = FCapacity;
        Map(std::max(FSize + n, 2 * FCapacity));
        if (old) {
            std::memcpy(FData, old, FSize);
            ::munmap(old, oldCapacity);
        }
    }
    char* at = FData + FSize;
    FSize += n;
    return at;
}

void TSortBuffer::ReadFile(const std::string& path)
{
    FSize = ReadWholeInto(path, [this](std::size_t size) {
        Reserve(size);
        return FData;
    });
}

TBlockReader::TBlockReader(const std::string& path) : FPath(path)
{
    FFile = std::fopen(path.c_str(), "rb");
    if (!FFile) ThrowIo("cannot open", path);
    std::setvbuf(FFile, nullptr, _IOFBF, IoBufferSize);
}

TBlockReader::~TBlockReader()
{
    if (FFile) std::fclose(FFile);
}

std::size_t TBlockReader::Read(char* buf, std::size_t n)
{
    std::size_t r = std::fread(buf, 1, n, FFile);
    if (r < n && std::ferror(FFile)) ThrowIo("cannot read", FPath);
    FPos += static_cast<std::int64_t>(r);
    return r;
}

std::size_t TBlockReader::ReadAt(char* buf, std::size_t n, std::int64_t pos)
{
    // Seeking only when the next record does not follow keeps sorted runs sequential.
    if (pos != FPos) {
        if (fseeko(FFile, static_cast<off_t>(pos), SEEK_SET) != 0) ThrowIo("cannot seek", FPath);
        FPos = pos;
    }
    return Read(buf, n);
}

TReplacingWriter::TReplacingWriter(const std::string& target, const std::string& temp, TSortBuffer* buffer)
    : FTarget(target), FTemp(temp.empty() ? target + ".sort" : temp)
{
    CreateFoldersDurably(std::filesystem::path(FTarget).parent_path().string());
    // Created new under its name: a leftover there (a link, a FIFO) is never written through.
    const int fd = CreateTemporary(FTemp);
    if (fd < 0 || !(FFile = ::fdopen(fd, "wb"))) {
        if (fd >= 0) ::close(fd);
        ThrowIo("cannot create", FTemp);
    }
    // stdio ignores the size asked for when it allocates the buffer itself: without a
    // buffer of our own every few kilobytes would be one write.
    char* data;
    std::size_t size;
    if (buffer) {
        if (buffer->Capacity() < IoBufferSize) buffer->Reserve(IoBufferSize);
        data = buffer->Data();
        size = IoBufferSize;
    } else {
        FOwnBuffer.reset(new char[OwnWriteBufferSize]);
        data = FOwnBuffer.get();
        size = OwnWriteBufferSize;
    }
    std::setvbuf(FFile, data, _IOFBF, size);
}

TReplacingWriter::~TReplacingWriter()
{
    if (FFile) std::fclose(FFile);
    if (!FDone) {
        std::error_code ec;
        std::filesystem::remove(FTemp, ec);
    }
}

void TReplacingWriter::Write(const char* data, std::size_t n)
{
    // One writer per stream: the stream's lock per small block is pure cost.
    if (n && ::fwrite_unlocked(data, 1, n, FFile) != n) ThrowIo("cannot write", FTemp);
    FWritten += n;
}

void TReplacingWriter::WriteGather(const struct iovec* parts, int count)
{
    if (count <= 0) return;
    if (std::fflush(FFile) != 0) ThrowIo("cannot write", FTemp);
    const int fd = fileno(FFile);
    std::vector<struct iovec> rest(parts, parts + count);
    struct iovec* at = rest.data();
    int left = count;
    while (left > 0) {
        ssize_t r = ::writev(fd, at, left);
        if (r < 0) {
            if (errno == EINTR) continue;
            ThrowIo("cannot write", FTemp);
        }
        FWritten += static_cast<std::uint64_t>(r);
        // A short write: skip what went out and go on from there.
        auto done = static_cast<std::size_t>(r);
        while (left > 0 && done >= at->iov_len) {
            done -= at->iov_len;
            ++at;
            --left;
        }
        if (left > 0) {
            at->iov_base = static_cast<char*>(at->iov_base) + done;
            at->iov_len -= done;
        }
    }
}

void TReplacingWriter::Close()
{
    if (!FFile) return;
    // The caller renames the file in place itself: its bytes must be on disk first.
    bool ok = std::fflush(FFile) == 0 && ::fsync(fileno(FFile)) == 0;
    ok = std::fclose(FFile) == 0 && ok;
    FFile = nullptr;
    FDone = true;
    if (!ok) ThrowIo("cannot write", FTemp);
}

void TReplacingWriter::Commit()
{
    if (std::fflush(FFile) != 0 || ::fsync(fileno(FFile)) != 0) ThrowIo("cannot write", FTemp);
    int rc = std::fclose(FFile);
    FFile = nullptr;
    if (rc != 0) ThrowIo("cannot write", FTemp);
    ReplaceStoreFile(FTemp, FTarget);
    FDone = true;
}

void ReplaceStoreFile(const std::string& from, const std::string& to)
{
    DropKeptMapping(to);
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) throw std::runtime_error("cannot rename " + from + " to " + to + ": " + ec.message());
    SyncFolderOf(to);
}
