#include "store/RbtreeEntryIndex.h"

TRbtreeEntryIndex::TRbtreeEntryIndex(const char* className, std::size_t width, std::size_t keyLength, bool lowerRowWins,
                                     std::size_t rowOffset)
    : TRbtree(width, '0'), FClassName(className), FKeyLength(keyLength), FLowerRowWins(lowerRowWins),
      FRowOffset(rowOffset)
{
}

int TRbtreeEntryIndex::CompareDate(const char* stored, const char* candidate) const
{
    if (!FLowerRowWins) return 0;
    return CompareBytes(stored + FRowOffset, candidate + FRowOffset, 8) > 0 ? -1 : 0;
}
