#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/RbtreeFileIO.h"

class TReadStructure;

// The records of some rows of an open offspring year file, read in spans of nearby rows
// into one buffer kept from load to load, changed in place and written back a span at
// a time. The pedigree write-back and the market-sale merge touch a few of a year's
// rows each week: they read only those (a chunk of their list at a time, so the
// buffer stays small and is touched again instead of fresh memory per year).
class TOffspringRows
{
public:
    // Numbers of a list handled per load.
    static constexpr std::size_t ChunkRows = 128;

    // Reads the records at rows (any order; negative rows are skipped) from the open
    // year file rs.fsSK. Changes not yet written are dropped.
    void Load(TReadStructure& rs, const std::vector<std::int64_t>& rows);
    // The record at row as read, or null when it was not asked for or lies past the end
    // of the file.
    char* Record(std::int64_t row);
    // Notes the bytes [from, from + n) of the record at row (one Record gave) as changed.
    void Change(std::int64_t row, std::size_t from, std::size_t n);
    // Writes each span's changed bytes back through rs.WriteSK, one write per span: from
    // its first change to its last, the bytes between being those read. Throws as
    // WriteSK does (the next Load drops what was not written).
    void Flush(TReadStructure& rs);
    void Release();

private:
    struct TSpan
    {
        std::int64_t FirstRow;
        std::int64_t Rows;                             // rows read whole
        std::size_t Offset;                            // of the first row in FBytes
        std::int64_t ChangedFrom = -1, ChangedTo = -1; // file offsets
    };
    TSpan* SpanOf(std::int64_t row);

    std::vector<std::int64_t> FRows;
    std::vector<TSpan> FSpans;
    TSortBuffer FBytes;
};
