#include "store/StoreFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/UnitGeneral.h"

namespace {

[[noreturn]] void RaiseErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Entries per block of an image; a block is split when it doubles.
constexpr std::size_t BlockEntries = 4096;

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

void SyncFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return;
        RaiseErrno("cannot open " + path);
    }
    const int r = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    if (r != 0) throw std::system_error(e, std::generic_category(), "cannot sync " + path);
}

void SyncFolderOf(const std::string& path)
{
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return; // a folder that cannot be opened has nothing of ours to sync
    ::fsync(fd);
    ::close(fd);
}

namespace {

// Writes a file's new content beside it through write(fd, offset), syncs it, renames it
// over the file and syncs the folder.
void ReplaceDurably(const std::string& path, const std::string& tmp,
                    const std::function<void(int fd, const std::string& tmp)>& write)
{
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) RaiseErrno("cannot create " + tmp);
    try {
        write(fd, tmp);
        if (::fsync(fd) != 0) RaiseErrno("cannot write " + tmp);
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw std::system_error(e, std::generic_category(), "cannot replace " + path);
    }
    SyncFolderOf(path);
}

} // namespace

void WriteFileDurably(const std::string& path, std::string_view bytes, const std::string& temp)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    ReplaceDurably(path, temp.empty() ? path + ".tmp" : temp,
                   [&](int fd, const std::string& tmp) { WriteAll(fd, bytes.data(), bytes.size(), 0, tmp); });
}

// ---------------------------------------------------------------------------------------
// Data files of an import

namespace {
// Gathered bytes of one file written in one go once they pass this size.
constexpr std::size_t GatherBytes = 4 << 20;
} // namespace

void TDataFileWriter::Open(const std::string& path, std::size_t width)
{
    Close();
    if (!FFile.Open(path, true)) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        EnsureFileExists(path);
        if (!FFile.Open(path, true))
            throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), "cannot open " + path);
    }
    FWidth = width;
    FSize = FFile.Size();
    FBase = AppendOffset();
    FTail.clear();
}

void TDataFileWriter::Close()
{
    if (!FFile.IsOpen()) return;
    Flush();
    FFile.Close();
    FSize = FBase = 0;
}

void TDataFileWriter::WriteAt(std::int64_t offset, const char* data, std::size_t n)
{
    const std::int64_t end = FBase + static_cast<std::int64_t>(FTail.size());
    if (offset == end) {
        FTail.append(data, n);
    } else if (offset >= FBase && offset < end) {
        const std::size_t at = static_cast<std::size_t>(offset - FBase);
        if (at + n > FTail.size()) FTail.resize(at + n);
        std::memcpy(FTail.data() + at, data, n);
    } else {
        // Before the gathered bytes the file is current; a write past them puts them first.
        if (offset + static_cast<std::int64_t>(n) > FBase) Flush();
        if (FBeforeWrite && *FBeforeWrite) (*FBeforeWrite)();
        FFile.WriteAt(offset, data, n);
        if (FTail.empty()) FBase = std::max(FBase, offset + static_cast<std::int64_t>(n));
    }
    FSize = std::max(FSize, offset + static_cast<std::int64_t>(n));
    if (FTail.size() >= GatherBytes) Flush();
}

bool TDataFileWriter::ReadAt(std::int64_t offset, char* data, std::size_t n)
{
    const std::int64_t end = offset + static_cast<std::int64_t>(n);
    if (offset >= FBase && end <= FBase + static_cast<std::int64_t>(FTail.size())) {
        std::memcpy(data, FTail.data() + (offset - FBase), n);
        return true;
    }
    if (end > FBase) Flush();
    return FFile.ReadAt(offset, data, n) == n;
}

void TDataFileWriter::Flush()
{
    if (FTail.empty()) return;
    if (FBeforeWrite && *FBeforeWrite) (*FBeforeWrite)();
    FFile.WriteAt(FBase, FTail.data(), FTail.size());
    FBase += static_cast<std::int64_t>(FTail.size());
    FTail.clear();
}

void TDataFileWriter::Sync()
{
    Flush();
    FFile.Sync();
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
    FWritten.insert(path);
    FOpen.emplace_front(path, std::move(writer));
    Evict();
    return *FOpen.front().second;
}

void TDataFileSet::Evict()
{
    while (FOpen.size() > FMaxOpen) {
        FOpen.back().second->Close();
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

void TDataFileSet::Sync()
{
    Flush();
    std::set<std::string> folders;
    for (auto& [path, w] : FOpen)
        w->Sync();
    for (const std::string& path : FWritten) {
        bool open = false;
        for (auto& [p, w] : FOpen)
            open = open || p == path;
        if (!open) SyncFile(path);
        folders.insert(std::filesystem::path(path).parent_path().string());
    }
    for (const std::string& folder : folders)
        SyncFolderOf(folder + "/.");
    FWritten.clear();
    for (auto& [path, w] : FOpen)
        FWritten.insert(path); // still open: later writes are synced next time
}

void TDataFileSet::CloseAll()
{
    while (!FOpen.empty()) {
        FOpen.front().second->Close();
        FOpen.pop_front();
    }
}

// Blocks of whole entries with the number of the first entry of each block.
struct TIndexFile::TImage
{
    std::size_t Width;
    std::vector<std::vector<char>> Blocks;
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
        return Blocks[b].data() + static_cast<std::size_t>(n - Starts[b]) * Width;
    }

    char* At(std::int64_t n) { return const_cast<char*>(static_cast<const TImage*>(this)->At(n)); }

    void Insert(std::int64_t pos, const char* entry)
    {
        if (Blocks.empty()) {
            Blocks.emplace_back();
            Starts.push_back(0);
        }
        // An entry at the very end goes to the last block.
        std::size_t b = pos >= Count ? Blocks.size() - 1 : BlockOf(pos);
        std::vector<char>& blk = Blocks[b];
        std::size_t at = static_cast<std::size_t>(pos - Starts[b]) * Width;
        blk.insert(blk.begin() + static_cast<std::ptrdiff_t>(at), entry, entry + Width);
        ++Count;
        for (std::size_t i = b + 1; i < Starts.size(); ++i)
            ++Starts[i];
        if (blk.size() >= 2 * BlockEntries * Width) {
            std::size_t half = BlockEntries * Width;
            std::vector<char> tail(blk.begin() + static_cast<std::ptrdiff_t>(half), blk.end());
            blk.resize(half);
            Blocks.insert(Blocks.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(tail));
            Starts.insert(Starts.begin() + static_cast<std::ptrdiff_t>(b + 1), Starts[b] + BlockEntries);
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
    if (bytes > 0) {
        void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, FFile.Handle(), 0);
        // Without a mapping the reads go to the file, as they always may.
        if (p == MAP_FAILED) return;
        ::madvise(p, bytes, MADV_RANDOM);
        FMapped = static_cast<const char*>(p);
    }
    FMappedBytes = bytes;
    FHasMap = true;
}

void TIndexFile::Unmap()
{
    if (FMapped) ::munmap(const_cast<char*>(FMapped), FMappedBytes);
    FMapped = nullptr;
    FMappedBytes = 0;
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
    if (FHasMap) return static_cast<std::int64_t>(FMappedBytes / FWidth);
    return FFile.IsOpen() ? FFile.Count(FWidth) : 0;
}

const char* TIndexFile::Entry(std::int64_t n)
{
    if (n < 0) return nullptr;
    if (FImage) return n < FImage->Count ? FImage->At(n) : nullptr;
    if (FHasMap)
        return static_cast<std::size_t>(n) < FMappedBytes / FWidth ? FMapped + static_cast<std::size_t>(n) * FWidth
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
    std::int64_t count = FFile.Count(FWidth);
    const std::size_t blockBytes = BlockEntries * FWidth;
    for (std::int64_t first = 0; first < count; first += static_cast<std::int64_t>(BlockEntries)) {
        std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(BlockEntries), count - first);
        std::vector<char> blk(static_cast<std::size_t>(n) * FWidth);
        if (FFile.ReadAt(first * static_cast<std::int64_t>(FWidth), blk.data(), blk.size()) != blk.size())
            throw std::system_error(std::make_error_code(std::errc::io_error), "short read of " + FFile.Path());
        blk.reserve(blockBytes * 2);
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
    std::memcpy(FImage->At(pos), entry.data(), FWidth);
    FDirty = true;
}

void TIndexFile::Flush()
{
    if (!FImage || !FDirty || !FFile.IsOpen()) return;
    const std::string path = FFile.Path();
    ReplaceDurably(path, path + ".tmp", [&](int fd, const std::string& tmp) {
        std::int64_t offset = 0;
        for (const std::vector<char>& blk : FImage->Blocks) {
            WriteAll(fd, blk.data(), blk.size(), offset, tmp);
            offset += static_cast<std::int64_t>(blk.size());
        }
    });
    FFile.Open(path, true);
    Map();
    FDirty = false;
}

void TIndexFile::DiscardImage()
{
    FImage.reset();
    FDirty = false;
}
