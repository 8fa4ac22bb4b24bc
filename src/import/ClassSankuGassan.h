#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "import/ClassOffspringRows.h"
#include "store/UnitSankuRecord.h"

struct TRunHooks;
struct TSortView;
class TReadStructure;

// The market-sale merge: the HS records of an import (and those left over by earlier
// runs in "Temp/SaleRefuge.dat") are written into the market part of their horses'
// offspring records after the import. Whatever the merge cannot finish waits in the
// refuge for the next central import.
class TSankuGassan
{
public:
    TSankuGassan();
    ~TSankuGassan();

    void Clear();
    // Keeps an HS record (CP932, at least 198 bytes) for the merge, with CR LF.
    void Add(std::string_view hs);
    int Count() const { return static_cast<int>(FList.size()); }
    const std::vector<std::string>& List() const { return FList; }

    // Writes the first 198 bytes of every kept record at byte 4494 of its horse's
    // offspring record; hooks.cancelled is the import window's stop button, hooks.log
    // its log, view its status panel and counters. A file-system exception leaves the
    // unfinished records in the refuge and goes on to the caller.
    void Merge(TReadStructure& rs, const TRunHooks& hooks, const TSortView& view);

    void OpenRefuge();
    // Writes the record at pos, or (all) every record from pos on, to the refuge.
    void SaveRefuge(std::size_t pos, bool all);
    // Appends the records of the refuge file, when there is one, to the list. A line is
    // checked as a feed record is (its kind, its key and number fields, whole CP932
    // text without control characters); one that fails is dropped with an error block.
    // Gives what the user is to be told (dropped lines, a refuge that was no file).
    std::vector<std::string> LoadRefuge();
    // Whether a refuge line (without its line end) is a market record the merge may use.
    static bool IsSaleLine(std::string_view line);
    // Closes the run's refuge without putting it in place: after a failed commit the
    // merge is not durable, and the refuge on disk stays for the next import to redo.
    void CloseRefugeFile();
    // At a commit of the store: every record not yet merged durably in the refuge.
    void SaveRefugeNow();
    // Closes the refuge and deletes it when nothing was written. Records the merge never
    // got to (the import failed before it) are written first, so none is lost.
    void CloseRefuge();
    const std::string& RefugePath() const { return FRefuge.Path(); }

private:
    // Finds the rows of a chunk of the sales from first on whose horses are of the same
    // year and reads their records from the open year file.
    void LoadYear(TReadStructure& rs, std::size_t first);
    // Writes the sales of the chunk back to the year file; throws as a write does.
    void FlushYear(TReadStructure& rs);

    std::vector<std::string> FList;
    TRefugeFile FRefuge;
    // True while records are listed that the merge has neither written nor saved.
    bool FPending = false;
    // The chunk of a year being merged: the rows of its sales (by list position from
    // FYearFirst), their records, and the sales waiting in them to be written.
    std::size_t FYearFirst = 0;
    std::vector<std::int64_t> FYearRows;
    TOffspringRows FYear;
    std::vector<std::size_t> FUnwritten;
    // The open chunk's year file is noted for the commit's sync (NoteSKReliedOn).
    bool FReliedOn = false;
};
