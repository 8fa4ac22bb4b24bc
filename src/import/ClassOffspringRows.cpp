/*
 * Turns a list of row numbers into few reads and writes of the year file. Load sorts the rows,
 * groups close ones into spans and reads each span into its own stretch of one buffer, and Record
 * hands out pointers into it. The caller alters bytes through such a pointer and reports them with
 * Change, since Flush writes only what was reported. A pointer holds until the next Load or
 * Release.
 */
#include "import/ClassOffspringRows.h"

#include <algorithm>

#include "store/ClassReadStructure.h"
#include "store/UnitSankuRecord.h"

namespace {

constexpr std::int64_t W = static_cast<std::int64_t>(SankuRecordLength);
// Rows with at most this many others between them share one read and one write: a
// system call costs more than copying a few records.
constexpr std::int64_t NearRows = 3;
// Upper bound for one chunk: 128 rows, each four apart, span at most 128 * 4 = 512 records.
constexpr std::size_t ChunkBytes =
    TOffspringRows::ChunkRows * static_cast<std::size_t>(NearRows + 1) * SankuRecordLength;

} // namespace

void TOffspringRows::Load(TReadStructure& rs, const std::vector<std::int64_t>& rows)
{
    FSpans.clear();
    FRows.clear();
    for (std::int64_t r : rows)
        if (r >= 0) FRows.push_back(r);
    std::sort(FRows.begin(), FRows.end());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < FRows.size();) {
        std::size_t j = i + 1;
        // Rows 10, 14 and 19 make two spans: 14 - 10 = 4 joins, 19 - 14 = 5 does not. A duplicate
        // row has distance 0 and joins.
        while (j < FRows.size() && FRows[j] - FRows[j - 1] <= NearRows + 1)
            ++j;
        FSpans.push_back({FRows[i], FRows[j - 1] - FRows[i] + 1, bytes});
        bytes += static_cast<std::size_t>(FSpans.back().Rows * W);
        i = j;
    }
    // Sized once for a whole chunk, so later loads touch the same memory again.
    if (bytes > FBytes.Capacity()) FBytes.Reserve(std::max(bytes, ChunkBytes));
    for (TSpan& span : FSpans) {
        const std::size_t got =
            rs.fsSK.ReadAt(span.FirstRow * W, FBytes.Data() + span.Offset, static_cast<std::size_t>(span.Rows * W));
        span.Rows = static_cast<std::int64_t>(got) / W; // rows past the end are missing
    }
}

TOffspringRows::TSpan* TOffspringRows::SpanOf(std::int64_t row)
{
    // Finds the first span starting after row; only the one before it can hold the row.
    auto span = std::upper_bound(FSpans.begin(), FSpans.end(), row,
                                 [](std::int64_t r, const TSpan& s) { return r < s.FirstRow; });
    if (span == FSpans.begin()) return nullptr;
    --span;
    return row < span->FirstRow + span->Rows ? &*span : nullptr;
}

char* TOffspringRows::Record(std::int64_t row)
{
    const TSpan* span = row >= 0 ? SpanOf(row) : nullptr;
    if (!span) return nullptr;
    return FBytes.Data() + span->Offset + static_cast<std::size_t>(row - span->FirstRow) * SankuRecordLength;
}

void TOffspringRows::Change(std::int64_t row, std::size_t from, std::size_t n)
{
    TSpan* span = SpanOf(row);
    if (!span) return;
    const std::int64_t at = row * W + static_cast<std::int64_t>(from);
    if (span->ChangedFrom < 0 || at < span->ChangedFrom) span->ChangedFrom = at;
    span->ChangedTo = std::max(span->ChangedTo, at + static_cast<std::int64_t>(n));
}

void TOffspringRows::Flush(TReadStructure& rs)
{
    for (TSpan& span : FSpans) {
        if (span.ChangedFrom < 0) continue;
        const std::int64_t from = span.ChangedFrom, to = span.ChangedTo;
        // Cleared before the write, so a later Flush does not repeat a span whose write threw.
        span.ChangedFrom = span.ChangedTo = -1;
        rs.WriteSK(from, FBytes.Data() + span.Offset + static_cast<std::size_t>(from - span.FirstRow * W),
                   static_cast<std::size_t>(to - from));
    }
}

void TOffspringRows::Release()
{
    FSpans.clear();
    FBytes.Release();
}
