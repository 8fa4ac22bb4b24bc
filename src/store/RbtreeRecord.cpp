/*
 * Orders whole records by the key ranges of their spec, the first range that differs deciding, and
 * compares creation dates for kinds that have one.
 */
#include "store/RbtreeRecord.h"

#include <cstring>

TRbtreeRecord::TRbtreeRecord(const TRecordTreeSpec& spec)
    : TRbtree(spec.Length, '0'), FClassName(spec.ClassName), FDateOffset(spec.DateOffset)
{
    for (const TRecordKeyRange& r : spec.Keys)
        if (FKeyCount < std::size(FKeys)) FKeys[FKeyCount++] = r;
    if (spec.NineLength) std::memset(BlankData() + spec.NineFrom, '9', spec.NineLength);
}

int TRbtreeRecord::Compare(const char* a, const char* b) const
{
    for (std::size_t i = 0; i < FKeyCount; ++i) {
        const TRecordKeyRange& r = FKeys[i];
        int c = CompareBytes(a + r.Offset, b + r.Offset, r.Length);
        if (c) return r.Descending ? -c : c;
    }
    return 0;
}

int TRbtreeRecord::CompareDate(const char* stored, const char* candidate) const
{
    // Without a date field two records of one key tie, so neither counts as newer.
    if (FDateOffset < 0) return 0;
    return CompareBytes(stored + FDateOffset, candidate + FDateOffset, 8);
}
