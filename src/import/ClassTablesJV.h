#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/ClassSankuGassan.h"
#include "import/ClassSokuho.h"
#include "store/UnitRecordTeigi.h"
#include "platform/RunHooks.h"
#include "store/ClassSortFileName.h"
#include "store/ClassReadStructure.h"
#include "store/DataFileNames.h"
#include "store/StoreFile.h"

struct TJVIndexedWriter;
struct TJVImageWriter;

// An unindexed data file held in memory between the open and the close of its out
// file: whole records of one width in ascending key order. The records lie in blocks,
// so an insertion moves at most one block, never the whole image; the bytes written
// back are those of inserting record by record into one buffer.
class TRecordImage
{
public:
    explicit TRecordImage(std::size_t width);
    ~TRecordImage();

    // Reads the whole records of the file (a partial tail is left out); false when
    // there is no file.
    bool Load(const std::string& path);
    // Reads the bytes written for a file but not yet put in its place (the temporary
    // of a replace group): the image counts as changed.
    bool LoadPending(const std::string& temp);
    // Writes the records beside the file and puts them in its place.
    void Save(const std::string& path) const;
    // The same as part of a group made durable together.
    void Save(const std::string& path, TReplaceGroup& group) const;

    std::size_t Width() const { return FWidth; }
    std::int64_t Count() const { return FCount; }
    std::uint64_t Bytes() const { return static_cast<std::uint64_t>(FCount) * FWidth; }
    bool IsDirty() const { return FDirty; }
    const char* At(std::int64_t n) const;
    void Insert(std::int64_t pos, const char* rec);
    void Overwrite(std::int64_t pos, const char* rec);

    // Once no image holds a block (at the end of a read loop): forgets every block and
    // gives the memory kept for them back to the system, but for the first 32 MB, which
    // the next images reuse. Nothing while a block is held.
    static void ReleaseBlockMemory();
    // Bytes of memory kept for image blocks, in use or free.
    static std::uint64_t BlockMemory();

private:
    // Bytes of a block: grown without being cleared first (the file's bytes are read
    // straight into them).
    template <class T> struct TUncleared : std::allocator<T>
    {
        template <class U> struct rebind
        {
            using other = TUncleared<U>;
        };
        TUncleared() = default;
        template <class U> TUncleared(const TUncleared<U>&) {}
        template <class U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
        template <class U, class... A> void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
        T* allocate(std::size_t n) { return static_cast<T*>(TakeBlock(n * sizeof(T))); }
        void deallocate(T* p, std::size_t n) { GiveBlock(p, n * sizeof(T)); }
    };
    // Block memory comes from large pages kept by the process: a fresh small page costs a
    // fault each on first touch, and images are dropped and loaded again many times in
    // an import. Freed blocks are kept for the next block of their size class.
    static void* TakeBlock(std::size_t bytes);
    static void GiveBlock(void* p, std::size_t bytes);
    using TBlock = std::vector<char, TUncleared<char>>;

    std::size_t BlockOf(std::int64_t n) const;
    static void InsertBytes(TBlock& block, std::size_t at, const char* bytes, std::size_t n);

    std::size_t FWidth;
    std::size_t FBlockRecords; // records per block before a block is split
    std::vector<TBlock> FBlocks;
    std::vector<std::int64_t> FStarts; // number of the first record of each block
    std::int64_t FCount = 0;
    bool FDirty = false;
    bool FPartialTail = false; // the file ends in part of a record, which a save drops
};

// When an incoming record replaces the stored record of its key.
enum class TReplaceRule
{
    NotOlder, // the creation date (bytes 3-10) is equal or later
    Odds,     // later creation date, or the same one and a later announcement time (27-34)
    Always,   // market records of HS
};

bool IsNotOlder(std::string_view incoming, std::string_view stored);
bool IsOddsNewer(std::string_view incoming, std::string_view stored);

// Searches the image for the key of rec (the key fields joined, compared as bytes),
// the yield hook before each probe, and overwrites the record of an equal key when the
// rule allows or inserts rec in key order. rec holds at least the image's width.
enum class TMergeResult
{
    Inserted,
    Replaced,
    Kept
};
TMergeResult MergeIntoImage(TRecordImage& image, std::string_view rec, std::span<const TRecordField> keys,
                            TReplaceRule rule, const TRunHooks* hooks);

// The same in the order of a whole-record sort: order(item, rec) < 0 when the stored
// item sorts before rec, 0 for the same key.
using TRecordOrder = int (*)(const char* item, const char* rec);
TMergeResult MergeIntoImage(TRecordImage& image, std::string_view rec, TRecordOrder order, TReplaceRule rule,
                            const TRunHooks* hooks);

// The 128-byte market record of "HS1/HS.DAT" built from an HS record of 200 bytes.
void MakeMarketRecord(std::string_view hs, std::string& out);

// The record writer of the central service: takes one record at a time from the read
// loop of the central import and writes it into the store. Indexed kinds go through
// the read layer's index maintenance, the other stored kinds through in-memory images
// of their files, DM and TM as sorted text lines, and the realtime kinds to the
// realtime files. In a set-up import records are appended raw for the sort afterwards.
//
// Calling order of the read loop: for a record whose data file (GetDataFileName,
// selector 0) differs from the last, CloseOutFile then OpenOutFile; the same with
// selector 1 for SE and HC and the out file 2; then ReflectText. When the loop ends,
// CloseOutFile and CloseOutFile2: once both out files are closed, every file written
// is complete on disk.
class TJVTables
{
public:
    // Shows an error or warning box with OK; the window layer installs it. Without a
    // handler the text goes to the error log as a line.
    using TMessageBoxHandler = std::function<void(const std::string& text)>;

    explicit TJVTables(TReadStructure* readStructure);
    ~TJVTables();
    TJVTables(const TJVTables&) = delete;
    TJVTables& operator=(const TJVTables&) = delete;

    // Whether the running import is a set-up import; asked at every open, close and
    // record (the import window's IsSetupMode).
    void SetSetupModeQuery(std::function<bool()> query) { FIsSetupMode = std::move(query); }
    // True when written records could not reach their file since the last call (the
    // failure is logged). The read loop then reports its run as incomplete, so the
    // from-time never moves past records that did not reach the disk.
    bool TakeWriteFailure()
    {
        const bool failed = FWriteFailed;
        FWriteFailed = false;
        return failed;
    }
    // The yield hook of the image searches and the mining walk.
    void SetRunHooks(const TRunHooks& hooks) { FHooks = hooks; }
    static void SetMessageBoxHandler(TMessageBoxHandler handler);

    void OpenOutFile(std::string_view record, const std::string& path);
    void OpenOutFile2(std::string_view record, const std::string& path);
    // CloseOutFile (or CloseOutFile2) and then OpenOutFile (OpenOutFile2) for a record
    // of another file, the read loop going on: images of closed files are held back
    // until the next CloseOutFile or commit, which puts the changed ones in place
    // together (and drops the others unwritten).
    void SwitchOutFile(std::string_view record, const std::string& path);
    void SwitchOutFile2(std::string_view record, const std::string& path);
    void CloseOutFile();
    void CloseOutFile2();
    // Writes one record: buffer up to its first NUL byte, at most highIndex + 1 bytes.
    // 0, or -999 when an exception escaped a writer without a handler of its own.
    int ReflectText(const char* buffer, int highIndex);
    int ReflectText(std::string_view buffer);

    // The realtime day files of the gateway's flash news.
    void PrepareSokuho(std::string_view day) { FSokuho.PrepareSokuho(day); }
    int WriteSokuho(std::string_view day) { return FSokuho.WriteSokuho(day); }
    TSokuho& Sokuho() { return FSokuho; }

    // The store's commit (TReadStructure::Commit) after the writes gathered here; refuges:
    // the caller's unfinished work, saved last. 0, or the commit's failure code.
    int CommitStore(const std::function<void()>& refuges = {});

    // Every data file opened for writing, for the post-import sort.
    TSortFileName& SortFileName() { return FSortFileName; }
    // Keeps the HS records for the market-sale merge after the import.
    TSankuGassan& SankuGassan() { return FSankuGassan; }

    // Writes the images of closed files that are still held back (see the class) and
    // the gathered writes of the data files; what is written is synced by the read
    // layer's commit.
    void FlushOutFiles();
    // Memory for images of closed files, changed or not, kept for a quick reopen
    // (1 MiB: the training files the loop alternates between are small). Beyond it
    // the oldest changed images are written to their temporary files at once and
    // their memory goes to the next images; they are put in place with the others
    // (a reopen reads the temporary back).
    void SetImageCacheBudget(std::uint64_t bytes) { FCacheBudget = bytes; }

private:
    struct TOutFile
    {
        std::string Path;
        std::string Kind;
        int Selector = 0;
        bool Open = false;
        std::size_t Width = 0;
        TDataFileWriter* File = nullptr; // of indexed kinds and raw appends, kept open by the set
        std::unique_ptr<TRecordImage> Image;
    };
    struct TCachedImage
    {
        std::string Path;
        std::unique_ptr<TRecordImage> Image;
    };

    bool IsSetupMode() const { return FIsSetupMode && FIsSetupMode(); }
    void OpenOut(TOutFile& out, int selector, std::string_view record, const std::string& path, const char* name);
    void CloseOut(TOutFile& out);
    void DropOut(TOutFile& out);
    void FinishClose(bool saveImages);
    void SaveCachedImages();
    void KeepImage(std::string path, std::unique_ptr<TRecordImage> image);
    std::unique_ptr<TRecordImage> TakeCachedImage(const std::string& path);
    void WriteAhead(TCachedImage& c);
    bool TakeWrittenImage(const std::string& path, TRecordImage& image);
    TDataFileSet& Files() { return FRS ? FRS->DataFiles : FOwnFiles; }
    void FlushDataFiles();

    void Dispatch(std::string_view kind, std::string_view rec);
    bool AppendRaw(std::string_view kind, std::string_view rec);

    void ReflectIndexed(const TJVIndexedWriter& w, std::string_view rec);
    void WriteIndexed(const TJVIndexedWriter& w, std::string_view rec, std::string_view data);
    void ReflectImage(const TJVImageWriter& w, std::string_view rec);
    void ReflectHSText(std::string_view rec);
    void ReflectMining(std::string_view rec, std::size_t lineLength, const char* writer);
    void CheckBelongs(const TOutFile& out, std::string_view rec) const;
    void ReportShort(std::string_view rec, std::size_t width, const std::string& writer) const;
    void ReportError(const std::string& writer, const std::string& message, std::string_view detail,
                     std::string_view rec) const;

    TReadStructure* FRS;
    // The data files of the records written, for the check that each belongs to the
    // open file (reset at every open: the program folder may have changed between).
    mutable TDataFileNames FNames;
    std::function<bool()> FIsSetupMode;
    TRunHooks FHooks;
    TOutFile FOut1, FOut2;
    std::string FCurrent; // the record being written
    std::vector<std::string> FMiningLines;
    bool FMiningDirty = false;
    bool FWriteFailed = false;
    TSokuho FSokuho{"ClassTablesJV"};
    TSortFileName FSortFileName;
    TSankuGassan FSankuGassan;
    std::list<TCachedImage> FCache; // most recently closed first
    std::uint64_t FCacheBytes = 0;
    std::uint64_t FCacheBudget = 1ull << 20;
    // Images written ahead to their temporaries, in the order written; put in place
    // by the next SaveCachedImages.
    std::unique_ptr<TReplaceGroup> FWritten;
    std::vector<std::string> FWrittenPaths;
    TDataFileSet FOwnFiles; // without a read layer (tests of the image kinds)
    std::string FSanku;             // offspring record being built
    std::string FMarket;            // market record being built
    std::string FStored;            // stored record read for a comparison
    std::set<std::string> FFolders; // folders made so far
};
