#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of odds, O2 day files.
class TRbtreeBynaryIndexO2 : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexO2()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexO2", 2042, 27, TEntryLayout::Race, TIndexOrder::Race, false,
                              TExceptField::None, false, false})
    {
    }
};
