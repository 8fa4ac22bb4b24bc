#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of odds, O3 day files.
class TRbtreeBynaryIndexO3 : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexO3()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexO3", 2654, 27, TEntryLayout::Race, TIndexOrder::Race, false,
                              TExceptField::None, false, false})
    {
    }
};
