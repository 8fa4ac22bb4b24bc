#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TRunHooks;
struct TSortBuffers;
class TRbtreeBynaryIndex;
class TRbtreeRecord;

// What a sort run or an index rebuild shows in the window that runs it, besides its
// log lines (TRunHooks::log). Panels count from 0; any member may be empty.
struct TSortView
{
    std::function<void(int panel, const std::string& text)> Status;
    std::function<void(int count)> TotalCount;      // txtTotalReadCount
    std::function<void(int position)> ReadingCount; // txtReadingCount
};

// The import flags of the indexed kinds ("UMImportFlg" to "NUImportFlg") in Config;
// kind is "UM", "RA", "SE", "SD", "HR", "HN", "SK" or "NU". Without Config the flags
// read false and setting them does nothing.
bool GetImportFlag(std::string_view kind);
void SetImportFlag(std::string_view kind, bool value);

// Remembers every data file an import touched and sorts them once the reading is
// over. Files left unsorted by a stop (or a failure) wait in the refuge file
// "Temp/SortRefuge.dat" for the next import, central or local.
class TSortFileName
{
public:
    TSortFileName();
    ~TSortFileName();

    void Clear();
    // Appends the path unless it is listed already (exact comparison).
    void AddSortFileName(const std::string& path);
    const std::vector<std::string>& FileNames() const { return FFileNames; }
    int Count() const { return static_cast<int>(FFileNames.size()); }
    const std::string& RefugePath() const { return FRefugePath; }

    // Kept for the import windows; the flags of indexed kinds are set whatever the
    // mode, since any reordered file leaves its index wrong.
    bool SetupMode = false;

    // The sort run of the central and the local import window; setupMode is the
    // window's IsSetupMode, hooks.cancelled its stop button. An exception (a file that
    // cannot be sorted) leaves the unsorted rest in the refuge file and is rethrown.
    void SortJVFiles(bool setupMode, const TRunHooks& hooks, const TSortView& view);
    void SortNVFiles(bool setupMode, const TRunHooks& hooks, const TSortView& view);

    // Sorts one data file by the store folder it lies in; other paths are left alone.
    // The import flag of an indexed kind is saved with the settings before its file is
    // replaced. False when the file could not be sorted (logged).
    bool ExecSort(const std::string& path, const TRunHooks& hooks);
    // Position-index tree of a kind ("UM", "O3", ...), or null.
    static std::unique_ptr<TRbtreeBynaryIndex> CreateIndexTree(std::string_view kind);
    // Loads, merges and writes back one file through a whole-record tree.
    bool SortRecordFile(const std::string& path, TRbtreeRecord& tree);

    // Writes the list from position first to its end into the refuge file (durably).
    void SaveRefuge(std::size_t first);
    // Appends the paths listed since the last save or note to the refuge file: called
    // before raw records reach a file, so a crash never leaves a file unsorted and
    // unlisted. SyncRefuge makes the notes durable (at a commit of the store).
    void NoteRefuge();
    void SyncRefuge();
    // Appends the paths of an existing refuge file; lines that do not name a file of
    // the store are dropped with a log line and an error block. Gives what the user is
    // to be told (dropped lines, a refuge that was no file and was set aside): the
    // caller logs it.
    std::vector<std::string> LoadRefuge(const TRunHooks* hooks = nullptr);
    void ClearRefuge();

    // Full re-sort of the indexed kinds (the index-rebuild window). 0, or -901 when
    // the stop was pressed.
    int SortAllFiles(const TRunHooks& hooks, const TSortView& view);
    // Sorts every split file of one folder (kind "SE", "SD" or "SK"). 0 or -901.
    int SortFolder(const std::string& folder, const std::string& kind, const TRunHooks& hooks);

private:
    void SortRun(bool setupMode, const TRunHooks& hooks, const TSortView& view);
    // The buffers of a run, kept from one file to the next and given back when the
    // outermost run ends (however it ends).
    TSortBuffers& Buffers();
    struct TBuffersScope
    {
        explicit TBuffersScope(TSortFileName& owner);
        ~TBuffersScope();
        TSortFileName& Owner;
    };
    std::unique_ptr<TSortBuffers> FBuffers;
    int FBufferUsers = 0;

    std::vector<std::string> FFileNames;
    std::string FRefugePath;
    std::size_t FRefugeNoted = 0; // paths of the list already in the refuge file
};
