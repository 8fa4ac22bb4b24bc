#pragma once

#include "store/RbtreeBynaryIndex.h"

// Position index of odds, O1 day files.
class TRbtreeBynaryIndexO1 : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexO1()
        : TRbtreeBynaryIndex({"TRbtreeBynaryIndexO1", 962, 27, TEntryLayout::Race, TIndexOrder::Race, false,
                              TExceptField::None, false, false})
    {
    }
};
