#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory_resource>
#include <set>
#include <span>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/uio.h>

#include "store/MappedView.h"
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
    int Handle() const { return FFd; }

    std::int64_t Size() const;
    // Reads up to n bytes at the offset; gives the number read (short at the end).
    std::size_t ReadAt(std::int64_t offset, char* buf, std::size_t n) const;
    // Reads the pieces one after another from the offset on, in few calls; gives the
    // number of bytes read (short at the end).
    std::size_t ReadVector(std::int64_t offset, std::span<const iovec> pieces) const;
    void WriteAt(std::int64_t offset, const char* buf, std::size_t n);
    // Whole items of the given width; a partial tail is not counted.
    std::int64_t Count(std::size_t width) const { return width ? Size() / static_cast<std::int64_t>(width) : 0; }

    // Stream use: position, then read or write on from there.
    void Seek(std::int64_t position) { FPosition = position; }
    std::int64_t Position() const { return FPosition; }
    std::size_t Read(char* buf, std::size_t n);
    void Write(const char* buf, std::size_t n);
    // Makes what was written durable (fsync).
    void Sync();

private:
    int FFd = -1;
    std::string FPath;
    std::int64_t FPosition = 0;
};

// The program's own side files (journals, counts, refuges, counters, stamps) are input
// like any other. Something in a side file's place that is not a regular file (a
// folder, a FIFO, a device, a symbolic link) is never read, waited on or written
// through: it is moved aside under a new name ("<name>.rejected", ".1", ".2", ...) and
// the run goes on as with no such file; the caller tells the user (Notice).
struct TSideFile
{
    enum TState
    {
        Missing,  // nothing there
        Read,     // a regular file, read whole
        SetAside, // not a regular file: moved aside (KeptAs empty when it could not be)
        NotRead   // a regular file whose read failed
    };
    TState State = Missing;
    std::string KeptAs;
    std::string Notice; // UTF-8, for SetAside and NotRead: what was found and done
    // What stands in the place, as a noun: "a folder", "a FIFO" ...
    std::string What;
};
// Reads a side file whole: opened without following a link and without waiting on a
// FIFO or device (O_NOFOLLOW, O_NONBLOCK), read only when it is a regular file.
TSideFile ReadSideFile(const std::string& path, std::string& bytes);
// Opens a side file for reading the same way: a descriptor of the regular file, -1
// when there is none (side.State says why; a non-file is set aside).
int OpenSideFile(const std::string& path, TSideFile& side);
// Moves what stands at path aside ("<path>.rejected", ".1", ...) and syncs its folder;
// gives the new name, empty when it could not be moved.
std::string SetAsideFile(const std::string& path);
// Before a side file is replaced: what stands at path that is not a regular file is set
// aside (a rename onto a folder fails, and nothing may write through a link or a FIFO);
// gives the notice, empty when nothing was in the way.
std::string ClearSideFilePlace(const std::string& path);
// Opens a side file for appending, creating it when missing (created says so): what
// stands there that is not a regular file is set aside first (notice tells of it). Raises
// std::system_error when it cannot be opened.
int OpenSideFileForAppend(const std::string& path, bool& created, std::string* notice = nullptr);
// What a cut-off run left at a temporary's name, once nothing names it any more: a plain
// file is removed; anything else (a folder, a link, a FIFO, a device) is never removed,
// emptied or followed but set aside as a side file is (ClearSideFilePlace). Gives the line
// that tells what was done, empty when nothing stood there. Raises std::system_error when
// a plain file cannot be removed.
std::string ClearLeftoverTemporary(const std::string& path);
// Creates the temporary of a rewrite for writing: whatever a cut-off run left at that
// name (a file, a link, a FIFO, a folder) is removed or set aside first, and the file
// is created new (O_EXCL, O_NOFOLLOW), so nothing is written through what stood there.
int CreateTemporary(const std::string& tmp, int mode = 0644);

// Durability: a file's bytes, and a name change in a folder, reach the disk only once
// synced. Whole-file rewrites go through WriteFileDurably or a temporary file synced,
// renamed and followed by a sync of its folder.
void SyncFile(const std::string& path);
void SyncFolderOf(const std::string& path);
// Cuts the file to the length and syncs it (std::system_error, TSyncError on failure).
void CutFile(const std::string& path, std::int64_t bytes);
// Writes the bytes beside the file, syncs, renames over it and syncs the folder.
void WriteFileDurably(const std::string& path, std::string_view bytes, const std::string& temp = std::string());

// Writes the pieces one after another from the offset, many in one system call.
void WritePiecesAt(int fd, const std::vector<std::string_view>& pieces, std::int64_t offset, const std::string& path);

// A sync that failed, with the file it was for.
class TSyncError : public std::system_error
{
public:
    TSyncError(int error, const std::string& what, std::string path)
        : std::system_error(error, std::generic_category(), what), Path(std::move(path))
    {
    }
    std::string Path; // the file replaced or synced
};

// Syncs the open files a few at a time: the file system joins syncs that wait together
// into one journal commit. Raises TSyncError for the first file (in the given order)
// whose sync failed, once all have ended; names[i] is the text of files[i].
void SyncTogether(const std::vector<int>& files, const std::vector<std::string>& names);
// Syncs each folder once (the folder of each path), together. A failed sync raises
// TSyncError naming the folder; a file system that cannot sync folders at all (EINVAL)
// is passed over, logged once; a folder that does not exist has nothing to sync.
void SyncFoldersOf(const std::vector<std::string>& paths);
// Starts writing the file's changed pages to disk and returns without waiting, so
// that a sync later finds them already on their way. Only a head start: what makes a
// file durable is still its sync, whose result is checked (a write error shows there).
void StartWriteback(int fd);
// Tests: a sync of a file or folder whose text the hook accepts fails with EIO.
void SetSyncFailureForTesting(std::function<bool(const std::string& name)> hook);

// One sync of a whole file system, for many files written since: far fewer syncs than
// one per file and folder (syncfs). It is opened, on a folder of that file system,
// before the first write, so that its sync reports every write error since.
class TFileSystemSync
{
public:
    // Raises std::system_error when the folder cannot be opened.
    explicit TFileSystemSync(const std::string& folder);
    ~TFileSystemSync();
    TFileSystemSync(const TFileSystemSync&) = delete;
    TFileSystemSync& operator=(const TFileSystemSync&) = delete;

    // Whether the open file lies on this file system (else it needs its own sync).
    bool Covers(int fd) const;
    // Makes everything written to the file system durable; names: the files written,
    // asked of the test hook (SetSyncFailureForTesting) with the folder. Raises
    // TSyncError naming the file or the folder when it fails.
    void Sync(const std::vector<std::string>& names);

private:
    std::string FFolder;
    int FFd = -1;
    std::uint64_t FDevice = 0;
};

// Whole-file rewrites made durable together: each Add writes a temporary file beside
// its file; Commit syncs them all together, renames each over its file and syncs each
// folder once. When a write or sync fails nothing is renamed (every file keeps its old
// bytes); when a rename fails, that file and the ones after it keep theirs. Failures
// raise TSyncError naming the file. Temporary files not renamed are removed.
class TReplaceGroup
{
public:
    using TWrite = std::function<void(int fd, const std::string& tmp)>;
    TReplaceGroup() = default;
    ~TReplaceGroup();
    TReplaceGroup(const TReplaceGroup&) = delete;
    TReplaceGroup& operator=(const TReplaceGroup&) = delete;

    void Add(const std::string& path, const std::string& tmp, const TWrite& write);
    // temp: the temporary file beside path ("<path>.tmp" when empty).
    void AddBytes(const std::string& path, std::string_view bytes, const std::string& temp = {});
    bool IsEmpty() const { return FItems.empty(); }
    // Takes the file back out of the group before the commit: its temporary file is
    // removed and the file keeps its old bytes. False when the group does not hold it.
    bool Withdraw(const std::string& path);
    void Commit();
    // Commit in two steps, so that a journal naming the renames can be made durable
    // between them: Prepare syncs every temporary file (nothing is renamed when one
    // fails), Rename renames them in order and syncs their folders. Once a journal names
    // the renames (journaled), a rename failing after the first keeps the temporaries
    // not yet renamed: the journal's roll-forward puts them in place at the next open.
    void Prepare();
    void Rename(bool journaled = false);
    struct TRename
    {
        std::string Path, Tmp;
    };
    std::vector<TRename> Renames() const;
    // Files renamed in place so far, the first ones added.
    std::size_t Renamed() const { return FRenamed; }

private:
    struct TItem
    {
        std::string Path, Tmp;
        int Fd = -1;
    };
    // Closes the item's temporary file and removes it.
    static void Discard(TItem& item);
    void Abandon(std::size_t from);
    std::vector<TItem> FItems;
    std::size_t FRenamed = 0;
};

// A data file written by an import: appends (writes that extend the file or fall
// inside its unwritten end) and rewrites of records already in the file are gathered
// in memory and reach the file at Flush (or when they pass the buffer size), the
// rewrites in the order of their offsets with neighbours joined, the appends in one
// write; a write that leaves a gap past the end goes straight to the file. Reads see
// the gathered bytes. What is on disk is the file as of the last Flush plus the direct
// writes; Sync makes it durable. Reads of stored records are served from a few spans
// of the file read whole once reads fall close together (a race's runners, a day's
// races); every write to the file goes into the spans it covers.
class TDataFileWriter
{
public:
    // Opens the file for writing, creating it (and its folder) when missing. width:
    // the record width; a partial trailing record is written over by the next append.
    void Open(const std::string& path, std::size_t width);
    void Close();
    bool IsOpen() const { return FFile.IsOpen(); }
    const std::string& Path() const { return FFile.Path(); }
    std::size_t Width() const { return FWidth; }

    // Size with the gathered bytes; whole records of it.
    std::int64_t Size() const { return FSize; }
    std::int64_t Count() const { return FWidth ? FSize / static_cast<std::int64_t>(FWidth) : 0; }
    // The offset of the next appended record.
    std::int64_t AppendOffset() const { return Count() * static_cast<std::int64_t>(FWidth); }
    void WriteAt(std::int64_t offset, const char* data, std::size_t n);
    void Append(const char* data, std::size_t n) { WriteAt(AppendOffset(), data, n); }
    // False when the bytes are not all there.
    bool ReadAt(std::int64_t offset, char* data, std::size_t n);
    std::size_t PendingBytes() const { return FTail.size() + FPatchBytes.size(); }
    void Flush();
    void Sync();
    // Opened or written since the last Sync.
    bool IsUnsynced() const { return FUnsynced; }
    // For syncs made together with other files' (TDataFileSet::Sync).
    int Handle() const { return FFile.Handle(); }
    void MarkSynced() { FUnsynced = false; }
    // Called before gathered bytes reach the file (see TDataFileSet::SetBeforeWrite).
    void SetBeforeWrite(const std::function<void()>* hook) { FBeforeWrite = hook; }

private:
    TStoreFile FFile;
    const std::function<void()>* FBeforeWrite = nullptr;
    std::size_t FWidth = 0;
    std::int64_t FSize = 0;
    std::int64_t FBase = 0; // offset of the first gathered byte
    std::string FTail;
    bool FUnsynced = false;
    // Rewrites before FBase by offset, none overlapping another; their bytes stand in
    // FPatchBytes, the map's nodes come from a pool kept across flushes.
    struct TPatch
    {
        std::size_t At;
        std::size_t Size;
    };
    std::pmr::unsynchronized_pool_resource FPatchPool;
    std::pmr::map<std::int64_t, TPatch> FPatches{&FPatchPool};
    std::string FPatchBytes;

    void Patch(std::int64_t offset, const char* data, std::size_t n);
    void WritePatches();

    // Reads of stored records go through spans of the file as it stands on disk, a
    // few shared by the writers of a thread; FSpanOwner names this opening's spans.
    static constexpr std::size_t SpanBytes = 64 << 10;
    std::uint64_t FSpanOwner = 0;
    std::int64_t FLastMiss = -1; // offset of the last read no span served
    // Reads bytes of the file, through the spans.
    bool ReadStored(std::int64_t offset, char* data, std::size_t n);
    // Writes to the file, and into the spans the bytes fall in.
    void WriteFile(std::int64_t offset, const char* data, std::size_t n);
    void NoteWritten(std::int64_t offset, const char* data, std::size_t n);
    void DropSpans();
};

// The data files an import writes, kept open across records and file switches. Flush
// writes the gathered bytes of every file; Sync makes every file opened or written
// since the last Sync durable (files closed meanwhile included) with their folders; a
// file left untouched since is not synced again.
class TDataFileSet
{
public:
    explicit TDataFileSet(std::size_t maxOpen = 128) : FMaxOpen(maxOpen) {}
    ~TDataFileSet();
    TDataFileSet(const TDataFileSet&) = delete;
    TDataFileSet& operator=(const TDataFileSet&) = delete;

    // The writer of the file, opened when needed.
    TDataFileWriter& Get(const std::string& path, std::size_t width);
    // Notes a file written elsewhere, so that Sync includes it.
    void NoteWritten(const std::string& path) { FWritten.insert(path); }
    // Runs before any gathered bytes reach a file (a refuge naming the files written
    // must be on disk first).
    void SetBeforeWrite(std::function<void()> hook) { FBeforeWrite = std::move(hook); }
    std::uint64_t PendingBytes() const;
    void Flush();
    // Starts the writeback of what the files not yet synced hold (StartWriteback);
    // gathered bytes stay gathered.
    void StartWriteback();
    void Sync();
    // The files the last Sync made durable, with their lengths then.
    const std::vector<std::pair<std::string, std::int64_t>>& Synced() const { return FSynced; }
    // Flushes and closes every file (they stay noted for the next Sync).
    void CloseAll();

private:
    void Evict();
    void Release(std::pair<std::string, std::unique_ptr<TDataFileWriter>>& file);

    std::size_t FMaxOpen;
    std::list<std::pair<std::string, std::unique_ptr<TDataFileWriter>>> FOpen; // most recent first
    std::set<std::string> FWritten;                                            // closed or noted files not synced since
    std::function<void()> FBeforeWrite;
    std::vector<std::pair<std::string, std::int64_t>> FSynced;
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

// The first position whose item is not smaller than the key (std::lower_bound), also
// among equal items; the yield hook before each probe. read(n) gives the item or
// nullptr, which ends the search there.
template <class ReadItem, class Compare>
std::int64_t LowerBound(std::int64_t count, const TRunHooks* hooks, ReadItem&& read, Compare&& cmp)
{
    std::int64_t lo = 0, hi = count;
    while (lo < hi) {
        if (hooks) hooks->Yield();
        const std::int64_t mid = lo + (hi - lo) / 2;
        const char* item = read(mid);
        if (!item) return mid;
        if (cmp(item) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// An index file of fixed-width entries. Reads go to a read-only mapping of the file
// (a search costs no system call per probe) until the first change: then the file's
// entries are held as an image of blocks that read the mapping until they are first
// changed (an insertion moves a few kilobytes, not the whole tail), and every later
// read and change uses it until Flush writes the image back through a temporary file
// and a rename, the unchanged blocks copied by the kernel. The bytes on disk are those
// of inserting and rewriting entry by entry.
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
    // Whether Entry reads memory only (an image or the mapping), so that threads may
    // call it side by side while nothing changes the index.
    bool EntriesInMemory() const { return FImage != nullptr || FHasMap; }
    bool IsDirty() const { return FDirty; }
    // Writes a changed image back (temporary file and rename) and reopens the file.
    void Flush();
    // The same in two halves, so that several files are made durable together: the
    // changed image into a temporary file of the group (false when unchanged), then,
    // once the group renamed it in place, the file reopened.
    bool WriteImage(TReplaceGroup& group);
    void Reopen();
    // Drops the image without writing (after a failed load, for instance).
    void DiscardImage();

    // The raw file. While an image holds changes, the file lags behind it. Nothing may
    // write through it: the mapping would not see the change.
    TStoreFile& Stream() { return FFile; }

private:
    struct TImage;
    // The file's entries as mapped when it was opened; every rewrite reopens the file
    // and maps it again. An empty file is mapped as no bytes.
    void Map();
    void Unmap();
    TMappedView FView;
    bool FHasMap = false;
    std::size_t FWidth;
    TStoreFile FFile;
    std::unique_ptr<TImage> FImage;
    bool FDirty = false;
    std::string FEntry;
};
