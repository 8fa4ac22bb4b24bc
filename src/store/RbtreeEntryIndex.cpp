/*
 * Packs the leading key bytes into a number so that entries can be ordered without comparing
 * bytes, and settles which of two equal keys stays.
 */
#include "store/RbtreeEntryIndex.h"

#include <algorithm>

namespace {

// The first bytes (at most 16) as a big-endian number, zeros after them: equal-length
// keys then order as their bytes do.
TOrderKey LeadingBytes(const char* block, std::size_t n)
{
    unsigned char bytes[16] = {};
    std::copy(block, block + std::min<std::size_t>(n, 16), bytes);
    TOrderKey key;
    for (int i = 0; i < 8; ++i) {
        key.High = key.High << 8 | bytes[i];
        key.Low = key.Low << 8 | bytes[8 + i];
    }
    return key;
}

} // namespace

TRbtreeEntryIndex::TRbtreeEntryIndex(const char* className, std::size_t width, std::size_t keyLength, bool lowerRowWins,
                                     std::size_t rowOffset)
    : TRbtree(width, '0'), FClassName(className), FKeyLength(keyLength), FLowerRowWins(lowerRowWins),
      FRowOffset(rowOffset)
{
}

int TRbtreeEntryIndex::CompareDate(const char* stored, const char* candidate) const
{
    if (!FLowerRowWins) return 0;
    // Rows have a fixed width, so byte order is numeric order: stored 00000007 gives way to
    // 00000003, while an equal or higher candidate loses.
    return CompareBytes(stored + FRowOffset, candidate + FRowOffset, 8) > 0 ? -1 : 0;
}

bool TRbtreeEntryIndex::OrderKey(const char* block, TOrderKey& key) const
{
    // Two 20-byte keys may differ only after byte 16, so the number cannot stand in for Compare.
    if (FKeyLength > 16) return false;
    key = LeadingBytes(block, FKeyLength);
    return true;
}

bool TRbtreeEntryIndex::OrderPrefix(const char* block, TOrderKey& key) const
{
    key = LeadingBytes(block, FKeyLength);
    return true;
}
