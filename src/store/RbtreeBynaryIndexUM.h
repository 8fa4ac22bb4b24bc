/*
 * Describes 1609-byte horse records to the shared index: 21 bytes hold the pedigree number and the
 * creation date.
 */
#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of horses, UM.DAT.
class TRbtreeBynaryIndexUM : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexUM()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexUM", 1609, 21, TEntryLayout::Horse, TIndexOrder::Horse, false,
                              TExceptField::MakeDate, false, false})
    {
    }
};
