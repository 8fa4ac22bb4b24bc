#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/RunHooks.h"

class TRbtreeBynaryIndex;

// One file of a deletion group, as the search found it.
struct _FILE_INFO
{
    std::string Path;      // full path
    std::string Kind;      // the two-letter kind it was searched under ("RA", "O1", ...)
    std::int64_t Size = 0; // bytes at search time
};

// What a compacting group keeps of one file: the rows of the records that survive,
// in key order, packed four bytes each. The position-index tree that decided them is
// freed as soon as its rows are taken, so a group holding every training file of a
// ten-year store stays small between the size check and the deletion.
struct TKeptRecords
{
    std::vector<std::uint32_t> Rows;
    std::size_t RecordLength = 0;
    std::uint64_t WholeRecords = 0; // whole records of the file when it was read
    bool Ascending = true;          // the rows follow file order: one sequential pass

    // Every record stays, none twice, and no partial tail is dropped.
    bool KeepsAll(std::int64_t size) const
    {
        return Rows.size() == WholeRecords && static_cast<std::uint64_t>(size) == WholeRecords * RecordLength;
    }
};

// The range of a deletion for a year: 19010101 to year × 10000 + 1231, both included.
// A year before 1901 yields an empty range (from above to), never one that wraps.
struct TDeleteRange
{
    std::uint32_t From = 19010101;
    std::uint32_t To = 0;
    bool IsEmpty() const { return To < From; }
};
TDeleteRange DeleteRangeOfYear(std::int64_t year);

// A group of old data to delete: the files of some kinds below "Data", either deleted
// whole or compacted (rewritten with only the records dated outside the range).
// Prepare searches and sizes; Delete removes. Lines for the window's log go to the
// hooks' log.
class TJVDataDelete
{
public:
    TJVDataDelete();
    virtual ~TJVDataDelete();
    TJVDataDelete(const TJVDataDelete&) = delete;
    TJVDataDelete& operator=(const TJVDataDelete&) = delete;

    void SetRunHooks(const TRunHooks& hooks) { FHooks = hooks; }

    // Builds, for the files of the compacting kinds, what each keeps.
    virtual void Mark(std::uint32_t from, std::uint32_t to);
    // Rewrites every file that has a plan and loses something.
    virtual void Compact();
    // Bytes the deletion would free.
    virtual std::int64_t Estimate();
    // Starts afresh for a year: no files, no plans, DataRoot set. Groups add their search.
    virtual void Prepare(std::int64_t year);
    // Deletes every listed file without a plan, then compacts the rest.
    virtual void Delete();

    // Lists the files of one kind folder (with a trailing separator): the file
    // "<kind>.DAT" alone when it is there, otherwise every "nnn.DAT" and "nnnn.DAT"
    // of the folder and of its year folders up to the year, recursively. Symbolic
    // links are never listed or entered.
    void FindFiles(const std::string& folder, const std::string& kind, std::int64_t year);

    // The plan of a listed file, or null (the file is deleted whole).
    const TKeptRecords* GetTree(std::size_t position) const;
    void SetTree(std::size_t position, std::unique_ptr<TKeptRecords> kept);

    std::vector<_FILE_INFO> Files;
    std::string DataRoot;       // program folder + "/Data/"
    std::int64_t TotalSize = 0; // set by Prepare

protected:
    // Searches each (folder below DataRoot, kind) pair in turn.
    void FindKinds(std::initializer_list<std::pair<const char*, const char*>> kinds, std::int64_t year);
    // Builds the position-index tree of every listed file of the kinds and keeps its plan.
    void MarkKinds(std::initializer_list<const char*> kinds, std::uint32_t from, std::uint32_t to);
    // Takes the rows a built tree keeps as the plan of the listed file.
    void Keep(std::size_t position, const TRbtreeBynaryIndex& tree);

    TRunHooks FHooks;

private:
    void CompactFile(const _FILE_INFO& file, const TKeptRecords& kept);
    void RemoveFile(const std::string& path);

    std::vector<std::unique_ptr<TKeptRecords>> FTrees;
};

// Texts of the deletion window.
// Megabytes of a byte count for a node: "%6.2n" (thousands separated, two decimals).
std::string FormatDeleteNodeMegabytes(std::int64_t bytes);
// Megabytes cut (not rounded) to two decimals, in the shortest form ("1.5", "2").
std::string FormatDeleteTotalMegabytes(std::int64_t bytes);
// Elapsed time as "%03d.%.3d" of whole seconds and milliseconds.
std::string FormatDeleteElapsed(std::int64_t milliseconds);

// The window's own setting "DontConfirm" of section "DataDelete" in "hoofview.ini".
// Reading a missing or unreadable file gives false; writing re-reads the file first,
// so every other section stays as it is. False with a message when it cannot be written.
bool ReadDataDeleteDontConfirm();
bool WriteDataDeleteDontConfirm(bool value, std::string* error = nullptr);
