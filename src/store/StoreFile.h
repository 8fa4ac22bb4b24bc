#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/UnitRecordTeigi.h"
#include "platform/RunHooks.h"

// Files of the store. Offsets, sizes and counts are 64-bit. Reads and writes name
// their offset (pread/pwrite), so a search never depends on where a handle stood,
// and a stream position is kept only for callers that read one item after another.
class TStoreFile
{
public:
    TStoreFile() = default;
    ~TStoreFile();
    TStoreFile(const TStoreFile&) = delete;
    TStoreFile& operator=(const TStoreFile&) = delete;

    // Opens an existing file; false when it does not exist, std::system_error on
    // any other failure.
    bool Open(const std::string& path, bool write);
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    const std::string& Path() const { return FPath; }

    std::int64_t Size() const;
    // Reads up to n bytes at the offset; gives the number read (short at the end).
    std::size_t ReadAt(std::int64_t offset, char* buf, std::size_t n) const;
    void WriteAt(std::int64_t offset, const char* buf, std::size_t n);
    // Whole items of the given width; a partial tail is not counted.
    std::int64_t Count(std::size_t width) const { return width ? Size() / static_cast<std::int64_t>(width) : 0; }

    // Stream use: position, then read or write on from there.
    void Seek(std::int64_t position) { FPosition = position; }
    std::int64_t Position() const { return FPosition; }
    std::size_t Read(char* buf, std::size_t n);
    void Write(const char* buf, std::size_t n);

private:
    int FFd = -1;
    std::string FPath;
    std::int64_t FPosition = 0;
};

// Byte-string comparison of an item's key with a key: unsigned bytes, a prefix first.
inline int CompareBytes(const char* a, std::size_t na, std::string_view b)
{
    std::size_t n = na < b.size() ? na : b.size();
    int c = n ? std::memcmp(a, b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return na < b.size() ? -1 : (na > b.size() ? 1 : 0);
}

// Result of a binary search: on a hit, Found with the hit's position; otherwise the
// lower bound (the greater of lo and hi) as the insertion position.
struct TProbeResult
{
    bool Found = false;
    std::int64_t Pos = 0;
};

// The store's binary search: midpoint (lo + hi) / 2 with halves rounded to the even
// integer, one item read per probe, the yield hook before each probe. read(mid)
// gives the item or nullptr on a short read, which ends the search; cmp(item) gives
// the item's order against the key (<0 smaller, 0 equal, >0 greater).
template <class ReadItem, class Compare>
TProbeResult BinarySearch(std::int64_t count, const TRunHooks* hooks, ReadItem&& read, Compare&& cmp)
{
    std::int64_t lo = 0, hi = count - 1;
    while (hi >= lo) {
        if (hooks) hooks->Yield();
        std::int64_t sum = lo + hi;
        std::int64_t mid = sum / 2;
        if ((sum & 1) && (mid & 1)) ++mid;
        const char* item = read(mid);
        if (!item) break;
        int c = cmp(item);
        if (c == 0) return {true, mid};
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return {false, lo > hi ? lo : hi};
}

// An index file of fixed-width entries. Reads go to the file, one entry per probe,
// until the first change: then the file's entries are held as an in-memory image
// (blocks, so an insertion moves a few kilobytes, not the whole tail) and every
// later read and change uses it until Flush writes the image back through a
// temporary file and a rename. The bytes on disk are those of inserting and
// rewriting entry by entry.
class TIndexFile
{
public:
    explicit TIndexFile(std::size_t width);
    ~TIndexFile();
    TIndexFile(const TIndexFile&) = delete;
    TIndexFile& operator=(const TIndexFile&) = delete;

    // Creates the file empty when missing and opens it; an image of an earlier
    // file is written back first. Raises std::system_error on failure.
    void Open(const std::string& path);
    // Writes a changed image back and closes.
    void Close();
    bool IsOpen() const { return FFile.IsOpen(); }
    std::size_t Width() const { return FWidth; }
    const std::string& Path() const { return FFile.Path(); }

    std::int64_t Count() const;
    // The entry at n, or nullptr past the end; valid until the next call.
    const char* Entry(std::int64_t n);
    // Copies entry n (Width bytes) into out; false past the end.
    bool ReadEntry(std::int64_t n, std::string& out);

    void Insert(std::int64_t pos, std::string_view entry);
    void Overwrite(std::int64_t pos, std::string_view entry);
    // Holds the entries in memory from now on (done by the first change).
    void LoadImage();
    bool HasImage() const { return FImage != nullptr; }
    bool IsDirty() const { return FDirty; }
    // Writes a changed image back (temporary file and rename) and reopens the file.
    void Flush();
    // Drops the image without writing (after a failed load, for instance).
    void DiscardImage();

    // The raw file. While an image holds changes, the file lags behind it.
    TStoreFile& Stream() { return FFile; }

private:
    struct TImage;
    std::size_t FWidth;
    TStoreFile FFile;
    std::unique_ptr<TImage> FImage;
    bool FDirty = false;
    std::string FEntry;
};
