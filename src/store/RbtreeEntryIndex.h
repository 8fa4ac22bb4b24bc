#pragma once

#include <cstddef>

#include "store/Rbtree.h"

// Whole entries of an index file (CR LF included), ordered by their first KeyLength
// bytes. Of two entries with an equal key the first loaded stays, or, when
// lowerRowWins, the one whose eight-digit row (at rowOffset) is lower.
class TRbtreeEntryIndex : public TRbtree
{
public:
    TRbtreeEntryIndex(const char* className, std::size_t width, std::size_t keyLength, bool lowerRowWins = false,
                      std::size_t rowOffset = 0);

    int Compare(const char* a, const char* b) const override { return CompareBytes(a, b, FKeyLength); }
    int CompareDate(const char* stored, const char* candidate) const override;
    // Keys of up to 16 bytes order exactly; longer ones by their first 16 bytes.
    bool OrderKey(const char* block, TOrderKey& key) const override;
    bool OrderPrefix(const char* block, TOrderKey& key) const override;
    std::string ClassName() const override { return FClassName; }

private:
    const char* FClassName;
    std::size_t FKeyLength;
    bool FLowerRowWins;
    std::size_t FRowOffset;
};
