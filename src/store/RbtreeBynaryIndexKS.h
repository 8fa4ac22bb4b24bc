/*
 * Describes 4173-byte jockey records to the shared index: 16 bytes give the key, and copying does
 * not yield.
 */
#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of jockeys, KS.DAT.
class TRbtreeBynaryIndexKS : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexKS()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexKS", 4173, 16, TEntryLayout::Code, TIndexOrder::Code, false,
                              TExceptField::None, false, false})
    {
    }
};
