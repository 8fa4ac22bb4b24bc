/*
 * Describes 5529-byte local jockey records to the shared index, which orders them by code without
 * a kubun rule.
 */
#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of local jockeys, NK.DAT.
class TRbtreeBynaryIndexNK : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexNK()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexNK", 5529, 16, TEntryLayout::Code, TIndexOrder::Code, false,
                              TExceptField::None, false, false})
    {
    }
};
