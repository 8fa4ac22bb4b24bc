/*
 * Describes 1492-byte local horse records to the shared index: range builds leave records out by
 * their creation date.
 */
#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of local horses, NU.DAT.
class TRbtreeBynaryIndexNU : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexNU()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexNU", 1492, 21, TEntryLayout::Horse, TIndexOrder::Horse, false,
                              TExceptField::MakeDate, false, false})
    {
    }
};
